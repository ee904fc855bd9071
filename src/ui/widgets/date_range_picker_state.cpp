/*
 * Turns taps on a month calendar into a range of days. begin() loads the pending pair and moves
 * the shown month, tap() changes the pair, and confirmedRange() hands it out. Inside, dates are
 * compared as QDate, with toDate() and toVariant() converting at the edges; an invalid QDate
 * stands for a date or bound that isn't set.
 */
#include "date_range_picker_state.h"

#include "ui/widgets/widget_rules.h"

#include "core/date_time.h"

#include <QDateTime>
#include <QStringList>

namespace {

const QString dayPattern = QStringLiteral("dd/MM/yyyy");

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

} // namespace

DateRangePickerState::DateRangePickerState(QObject *parent) : QObject(parent)
{
    // The shown month is held as its first day, so that months compare as plain dates.
    m_shown = firstOfMonth(DateTime::now().toQDateTime().date());
}

QDate DateRangePickerState::toDate(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        // The day is the local one: at UTC-5, 03:00 UTC on 10 March counts as 9 March.
        return value.toDateTime().toLocalTime().date();
    case QMetaType::QString:
        return QDate::fromString(value.toString(), Qt::ISODate);
    default:
        return {};
    }
}

QDateTime DateRangePickerState::wholeDayEnd(const QDateTime &end)
{
    if (!end.isValid())
        return end;
    const QDateTime local = end.toLocalTime();
    // Only exact local midnight is taken for a bare day: 10 March 00:00 becomes 23:59:59.999 that
    // day, while 10 March 00:01 is returned unchanged.
    if (local.time() != QTime(0, 0))
        return end;
    return QDateTime(local.date(), QTime(23, 59, 59, 999));
}

QVariant DateRangePickerState::toVariant(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

QString DateRangePickerState::rangeText(const QDate &start, const QDate &end)
{
    return WidgetRules::dateRangeText(start, end);
}

QString DateRangePickerState::rangeText(const QVariant &start, const QVariant &end)
{
    return rangeText(toDate(start), toDate(end));
}

void DateRangePickerState::setFirstDate(const QVariant &date)
{
    m_first = toDate(date);
    emit boundsChanged();
    // canGoBack and canGoForward depend on the bounds but notify through this signal, so it is
    // needed even though the month shown stays put.
    emit shownMonthChanged();
}

void DateRangePickerState::setLastDate(const QVariant &date)
{
    m_last = toDate(date);
    emit boundsChanged();
    emit shownMonthChanged();
}

QString DateRangePickerState::pendingText() const
{
    const QString start = m_pendingStart.isValid() ? m_pendingStart.toString(dayPattern) : QStringLiteral("Inicio");
    const QString end = m_pendingEnd.isValid() ? m_pendingEnd.toString(dayPattern) : QStringLiteral("Fin");
    return start + QStringLiteral(" - ") + end;
}

QString DateRangePickerState::shownTitle() const
{
    static const QStringList months = {
        QStringLiteral("Enero"),  QStringLiteral("Febrero"), QStringLiteral("Marzo"),     QStringLiteral("Abril"),
        QStringLiteral("Mayo"),   QStringLiteral("Junio"),   QStringLiteral("Julio"),     QStringLiteral("Agosto"),
        QStringLiteral("Septiembre"), QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};
    return months.value(m_shown.month() - 1) + u' ' + QString::number(m_shown.year());
}

bool DateRangePickerState::canGoBack() const
{
    // The bound is cut to its month first: with a first date of 15 March, March itself can be
    // shown but is the last step back.
    return !m_first.isValid() || m_shown > firstOfMonth(m_first);
}

bool DateRangePickerState::canGoForward() const
{
    return !m_last.isValid() || m_shown < firstOfMonth(m_last);
}

void DateRangePickerState::setShown(QDate month)
{
    month = firstOfMonth(month);
    if (m_last.isValid() && month > firstOfMonth(m_last))
        month = firstOfMonth(m_last);
    // Checked after the last date, so the first date wins if the bounds are the wrong way round.
    if (m_first.isValid() && month < firstOfMonth(m_first))
        month = firstOfMonth(m_first);
    if (month == m_shown)
        return;
    m_shown = month;
    emit shownMonthChanged();
}

void DateRangePickerState::begin(const QVariant &start, const QVariant &end)
{
    const QDate from = toDate(start);
    const QDate to = toDate(end);
    if (from.isValid() && to.isValid()) {
        m_pendingStart = from;
        m_pendingEnd = to;
    } else {
        m_pendingStart = {};
        m_pendingEnd = {};
    }
    emit pendingChanged();
    setShown(m_pendingStart.isValid() ? m_pendingStart : DateTime::now().toQDateTime().date());
}

bool DateRangePickerState::isSelectable(const QVariant &date) const
{
    const QDate day = toDate(date);
    return day.isValid() && (!m_first.isValid() || day >= m_first) && (!m_last.isValid() || day <= m_last);
}

bool DateRangePickerState::isInRange(const QVariant &date) const
{
    const QDate day = toDate(date);
    if (!day.isValid() || !m_pendingStart.isValid())
        return false;
    // Until the end is picked, the range is the start day alone.
    const QDate end = m_pendingEnd.isValid() ? m_pendingEnd : m_pendingStart;
    return day >= m_pendingStart && day <= end;
}

bool DateRangePickerState::isEndpoint(const QVariant &date) const
{
    const QDate day = toDate(date);
    // The validity check comes first because an unset date would otherwise equal an unset start or
    // end.
    return day.isValid() && (day == m_pendingStart || day == m_pendingEnd);
}

void DateRangePickerState::tap(const QVariant &date)
{
    if (!isSelectable(date))
        return;
    const QDate day = toDate(date);
    // A complete range also starts over. With 10 March pending, tapping 15 gives 10 to 15; tapping
    // 20 next makes 20 the new start and clears the end.
    if (!m_pendingStart.isValid() || m_pendingEnd.isValid() || day < m_pendingStart) {
        m_pendingStart = day;
        m_pendingEnd = {};
    } else {
        m_pendingEnd = day;
    }
    emit pendingChanged();
}

void DateRangePickerState::previousMonth()
{
    if (canGoBack())
        setShown(m_shown.addMonths(-1));
}

void DateRangePickerState::nextMonth()
{
    if (canGoForward())
        setShown(m_shown.addMonths(1));
}

QVariantList DateRangePickerState::confirmedRange() const
{
    if (!m_pendingStart.isValid())
        return {};
    // Both dates are local midnights, so the end marks the start of its day; wholeDayEnd()
    // stretches it for a filter.
    return {toVariant(m_pendingStart), toVariant(m_pendingEnd.isValid() ? m_pendingEnd : m_pendingStart)};
}
