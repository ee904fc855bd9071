/*
 * Holds the choices of the cash list's filter panel and turns them into repository filters.
 * Setters only store a choice and notify QML; the list changes when the filters are applied or
 * reset, which rewrites the list context and then reloads. Dates are kept as calendar days, with a
 * null date meaning no bound, and become ISO texts only when applied. An empty state or user id
 * means that filter is off.
 */
#include "cash_filters.h"

#include "cashes_controller.h"

#include "core/property_update.h"
#include "ui/widgets/date_range_picker_state.h"
#include "ui/widgets/screen_support.h"

#include "remote/cash_repository.h"
#include "core/logger.h"

#include <QPointer>

namespace {

// The ISO-8601 text of a calendar day's start, or of its last millisecond
// (the day counts whole, as in the other lists' filters).
QString dayStartIso(const QDate &day)
{
    return DateTime::fromQDateTime(QDateTime(day, QTime(0, 0, 0))).toIsoString();
}

QString dayEndIso(const QDate &day)
{
    return DateTime::fromQDateTime(DateRangePickerState::wholeDayEnd(QDateTime(day, QTime(0, 0)))).toIsoString();
}

// A range without an end covers the single starting day: from 5 March with no end runs from 5
// March 00:00 to the last millisecond of 5 March.
QVariantMap dateRange(const QDate &from, const QDate &to)
{
    return QVariantMap{{QStringLiteral("start"), dayStartIso(from)},
                       {QStringLiteral("end"), dayEndIso(to.isValid() ? to : from)}};
}

// Reduces a picker's value to a calendar day, with a null date for nothing chosen. A plain date
// passes through as it is; a moment is moved to local time first, because its UTC day may differ.
// At UTC-5, 6 March 02:00 UTC is 5 March 21:00 local and gives 5 March.
QDate localDay(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    const QDateTime at = value.toDateTime();
    return at.isValid() ? at.toLocalTime().date() : QDate();
}

// The way back from localDay() for the date fields; an unset day becomes a null value and not an
// invalid date.
QVariant localMidnight(const QDate &day)
{
    return day.isValid() ? QVariant(QDateTime(day, QTime(0, 0))) : QVariant();
}

} // namespace

CashFilters::CashFilters(CashesController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

// The ids are the picker's own: applyFiltersAsync() translates "1" to "true" and "0" to "false"
// for the repository.
QVariantList CashFilters::stateOptions() const
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("description"), QStringLiteral("Aperturada")}},
            QVariantMap{{QStringLiteral("id"), QStringLiteral("0")}, {QStringLiteral("description"), QStringLiteral("Cerrada")}}};
}

QVariantList CashFilters::stateFilterOptions() const
{
    QVariantList out{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("description"), QStringLiteral("Todos")}}};
    out += stateOptions();
    return out;
}

QVariantList CashFilters::userFilterOptions() const
{
    QVariantList out{QVariantMap{{QStringLiteral("id"), QString()},
                                 {QStringLiteral("description"), QStringLiteral("Todos los usuarios")}}};
    for (const User &user : m_owner->staff()->users())
        out.append(QVariantMap{{QStringLiteral("id"), user.remoteId ? QString::number(*user.remoteId) : QString()},
                               {QStringLiteral("description"), user.name}});
    return out;
}

void CashFilters::setSelectedState(const QString &value)
{
    updateProperty(this, m_selectedState, value, &CashFilters::filtersChanged);
}

void CashFilters::setSelectedUserId(const QString &value)
{
    updateProperty(this, m_selectedUserId, value, &CashFilters::filtersChanged);
}

void CashFilters::setShowFilters(bool on)
{
    updateProperty(this, m_showFilters, on, &CashFilters::filtersChanged);
}

// The four date setters differ only in their member. Setting the same day again emits nothing,
// which keeps a two-way QML binding from notifying without a change.
#define POS_DATE_SETTER(Setter, member)                                                                                \
    void CashFilters::Setter(const QDate &date)                                                                        \
    {                                                                                                                  \
        if (member == date)                                                                                            \
            return;                                                                                                    \
        member = date;                                                                                                 \
        emit filtersChanged();                                                                                         \
    }
POS_DATE_SETTER(setOpeningDateFrom, m_openingDateFrom)
POS_DATE_SETTER(setOpeningDateTo, m_openingDateTo)
POS_DATE_SETTER(setClosingDateFrom, m_closingDateFrom)
POS_DATE_SETTER(setClosingDateTo, m_closingDateTo)
#undef POS_DATE_SETTER

QCoro::Task<void> CashFilters::applyFiltersAsync()
{
    QPointer<CashFilters> self(this);
    const auto repository = m_owner->repository();
    const QString context = CashesController::ListContext;
    m_owner->setBusy(true);
    try {
        // Start from an empty context, as only the choices in use are written below. Otherwise a
        // filter the user has since removed would still narrow the list.
        repository->clearFiltersForContext(context);
        if (!m_selectedState.isEmpty())
            repository->setFilterForContext(QStringLiteral("state"),
                                            m_selectedState == QStringLiteral("1") ? QStringLiteral("true")
                                                                                   : QStringLiteral("false"),
                                            context);
        if (!m_selectedUserId.isEmpty())
            repository->setFilterForContext(QStringLiteral("user_id"), m_selectedUserId, context);
        // The start day decides whether the range is sent; an end day by itself adds no filter.
        // The closing range follows the same rule.
        if (m_openingDateFrom.isValid())
            repository->setFilterForContext(QStringLiteral("date_opening"),
                                            dateRange(m_openingDateFrom, m_openingDateTo), context);
        if (m_closingDateFrom.isValid())
            repository->setFilterForContext(QStringLiteral("date_closed"),
                                            dateRange(m_closingDateFrom, m_closingDateTo), context);
        // Setting the filters alone does not refresh the list; this reload does, and it has to
        // follow them.
        co_await repository->refreshForCashs();
        if (!self)
            co_return;
        // The panel closes only after a successful reload, so after an error the choices are still
        // in view.
        setShowFilters(false);
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            Logger::shared()->error(QStringLiteral("Error al aplicar filtros: ") + error);
            showSnackbarNow(QStringLiteral("Error al aplicar filtros"), SnackbarType::error);
        }
    }
    if (self)
        m_owner->setBusy(false);
}

QCoro::Task<void> CashFilters::resetFiltersAsync()
{
    QPointer<CashFilters> self(this);
    const auto repository = m_owner->repository();
    m_selectedState.clear();
    // The user choice is cleared for an administrator only; for anyone else it stays as it was.
    if (m_owner->isAdmin())
        m_selectedUserId.clear();
    // The members are written directly, so that QML gets one notification for the whole reset
    // instead of one for each field.
    m_openingDateFrom = m_openingDateTo = m_closingDateFrom = m_closingDateTo = QDate();
    emit filtersChanged();
    m_owner->setSearchQuery(QString());
    repository->clearFiltersForContext(CashesController::ListContext);
    // There is no handler here: a failed reload leaves the panel open and passes the exception to
    // the caller, which for resetFilters() is the detached task with its own error text.
    co_await repository->refreshForCashs();
    if (self)
        setShowFilters(false);
}

void CashFilters::setOpeningDates(const QVariant &from, const QVariant &to)
{
    // Both ends are stored before the single signal, so QML does not see a new start paired with
    // the old end.
    m_openingDateFrom = localDay(from);
    m_openingDateTo = localDay(to);
    emit filtersChanged();
}

void CashFilters::setClosingDates(const QVariant &from, const QVariant &to)
{
    m_closingDateFrom = localDay(from);
    m_closingDateTo = localDay(to);
    emit filtersChanged();
}

QVariantMap CashFilters::filterDates() const
{
    return {{QStringLiteral("openingFrom"), localMidnight(m_openingDateFrom)},
            {QStringLiteral("openingTo"), localMidnight(m_openingDateTo)},
            {QStringLiteral("closingFrom"), localMidnight(m_closingDateFrom)},
            {QStringLiteral("closingTo"), localMidnight(m_closingDateTo)}};
}

void CashFilters::applyFilters()
{
    detached(applyFiltersAsync(), QStringLiteral("Error al aplicar filtros"));
}

void CashFilters::resetFilters()
{
    detached(resetFiltersAsync(), QStringLiteral("Error al limpiar filtros"));
}
