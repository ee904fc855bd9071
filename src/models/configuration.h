#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The tenant's general configuration as the back office keeps it. The device
// stores the active row and passes it on; it never sends it to the back
// office. "colums_grid_item" and "cotizaction_finance" are spelt so on the
// wire and in the table.
struct Configuration : TableRecord<Configuration, ToRow | ToLocal>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    bool sendAuto = false;
    QString formats = QStringLiteral("default");
    bool cron = false;
    bool stock = false;
    bool sunatAlternateServer = false;
    qint64 limitDocuments = 0;
    qint64 limitUsers = 10;
    bool lockedEmission = false;
    std::optional<QString> plan;
    bool enableWhatsapp = false;
    std::optional<QString> phoneWhatsapp;
    std::optional<QString> visual;
    qint64 decimalQuantity = 2;
    bool lockedUsers = false;
    std::optional<DateTime> dateTimeStart;
    qint64 quantityDocuments = 0;
    bool lockedTenant = false;
    bool compactSidebar = false;
    double amountPlasticBagTaxes = 0.0;
    qint64 configSystemEnv = 1;
    qint64 columsGridItem = 4;
    bool optionsPos = false;
    bool editNameProduct = false;
    bool restrictReceiptDate = false;
    QString affectationIgvTypeId = QStringLiteral("10");
    std::optional<bool> includeIgv;
    std::optional<bool> productOnlyLocation;
    std::optional<QString> termsCondition;
    bool cotizactionFinance = false;
    bool legendFooter = false;
    std::optional<QString> headerImage;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    bool manualLotesOutput = false;
    bool listAllProducts = false;
    bool inputsOrder = false;
    bool detailInDocumentHeader = false;
    double percentageIgv = 0.0; // a fraction: 0.18 is 18 %
    bool enableBarcode = false;
    bool enableFullPrinting = false;
    qint64 syncIntervalMinutes = 60;
    bool enableSynchronization = false;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a `configurations` row, the back office's configuration
    // object or the body a client device sends. It throws FormatException
    // when a text field holds another kind, or a date is neither null nor
    // ISO-8601 text. toMapForDb writes "id" only when set; toMapForApiLocal
    // always, with JSON booleans.
    static const FieldTable<Configuration> &fieldTable();

    // A copy under the given local id (the current one when none is given),
    // always in state "PENDING_UPDATE".
    Configuration copyWith(std::optional<qint64> id = std::nullopt) const;

    // The IGV rate in force, as a fraction: `percentageIgv` when it lies in
    // (0, 1), else the legal 0.18 (a stored 18 or 0 would put 1800 % or no
    // IGV on every sale). The sale screen charges it and the settings show it.
    static constexpr double DefaultIgvRate = 0.18;
    double igvRate() const { return percentageIgv > 0 && percentageIgv < 1 ? percentageIgv : DefaultIgvRate; }
    bool igvRateInRange() const { return percentageIgv > 0 && percentageIgv < 1; }
};

Q_DECLARE_METATYPE(Configuration)
