#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class CashesController;

// The cash list's filters: the state and user pickers, the opening and
// closing date ranges, and applying or clearing them (the list reloads
// through the repository's "cash" context). Owned by the CashesController
// and reached from QML as its `filters`.
class CashFilters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de CashesController")

    Q_PROPERTY(QVariantList stateOptions READ stateOptions CONSTANT)
    // The two filter pickers' entries ({"id", "description"}): "Todos" then
    // the states; "Todos los usuarios" then each user (back-office id as text).
    Q_PROPERTY(QVariantList stateFilterOptions READ stateFilterOptions CONSTANT)
    Q_PROPERTY(QVariantList userFilterOptions READ userFilterOptions NOTIFY usersChanged)
    Q_PROPERTY(QString selectedState READ selectedState WRITE setSelectedState NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedUserId READ selectedUserId WRITE setSelectedUserId NOTIFY filtersChanged)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY filtersChanged)
    Q_PROPERTY(QDate openingDateFrom READ openingDateFrom WRITE setOpeningDateFrom NOTIFY filtersChanged)
    Q_PROPERTY(QDate openingDateTo READ openingDateTo WRITE setOpeningDateTo NOTIFY filtersChanged)
    Q_PROPERTY(QDate closingDateFrom READ closingDateFrom WRITE setClosingDateFrom NOTIFY filtersChanged)
    Q_PROPERTY(QDate closingDateTo READ closingDateTo WRITE setClosingDateTo NOTIFY filtersChanged)
    // The four dates as local midnights for the date-range fields:
    // {"openingFrom", "openingTo", "closingFrom", "closingTo"}, null when unset.
    Q_PROPERTY(QVariantMap filterDates READ filterDates NOTIFY filtersChanged)

public:
    explicit CashFilters(CashesController *owner);

    QVariantList stateOptions() const;
    QVariantList stateFilterOptions() const;
    QVariantList userFilterOptions() const;
    QString selectedState() const { return m_selectedState; }
    void setSelectedState(const QString &value);
    QString selectedUserId() const { return m_selectedUserId; }
    void setSelectedUserId(const QString &value);
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool on);
    QDate openingDateFrom() const { return m_openingDateFrom; }
    void setOpeningDateFrom(const QDate &date);
    QDate openingDateTo() const { return m_openingDateTo; }
    void setOpeningDateTo(const QDate &date);
    QDate closingDateFrom() const { return m_closingDateFrom; }
    void setClosingDateFrom(const QDate &date);
    QDate closingDateTo() const { return m_closingDateTo; }
    void setClosingDateTo(const QDate &date);
    QVariantMap filterDates() const;

    QCoro::Task<void> applyFiltersAsync();
    QCoro::Task<void> resetFiltersAsync();

    // The date-range fields' choices (JavaScript dates or null).
    Q_INVOKABLE void setOpeningDates(const QVariant &from, const QVariant &to);
    Q_INVOKABLE void setClosingDates(const QVariant &from, const QVariant &to);
    Q_INVOKABLE void applyFilters();
    Q_INVOKABLE void resetFilters();

signals:
    void filtersChanged();
    void usersChanged();

private:
    CashesController *m_owner;
    QString m_selectedState;
    QString m_selectedUserId;
    bool m_showFilters = false;
    QDate m_openingDateFrom, m_openingDateTo, m_closingDateFrom, m_closingDateTo;
};
