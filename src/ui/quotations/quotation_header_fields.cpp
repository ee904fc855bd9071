/*
 * Holds the values QML binds to in a quotation's header and refills them in bulk, either with a
 * new quotation's defaults or from a stored one. Bulk refills write the members directly and emit
 * headerChanged once at the end, while the single setters go through setField. The payment terms
 * arrive separately, from an asynchronous catalogue read, so a term can be selected before its
 * options exist.
 */
#include "quotation_header_fields.h"

#include "ui/widgets/catalog_options.h"

#include "core/date_time.h"
#include "remote/catalogs_repository.h"

#include <QPointer>

QuotationHeaderFields::QuotationHeaderFields(QObject *parent) : QObject(parent)
{
    const QDateTime now = DateTime::now().toQDateTime();
    m_issueDate = now;
    m_validityDate = now;
}

QVariantList QuotationHeaderFields::currencyOptions()
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("PEN")}, {QStringLiteral("description"), QStringLiteral("Soles")}},
            QVariantMap{{QStringLiteral("id"), QStringLiteral("USD")},
                        {QStringLiteral("description"), QStringLiteral("Dólares Americanos")}}};
}

// Ids are compared as text. Until the options are loaded the loop has nothing to match, so even
// the default "01" gives false.
bool QuotationHeaderFields::paymentTermShown() const
{
    for (const QVariant &option : m_paymentTermOptions)
        if (option.toMap().value(QStringLiteral("id")).toString() == m_selectedPaymentTerm)
            return true;
    return false;
}

QCoro::Task<void> QuotationHeaderFields::loadPaymentTerms(std::shared_ptr<CatalogsRepository> catalogs)
{
    // The object can be destroyed while the read is suspended; the members may be touched only if
    // self is still set.
    QPointer<QuotationHeaderFields> self(this);
    const QList<QVariantMap> rows =
        co_await catalogs->getCatalogItemsForSelection(QStringLiteral("payment_method_types"));
    if (!self)
        co_return;
    m_paymentTermOptions = catalogOptions(rows);
    emit paymentTermOptionsChanged();
    // paymentTermShown depends on the options but notifies through headerChanged, so QML
    // re-evaluates it only thanks to this second signal.
    emit headerChanged();
}

void QuotationHeaderFields::reset()
{
    const QDateTime now = DateTime::now().toQDateTime();
    m_issueDate = now;
    m_validityDate = now;
    m_selectedCurrency = QStringLiteral("PEN");
    m_selectedPaymentTerm = QStringLiteral("01");
    m_deliveryDays.clear();
    m_shippingAddress.clear();
    m_accountNumber.clear();
    m_contact.clear();
    m_phone.clear();
    m_observation.clear();
    m_referentialInfo.clear();
    emit headerChanged();
}

void QuotationHeaderFields::load(const Quotation &q)
{
    m_issueDate = q.dateOfIssue.toQDateTime();
    // A stored quotation without a due date gets the current moment instead.
    m_validityDate = q.dateOfDue ? q.dateOfDue->toQDateTime() : DateTime::now().toQDateTime();
    m_deliveryDays = q.deliveryDate.value_or(QString());
    m_selectedCurrency = q.currencyTypeId;
    m_shippingAddress = q.shippingAddress;
    m_selectedPaymentTerm = q.paymentMethodTypeId;
    m_accountNumber = q.accountNumber;
    m_contact = q.contact;
    m_phone = q.phone;
    m_observation = q.description;
    m_referentialInfo = q.referentialInformation;
    emit headerChanged();
}
