#pragma once

#include "core/date_time.h"
#include "item_unit_type.h"
#include "item_warehouse.h"
#include "record_changes.h"
#include "table_record.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A product or service of the shop's catalogue with its sale units, its stock
// and prices per warehouse and its lots. Kept in `items` (children in their
// own tables); exchanged with the back office and the local server as JSON;
// a saved cart line keeps it in its local-server form.
struct Item : TableRecord<Item>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    QString name; // the description, or "N/A" when there is none
    std::optional<QString> secondName;
    std::optional<QString> description;
    std::optional<QString> technicalSpecifications; // carried only
    std::optional<QString> itemTypeId; // carried only
    std::optional<QString> internalId; // the shop's own product code
    std::optional<QString> itemCode;
    std::optional<DateTime> dateOfDue;
    std::optional<qint64> accountId; // carried only
    std::optional<QString> itemCodeGs1; // carried only
    std::optional<QString> unitTypeId; // unit-of-measure code, e.g. "NIU"
    std::optional<QString> unitTypeDescription;
    std::optional<QString> currencyTypeId;
    double saleUnitPrice = 0.0;
    std::optional<bool> purchaseHasIgv;
    std::optional<bool> hasIgv;
    double purchaseUnitPrice = 0.0;
    std::optional<bool> hasIsc;
    std::optional<double> commissionAmount; // carried only
    std::optional<QString> line; // carried only
    std::optional<QString> commissionType; // carried only
    std::optional<double> amountPlasticBagTaxes;
    std::optional<QString> systemIscTypeId; // carried only
    std::optional<double> percentageIsc; // carried only
    std::optional<double> suggestedPrice; // carried only
    std::optional<QString> saleAffectationIgvTypeId;
    std::optional<QString> purchaseAffectationIgvTypeId;
    std::optional<bool> calculateQuantity;
    std::optional<double> saleUnitPriceSet; // carried only
    std::optional<bool> isSet;
    std::optional<qint64> categoryId; // the category's back-office id
    std::optional<qint64> brandId;
    std::optional<QString> image; // stored file name or web address
    std::optional<QString> imageSmall;
    std::optional<QString> imageMedium; // web address or local file path
    std::optional<double> stock;
    std::optional<double> stockMin;
    std::optional<QString> lotCode;
    std::optional<bool> lotsEnabled;
    std::optional<bool> seriesEnabled;
    std::optional<double> percentageOfProfit;
    std::optional<bool> hasPerception;
    std::optional<double> percentagePerception; // carried only
    std::optional<QString> attributes; // carried only
    std::optional<bool> active;
    std::optional<qint64> warehouseId;
    bool status = true; // false after a soft delete
    bool isFavorite = false;
    std::optional<bool> applyStore;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<QString> fullDescription;
    std::optional<qint64> productionAreaId;
    std::optional<QString> barcode;
    std::optional<bool> hasPlasticBagTaxes;
    std::optional<bool> isRoom;
    std::optional<qint64> saleQuantity;
    QString syncStatus = QStringLiteral("SYNCED");
    QList<ItemLots> lots;
    QList<ItemUnitType> itemUnitTypes;
    QList<ItemWarehousePrice> itemWarehousePrices;
    QList<ItemWarehouse> itemWarehouses;

    // fromMap reads an `items` row (possibly widened with
    // "unit_type_description"), a back-office or local-server object, or a
    // saved cart line's item. It throws FormatException when a children key
    // is not a list, an element is not a map, or a child's own reader fails.
    // toMapForDb: the `items` row, without children. A missing creation or
    // update date is written as the current local time.
    // toMapForApi: the back-office body: sale units (not removed) and
    // warehouse prices nested.
    // toMapForApiLocal: the local-server body, also the form a saved cart
    // keeps: both ids, sale units, warehouse prices and stocks nested.
    static const FieldTable<Item> &fieldTable();

    // Fields a copy may replace; a field left empty keeps its value.
    struct Changes
    {
        Change<&Item::description> description;
        Change<&Item::id> id;
        Change<&Item::image> image;
        Change<&Item::imageMedium> imageMedium;
        Change<&Item::imageSmall> imageSmall;
        Change<&Item::isFavorite> isFavorite;
        Change<&Item::itemUnitTypes> itemUnitTypes;
        Change<&Item::itemWarehousePrices> itemWarehousePrices;
        Change<&Item::itemWarehouses> itemWarehouses;
        Change<&Item::name> name;
        Change<&Item::remoteId> remoteId;
        Change<&Item::saleUnitPrice> saleUnitPrice;
        Change<&Item::stock> stock;
        Change<&Item::syncStatus> syncStatus;
        Change<&Item::warehouseId> warehouseId;
    };
    Item copyWith(const Changes &changes) const;

    // Name of a unit-of-measure code ("NIU" gives "Unidades"); none for an
    // unknown code.
    static std::optional<QString> unitName(const QString &code);
};

Q_DECLARE_METATYPE(Item)
