#pragma once

#include "models/person.h"
#include "models/serie.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CatalogsRepository;
class DocumentsController;
class SerieRepository;

// The documents list's filters: the type, series, state and customer
// pickers with their options (the series of the device, the catalogues of
// types and states), the date range and the number, and applying or
// clearing them (the list reloads through the repository's "documents"
// context). Owned by the DocumentsController and reached from QML as its
// `filters`.
class DocumentListFilters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de DocumentsController")

    // The type filter is hidden in notes mode.
    Q_PROPERTY(bool showTypeFilter READ showTypeFilter NOTIFY optionsChanged)

    // Filter options: [{id, description}], the series offered as
    // [{id, description}] with the series code in both.
    Q_PROPERTY(QVariantList documentTypeOptions READ documentTypeOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList stateTypeOptions READ stateTypeOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList seriesOptions READ seriesOptions NOTIFY optionsChanged)

    // Filter selections, written by the view; in force after applyFilters.
    Q_PROPERTY(QString selectedDocumentTypeId READ selectedDocumentTypeId WRITE setSelectedDocumentTypeId NOTIFY
                   filtersChanged)
    Q_PROPERTY(QString selectedSeries READ selectedSeries WRITE setSelectedSeries NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedStateTypeId READ selectedStateTypeId WRITE setSelectedStateTypeId NOTIFY filtersChanged)
    // The picker's row (its "id" local, "remote_id" the back-office id); an
    // empty map for none.
    Q_PROPERTY(QVariantMap selectedCustomer READ selectedCustomerRow WRITE setSelectedCustomerRow NOTIFY filtersChanged)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY filtersChanged)
    Q_PROPERTY(QDateTime endDate READ endDate WRITE setEndDate NOTIFY filtersChanged)
    Q_PROPERTY(QString numberText READ numberText WRITE setNumberText NOTIFY filtersChanged)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY showFiltersChanged)

public:
    explicit DocumentListFilters(DocumentsController *owner);

    bool showTypeFilter() const;

    QList<Serie> series() const { return m_series; }
    // The series the series filter offers: all, or those of the chosen type.
    QList<Serie> filteredSeries() const;
    QVariantList documentTypeOptions() const { return m_documentTypeOptions; }
    QVariantList stateTypeOptions() const { return m_stateTypeOptions; }
    QVariantList seriesOptions() const;

    QString selectedDocumentTypeId() const { return m_selectedDocumentTypeId; }
    void setSelectedDocumentTypeId(const QString &id);
    QString selectedSeries() const { return m_selectedSeries; }
    void setSelectedSeries(const QString &code);
    QString selectedStateTypeId() const { return m_selectedStateTypeId; }
    void setSelectedStateTypeId(const QString &id);
    std::optional<Person> selectedCustomer() const { return m_selectedCustomer; }
    void setSelectedCustomer(std::optional<Person> customer);
    QVariantMap selectedCustomerRow() const;
    void setSelectedCustomerRow(const QVariantMap &row);
    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime &date);
    QDateTime endDate() const { return m_endDate; }
    void setEndDate(const QDateTime &date);
    QString numberText() const { return m_numberText; }
    void setNumberText(const QString &text);
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool on);

    // Writes the selections into the context and reloads page 1.
    Q_INVOKABLE void applyFilters();
    // Clears every selection, the filters and the search text and reloads
    // page 1.
    Q_INVOKABLE void resetFilters();
    // The date range picker's answer (null dates clear the range).
    Q_INVOKABLE void setDateRange(const QVariant &start, const QVariant &end);
    // A document type was chosen: its first series is pre-selected.
    Q_INVOKABLE void updateAvailableSeries(const QString &code);

    // The list mode changed: clears the type (the note type in notes mode)
    // and writes the order and the mode's filter into the context.
    void startMode();
    // Reads the device's series, then the type and state catalogues.
    QCoro::Task<void> loadSeries();

signals:
    void optionsChanged();
    void filtersChanged();
    void showFiltersChanged();

private:
    QCoro::Task<void> loadFilteredCatalogs(QStringList codes);
    void writeModeFilters();

    DocumentsController *m_owner;
    std::shared_ptr<CatalogsRepository> m_catalogsRepository;
    std::shared_ptr<SerieRepository> m_serieRepository;
    QList<Serie> m_series;
    QVariantList m_documentTypeOptions;
    QVariantList m_stateTypeOptions;
    QString m_selectedDocumentTypeId;
    QString m_selectedSeries;
    QString m_selectedStateTypeId;
    std::optional<Person> m_selectedCustomer;
    QDateTime m_startDate;
    QDateTime m_endDate;
    QString m_numberText;
    bool m_showFilters = false;
};
