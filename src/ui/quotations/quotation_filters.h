#pragma once

#include "models/person.h"
#include "models/quotation.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QuotationRepository;

// The quotations list's filters: number, issue dates, customer and state,
// as the view writes them; what they ask of the repository's quotations
// context and how they narrow the loaded rows. Owned by the
// QuotationsController and reached from QML as its `filters`.
class QuotationFilters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationsController")

    // Written by the view; in force after the list reloads.
    Q_PROPERTY(QString numberText READ numberText WRITE setNumberText NOTIFY filtersChanged)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY filtersChanged)
    Q_PROPERTY(QDateTime endDate READ endDate WRITE setEndDate NOTIFY filtersChanged)
    // The picker's row ({"id", "remoteId", "name", "number"}), an empty map
    // for none.
    Q_PROPERTY(QVariantMap selectedCustomer READ selectedCustomerMap NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedCustomerName READ selectedCustomerName NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedStateTypeId READ selectedStateTypeId WRITE setSelectedStateTypeId NOTIFY filtersChanged)
    // [{id, description}]: "01" Registrado, "05" Aceptado, "11" Anulado.
    Q_PROPERTY(QVariantList stateTypes READ stateTypes CONSTANT)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY showFiltersChanged)

public:
    explicit QuotationFilters(QObject *parent = nullptr);

    QString numberText() const { return m_numberText; }
    void setNumberText(const QString &text);
    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime &date);
    QDateTime endDate() const { return m_endDate; }
    void setEndDate(const QDateTime &date);
    const std::optional<Person> &selectedCustomer() const { return m_selectedCustomer; }
    QVariantMap selectedCustomerMap() const;
    QString selectedCustomerName() const { return m_selectedCustomer ? m_selectedCustomer->name : QString(); }
    QString selectedStateTypeId() const { return m_selectedStateTypeId; }
    void setSelectedStateTypeId(const QString &id);
    static QVariantList stateTypes();
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool value);

    // The customer picker's choice (a row map with "id", "remoteId",
    // "name"); an empty map or id 0 clears the filter.
    Q_INVOKABLE void setSelectedCustomer(const QVariantMap &person);
    void setSelectedCustomer(const std::optional<Person> &person);
    // Every filter cleared (showFilters stays).
    void clear();

    // The filters as the repository's quotations context reads them.
    void writeTo(QuotationRepository &repository) const;
    // `rows` narrowed by state, customer and number.
    QList<Quotation> apply(QList<Quotation> rows) const;

signals:
    void filtersChanged();
    void showFiltersChanged();

private:
    QString m_numberText;
    QDateTime m_startDate;
    QDateTime m_endDate;
    std::optional<Person> m_selectedCustomer;
    QString m_selectedStateTypeId;
    bool m_showFilters = false;
};
