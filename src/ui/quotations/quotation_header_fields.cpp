#include "quotation_header_fields.h"

#include "core/date_time.h"
#include "remote/catalogs_repository.h"

#include <QPointer>

QuotationHeaderFields::QuotationHeaderFields(QObject *parent) : QObject(parent)
{
    const QDateTime now = DateTime::now().toQDateTime();
    m_issueDate = now;
    m_validityDate = now;
}

#define QUOTATION_HEADER_SETTER(Name, member)                                                                          \
    void QuotationHeaderFields::Name(const QString &value)                                                             \
    {                                                                                                                  \
        if (value == member)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit headerChanged();                                                                                          \
    }

QUOTATION_HEADER_SETTER(setDeliveryDays, m_deliveryDays)
QUOTATION_HEADER_SETTER(setSelectedCurrency, m_selectedCurrency)
QUOTATION_HEADER_SETTER(setShippingAddress, m_shippingAddress)
QUOTATION_HEADER_SETTER(setSelectedPaymentTerm, m_selectedPaymentTerm)
QUOTATION_HEADER_SETTER(setAccountNumber, m_accountNumber)
QUOTATION_HEADER_SETTER(setContact, m_contact)
QUOTATION_HEADER_SETTER(setPhone, m_phone)
QUOTATION_HEADER_SETTER(setObservation, m_observation)
QUOTATION_HEADER_SETTER(setReferentialInfo, m_referentialInfo)

#undef QUOTATION_HEADER_SETTER

void QuotationHeaderFields::setIssueDate(const QDateTime &value)
{
    if (value == m_issueDate)
        return;
    m_issueDate = value;
    emit headerChanged();
}

void QuotationHeaderFields::setValidityDate(const QDateTime &value)
{
    if (value == m_validityDate)
        return;
    m_validityDate = value;
    emit headerChanged();
}

QVariantList QuotationHeaderFields::currencyOptions()
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("PEN")}, {QStringLiteral("description"), QStringLiteral("Soles")}},
            QVariantMap{{QStringLiteral("id"), QStringLiteral("USD")},
                        {QStringLiteral("description"), QStringLiteral("Dólares Americanos")}}};
}

bool QuotationHeaderFields::paymentTermShown() const
{
    for (const QVariant &option : m_paymentTermOptions)
        if (option.toMap().value(QStringLiteral("id")).toString() == m_selectedPaymentTerm)
            return true;
    return false;
}

QCoro::Task<void> QuotationHeaderFields::loadPaymentTerms(std::shared_ptr<CatalogsRepository> catalogs)
{
    QPointer<QuotationHeaderFields> self(this);
    const QList<QVariantMap> rows =
        co_await catalogs->getCatalogItemsForSelection(QStringLiteral("payment_method_types"));
    if (!self)
        co_return;
    QVariantList options;
    for (const QVariantMap &row : rows)
        options.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                                   {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()}});
    m_paymentTermOptions = options;
    emit paymentTermOptionsChanged();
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
