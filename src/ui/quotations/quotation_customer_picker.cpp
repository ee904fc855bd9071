/*
 * Holds the customers the form can pick from and hands the picked one to the form's cart. A search
 * stores its text and asks the repository for page 1; the rows come back separately, through the
 * stream that start() subscribes to, and QML reads them again on customersChanged. Picking a
 * customer updates the selection, the cart and the field's text together, whereas setSelected
 * changes only the fields of this object and leaves the cart alone.
 */
#include "quotation_customer_picker.h"

#include "quotation_form_controller.h"
#include "quotation_cart_lines.h"

#include "core/property_update.h"
#include "ui/widgets/page_listening.h"

#include "core/coro_helpers.h"
#include "remote/person_repository.h"


QuotationCustomerPicker::QuotationCustomerPicker(QuotationFormController *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_selectedCustomerName(QuotationFormController::WalkInName)
{
}

void QuotationCustomerPicker::start()
{
    // The listener is attached before the context is cleared and page 1 requested, so it is
    // already there for the page this request brings.
    const auto persons = m_owner->personRepository();
    m_cancelCustomers = listenPages<Person>(persons->personsStreamForPos(), this, [this](const QList<Person> &page, qint64) {
        m_customers = page;
        emit customersChanged();
    });
    persons->clearPosContext();
    detached(persons->refreshForPos(1), QStringLiteral("Error cargando clientes"));
}

void QuotationCustomerPicker::stop()
{
    stopListening(m_cancelCustomers);
}

void QuotationCustomerPicker::setSelected(qint64 id, const QString &name, const std::optional<QString> &fieldText)
{
    m_selectedCustomerId = id;
    m_selectedCustomerName = name;
    // Without `fieldText` the typed text stays as it was; an empty string, being a value, blanks
    // the field.
    if (fieldText)
        m_customerSearchText = *fieldText;
    emit customerChanged();
}

void QuotationCustomerPicker::setCustomerSearchText(const QString &text)
{
    updateProperty(this, m_customerSearchText, text, &QuotationCustomerPicker::customerChanged);
}

void QuotationCustomerPicker::filterCustomers(const QString &text)
{
    detached(filterCustomersTask(text), QStringLiteral("Error buscando clientes"));
}

QCoro::Task<void> QuotationCustomerPicker::filterCustomersTask(QString text)
{
    // The query is announced before the request, so until the new page arrives showCustomerResults
    // works with the previous customers.
    m_customerSearchQuery = text;
    emit customersChanged();
    // The search is made before the co_await: a conditional that makes a
    // temporary inside a co_await expression is destroyed twice by this
    // compiler (GCC 12), which released the typed text once too often.
    std::optional<QString> search;
    // Empty text goes out as no search at all, not as a search for "".
    if (!text.isEmpty())
        search = text;
    co_await m_owner->personRepository()->refreshForPos(1, CustomersPageSize, std::move(search));
}

QVariantList QuotationCustomerPicker::customersList() const
{
    QVariantList rows;
    for (const Person &person : m_customers)
        rows.append(QVariantMap{{QStringLiteral("id"), person.id.value_or(0)},
                                {QStringLiteral("remoteId"), person.remoteId ? QVariant(*person.remoteId) : QVariant()},
                                {QStringLiteral("name"), person.name},
                                {QStringLiteral("number"), person.number},
                                {QStringLiteral("identityDocumentTypeId"), person.identityDocumentTypeId}});
    return rows;
}

void QuotationCustomerPicker::selectCustomer(const QVariantMap &person)
{
    // The loaded page is searched first because it has the whole Person, while the QML map has
    // five fields. A row no longer in the page is rebuilt from the map.
    const qint64 id = person.value(QStringLiteral("id")).toLongLong();
    for (const Person &candidate : m_customers)
        if (candidate.id && *candidate.id == id) {
            selectCustomer(candidate);
            return;
        }
    Person chosen;
    chosen.id = id;
    const QVariant remote = person.value(QStringLiteral("remoteId"));
    if (remote.isValid() && !remote.isNull())
        chosen.remoteId = remote.toLongLong();
    chosen.name = person.value(QStringLiteral("name")).toString();
    chosen.number = person.value(QStringLiteral("number")).toString();
    chosen.identityDocumentTypeId = person.value(QStringLiteral("identityDocumentTypeId")).toString();
    selectCustomer(chosen);
}

// The cart's customerRemoteId has three cases: remoteId 57 gives 57, local id 12 without a
// remoteId gives 0, and a person with neither gives 1.
void QuotationCustomerPicker::selectCustomer(const Person &person)
{
    m_selectedCustomerId = person.id.value_or(0);
    m_selectedCustomerName = person.name;
    m_owner->lines()->cart().customerId = person.id.value_or(0);
    m_owner->lines()->cart().customer = person.name;
    m_owner->lines()->cart().customerNumber = person.number;
    // A customer stored here and not yet in the back office has no back-office
    // id: 0 until its push, never the walk-in customer's 1.
    m_owner->lines()->cart().customerRemoteId = person.remoteId.value_or(person.id ? 0 : 1);
    m_owner->lines()->cart().customerDocType = person.identityDocumentTypeId;
    m_customerSearchText = person.name;
    // An empty query turns showCustomerResults false, which closes the results; that property
    // follows customersChanged, hence the second signal below.
    m_customerSearchQuery.clear();
    emit customerChanged();
    emit customersChanged();
}

void QuotationCustomerPicker::clearCustomer()
{
    m_selectedCustomerId = 0;
    m_selectedCustomerName.clear();
    m_customerSearchText.clear();
    emit customerChanged();
    // The empty filter also resets the stored query and brings back the unfiltered first page.
    filterCustomers(QString());
}
