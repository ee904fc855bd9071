#pragma once

#include "payment_lines.h"

#include "core/date_time.h"
#include "models/serie.h"

#include <QDateTime>
#include <QStringList>

class SaleCart;
class SerieRepository;

// The payment screen's document: its type (the ones with a series of this
// establishment, invoice first for a customer with a RUC), its series and
// its issue date. The second part of PaymentController.
class PaymentDocumentChoice : public PaymentLines
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PaymentController")

    // In display order. Each entry: {"id", "description", "shortName"
    // ("Factura", "Boleta", "N. Venta" or the description)}.
    Q_PROPERTY(QVariantList documentTypes READ documentTypesModel NOTIFY documentTypesChanged)
    // -1 when none is selected (empty list).
    Q_PROPERTY(int selectedDocumentTypeIndex READ selectedDocumentTypeIndex NOTIFY selectedDocumentTypeChanged)
    // The selected type's code ("01", "03", "80"), "" for none. With "80" the
    // summary shows only "TOTAL".
    Q_PROPERTY(QString selectedDocumentTypeId READ selectedDocumentTypeId NOTIFY selectedDocumentTypeChanged)
    // The selected entry as {"id", "description", "shortName"}; empty for none.
    Q_PROPERTY(QVariantMap selectedDocumentType READ selectedDocumentTypeModel NOTIFY selectedDocumentTypeChanged)
    // Series codes of the selected type; the first is the one used.
    Q_PROPERTY(QStringList availableSeries READ availableSeries NOTIFY selectedDocumentTypeChanged)
    Q_PROPERTY(QString selectedSeries READ selectedSeries NOTIFY selectedDocumentTypeChanged)
    // The issue date (local). selectedDateText is "yyyy-MM-dd".
    Q_PROPERTY(QDateTime selectedDate READ selectedDateValue NOTIFY selectedDateChanged)
    Q_PROPERTY(QString selectedDateText READ selectedDateText NOTIFY selectedDateChanged)
    // The allowed window for the date picker: three calendar days before
    // today, to today, both at midnight (recomputed from "now" on read).
    Q_PROPERTY(QDateTime firstAllowedDate READ firstAllowedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(QDateTime lastAllowedDate READ lastAllowedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(QString firstAllowedDateText READ firstAllowedDateText NOTIFY selectedDateChanged)
    // "Rango permitido: 2026-02-27 hasta hoy".
    Q_PROPERTY(QString allowedRangeText READ allowedRangeText NOTIFY selectedDateChanged)

public:
    explicit PaymentDocumentChoice(QObject *parent = nullptr);
    ~PaymentDocumentChoice() override;

    QList<CatalogSelectionItem> documentTypes() const { return m_documentTypes; }
    QVariantList documentTypesModel() const;
    std::optional<CatalogSelectionItem> selectedDocumentType() const { return m_selectedDocumentType; }
    int selectedDocumentTypeIndex() const;
    QString selectedDocumentTypeId() const;
    QVariantMap selectedDocumentTypeModel() const;
    QList<Serie> seriesList() const { return m_seriesList; }
    QStringList availableSeries() const { return m_availableSeries; }
    QString selectedSeries() const { return m_selectedSeries; }
    DateTime selectedDate() const { return m_selectedDate; }
    QDateTime selectedDateValue() const { return m_selectedDate.toQDateTime(); }
    QString selectedDateText() const;
    QDateTime firstAllowedDate() const;
    QString firstAllowedDateText() const;
    QDateTime lastAllowedDate() const;
    QString allowedRangeText() const;
    qint64 establishmentId() const { return m_establishmentId; }

    Q_INVOKABLE QString getDocumentShortName(const QString &description) const;
    // Selects the type at that index and its series; out of range ignored.
    Q_INVOKABLE void selectDocumentType(int index);
    // Sets the issue date when it lies in the allowed window, else warns
    // "Solo se permiten fechas desde YYYY-MM-DD hasta hoy".
    Q_INVOKABLE void setDate(const QDateTime &date);
    void setDate(const DateTime &date);

signals:
    void documentTypesChanged();
    void selectedDocumentTypeChanged();
    void selectedDateChanged();

protected:
    // The cart being paid (the sale screen's), when there is one.
    static SaleCart *cart();
    QCoro::Task<void> loadSeries();
    QCoro::Task<void> loadDocumentTypes();

    qint64 m_establishmentId = 1;

private:
    void filterAndOrderDocumentTypes(const QList<CatalogSelectionItem> &types);
    void updateSeriesForDocumentType();

    std::shared_ptr<SerieRepository> m_serieRepository;
    QList<CatalogSelectionItem> m_documentTypes;
    std::optional<CatalogSelectionItem> m_selectedDocumentType;
    int m_selectedDocumentTypeIndex = 0;
    QList<Serie> m_seriesList;
    QStringList m_availableSeries;
    QString m_selectedSeries;
    DateTime m_selectedDate;
};
