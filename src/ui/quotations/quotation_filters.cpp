/*
 * The filter state reaches the list along two paths: writeTo hands it to the repository as query
 * values for the quotations context, and apply narrows rows that are already loaded. Changing a
 * filter only stores it and signals; nothing here reloads the list. Dates go through writeTo
 * alone, since apply doesn't test them, while state, customer and number are handled by both.
 */
#include "quotation_filters.h"

#include "core/property_update.h"

#include "core/date_time.h"
#include "remote/quotation_repository.h"
#include "ui/widgets/date_range_picker_state.h"

namespace {

// The case fold of the store's search.
QString quotationFolded(const QString &text)
{
    // Both the typed text and the row's field go through this, so "cot1" finds "COT1". Accents are
    // kept: "é" and "e" stay different.
    return text.toCaseFolded();
}

} // namespace

QuotationFilters::QuotationFilters(QObject *parent)
    : QObject(parent)
{
}

void QuotationFilters::clear()
{
    // The members are reset directly rather than through the setters, so listeners get one
    // filtersChanged for the whole reset.
    m_numberText.clear();
    m_startDate = QDateTime();
    m_endDate = QDateTime();
    m_selectedCustomer.reset();
    m_selectedStateTypeId.clear();
    emit filtersChanged();
}

void QuotationFilters::setNumberText(const QString &text)
{
    updateProperty(this, m_numberText, text, &QuotationFilters::filtersChanged);
}

void QuotationFilters::setStartDate(const QDateTime &date)
{
    updateProperty(this, m_startDate, date, &QuotationFilters::filtersChanged);
}

void QuotationFilters::setEndDate(const QDateTime &date)
{
    updateProperty(this, m_endDate, date, &QuotationFilters::filtersChanged);
}

void QuotationFilters::setSelectedStateTypeId(const QString &id)
{
    updateProperty(this, m_selectedStateTypeId, id, &QuotationFilters::filtersChanged);
}

void QuotationFilters::setSelectedCustomer(const QVariantMap &person)
{
    // A missing or non-numeric id converts to 0, so such a row clears the filter just as an empty
    // map does.
    const qint64 id = person.value(QStringLiteral("id")).toLongLong();
    if (person.isEmpty() || id == 0) {
        // The type is spelled out to pick the other overload; a bare {} could also stand for a
        // QVariantMap.
        setSelectedCustomer(std::optional<Person>());
        return;
    }
    Person chosen;
    chosen.id = id;
    const QVariant remote = person.value(QStringLiteral("remoteId"));
    // A remote id of 0 or below isn't copied, which keeps it out of the remote id comparisons in
    // apply.
    if (remote.isValid() && !remote.isNull() && remote.toLongLong() > 0)
        chosen.remoteId = remote.toLongLong();
    chosen.name = person.value(QStringLiteral("name")).toString();
    chosen.number = person.value(QStringLiteral("number")).toString();
    setSelectedCustomer(std::optional<Person>(chosen));
}

void QuotationFilters::setSelectedCustomer(const std::optional<Person> &person)
{
    m_selectedCustomer = person;
    // Emitted without comparing with the old customer, so choosing the same one again signals
    // again.
    emit filtersChanged();
}

QVariantMap QuotationFilters::selectedCustomerMap() const
{
    if (!m_selectedCustomer)
        return {};
    // A customer without a local id reads as 0 here, the value setSelectedCustomer takes as no
    // customer.
    return {{QStringLiteral("id"), m_selectedCustomer->id.value_or(0)},
            {QStringLiteral("remoteId"),
             m_selectedCustomer->remoteId ? QVariant(*m_selectedCustomer->remoteId) : QVariant()},
            {QStringLiteral("name"), m_selectedCustomer->name},
            {QStringLiteral("number"), m_selectedCustomer->number}};
}

QVariantList QuotationFilters::stateTypes()
{
    auto entry = [](const char *id, const char *description) {
        return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("description"), QString::fromUtf8(description)}};
    };
    return {entry("01", "Registrado"), entry("05", "Aceptado"), entry("11", "Anulado")};
}

void QuotationFilters::setShowFilters(bool value)
{
    updateProperty(this, m_showFilters, value, &QuotationFilters::showFiltersChanged);
}

void QuotationFilters::writeTo(QuotationRepository &repository) const
{
    const QString context = QuotationRepository::QuotationsContext;
    // An empty filter is still written, as an invalid QVariant, instead of being skipped.
    repository.setFilterForContext(QStringLiteral("number"),
                                      m_numberText.isEmpty() ? QVariant() : QVariant(m_numberText), context);
    QVariant customer;
    if (m_selectedCustomer && m_selectedCustomer->id.value_or(0) != 0) {
        // Both stores that answer compare the customer's own id: the local
        // store its local ids, and the shop server (client mode) the ids of
        // its own persons, which are the ids a client device holds.
        customer = *m_selectedCustomer->id;
    }
    repository.setFilterForContext(QStringLiteral("customer_id"), customer, context);
    QVariant dates;
    // One date is enough to make a range; a missing start goes in as an invalid QVariant. With
    // neither date set, no map is built.
    if (m_startDate.isValid() || m_endDate.isValid()) {
        QVariantMap range;
        range.insert(QStringLiteral("start"), m_startDate.isValid()
                                                  ? QVariant(DateTime::fromQDateTime(m_startDate).toIsoString())
                                                  : QVariant());
        // The last day picked counts whole, as on the documents screen.
        const QDateTime end = DateRangePickerState::wholeDayEnd(m_endDate);
        range.insert(QStringLiteral("end"),
                     end.isValid() ? QVariant(DateTime::fromQDateTime(end).toIsoString()) : QVariant());
        dates = range;
    }
    repository.setFilterForContext(QStringLiteral("date_of_issue"), dates, context);
    repository.setFilterForContext(QStringLiteral("state_type_id"),
                                      m_selectedStateTypeId.isEmpty() ? QVariant() : QVariant(m_selectedStateTypeId),
                                      context);
}

QList<Quotation> QuotationFilters::apply(QList<Quotation> rows) const
{
    // The rows came in by value, so removing from them leaves the caller's list as it was.
    if (!m_selectedStateTypeId.isEmpty()) {
        rows.removeIf([&](const Quotation &q) { return q.stateTypeId != m_selectedStateTypeId; });
    }
    if (m_selectedCustomer && m_selectedCustomer->id.value_or(0) != 0) {
        const Person &customer = *m_selectedCustomer;
        // One match out of four keeps the row. For a customer with id 7 and remoteId 42, a row
        // with customerId 3 but customerRemoteId 42 stays.
        rows.removeIf([&](const Quotation &q) {
            if (q.customerId == *customer.id)
                return false;
            // The test for customer.remoteId is needed because two empty optionals compare equal:
            // without it, a customer with no remote id would match every row that has none.
            if (customer.remoteId && q.customerRemoteId == customer.remoteId)
                return false;
            if (q.customerNavigation && q.customerNavigation->id == customer.id)
                return false;
            if (q.customerNavigation && q.customerNavigation->remoteId && customer.remoteId
                && q.customerNavigation->remoteId == customer.remoteId)
                return false;
            return true;
        });
    }
    if (!m_numberText.isEmpty()) {
        const QString needle = quotationFolded(m_numberText);
        // Number and prefix are searched separately, so "COT1-25" matches only if one of the two
        // fields contains all of it. A row with neither field is dropped once any text is typed.
        rows.removeIf([&](const Quotation &q) {
            if (q.number && quotationFolded(*q.number).contains(needle))
                return false;
            if (q.prefix && quotationFolded(*q.prefix).contains(needle))
                return false;
            return true;
        });
    }
    return rows;
}
