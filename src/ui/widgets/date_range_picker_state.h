#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The date-range field and its picker. Dates come from QML as JavaScript
// dates (or nothing) and go back as dates at local midnight; inside they
// are calendar days.
//
// The field's text: "dd/MM/yyyy - dd/MM/yyyy" with both dates, "Desde: "
// or "Hasta: " and the one date, "Seleccionar rango de fechas" with none.
// The picker: the first tap picks the start, the second the end (a day
// before the start starts again from it; the same day twice is a one-day
// range); days outside the first and last selectable dates do nothing.
class DateRangePickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant firstDate READ firstDate WRITE setFirstDate NOTIFY boundsChanged)
    Q_PROPERTY(QVariant lastDate READ lastDate WRITE setLastDate NOTIFY boundsChanged)
    // The range being picked.
    Q_PROPERTY(QVariant pendingStart READ pendingStart NOTIFY pendingChanged)
    Q_PROPERTY(QVariant pendingEnd READ pendingEnd NOTIFY pendingChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY pendingChanged)
    // "Inicio - Fin" texts of the picker's header.
    Q_PROPERTY(QString pendingText READ pendingText NOTIFY pendingChanged)
    // The month shown: year, month 0-11 (as MonthGrid counts) and its
    // Spanish title ("Diciembre 2026").
    Q_PROPERTY(int shownYear READ shownYear NOTIFY shownMonthChanged)
    Q_PROPERTY(int shownMonth READ shownMonth NOTIFY shownMonthChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY shownMonthChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY shownMonthChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY shownMonthChanged)

public:
    explicit DateRangePickerState(QObject *parent = nullptr);

    // The field's text for a range (either date may be missing).
    Q_INVOKABLE static QString rangeText(const QVariant &start, const QVariant &end);
    static QString rangeText(const QDate &start, const QDate &end);

    QVariant firstDate() const { return toVariant(m_first); }
    void setFirstDate(const QVariant &date);
    QVariant lastDate() const { return toVariant(m_last); }
    void setLastDate(const QVariant &date);
    QVariant pendingStart() const { return toVariant(m_pendingStart); }
    QVariant pendingEnd() const { return toVariant(m_pendingEnd); }
    bool canConfirm() const { return m_pendingStart.isValid(); }
    QString pendingText() const;
    int shownYear() const { return m_shown.year(); }
    int shownMonth() const { return m_shown.month() - 1; }
    QString shownTitle() const;
    bool canGoBack() const;
    bool canGoForward() const;

    // Opens the picker on a range: both dates set give the starting range,
    // otherwise none. The month shown is the start's, else today's, kept
    // within the bounds.
    Q_INVOKABLE void begin(const QVariant &start, const QVariant &end);
    Q_INVOKABLE void tap(const QVariant &date);
    Q_INVOKABLE bool isSelectable(const QVariant &date) const;
    Q_INVOKABLE bool isInRange(const QVariant &date) const;
    Q_INVOKABLE bool isEndpoint(const QVariant &date) const;
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    // The picked range as [start, end] (a one-day range when only the start
    // was picked); empty when nothing was picked.
    Q_INVOKABLE QVariantList confirmedRange() const;

    static QDate toDate(const QVariant &value);
    static QVariant toVariant(const QDate &date);
    // The end of a list filter's range as the list asks for it: a day
    // picked here (its local midnight) counts whole, up to its last
    // millisecond; an end with a time of its own stays as it is.
    static QDateTime wholeDayEnd(const QDateTime &end);

signals:
    void boundsChanged();
    void pendingChanged();
    void shownMonthChanged();

private:
    void setShown(QDate month);

    QDate m_first;
    QDate m_last;
    QDate m_pendingStart;
    QDate m_pendingEnd;
    QDate m_shown;
};
