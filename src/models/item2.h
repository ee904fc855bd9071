#pragma once

#include "item_unit_type.h"
#include "warehouse.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The sale unit chosen for a line, as the item snapshot keeps it. The
// quantity and the prices are texts holding decimal numbers; whoever computes
// with them parses them.
struct Presentation
{
    std::optional<qint64> id;
    QString description;
    std::optional<qint64> itemId;
    QString unitTypeId;
    QString quantityUnit; // base units held by one of this unit
    QString price1;
    QString price2;
    QString price3;
    double priceDefault = 0.0;

    // Strict: throws FormatException when an id is not an integer, a text
    // field is not text (a number included) or "price_default" is not a number.
    static Presentation fromJson(const QVariantMap &map);
    QVariantMap toJson() const;
};

// The item as it was when a document or quotation line was made. Receipts
// and PDFs print the line from this snapshot, not from the current item. The
// line's table keeps it as JSON text; the back office receives it nested.
struct Item2
{
    double auxQuantity = 0.0;
    double auxSaleUnitPrice = 0.0;
    std::optional<QString> itemCode;
    std::optional<QString> paymentStatus;
    qint64 id = 0;
    qint64 itemId = 0;
    std::optional<qint64> remoteId;
    std::optional<qint64> productionAreaId;
    std::optional<qint64> categoryId;
    std::optional<QString> fullDescription;
    std::optional<QString> brand;
    std::optional<QString> category;
    std::optional<QString> stock; // a number kept as its text
    std::optional<QString> internalId;
    std::optional<QString> description;
    std::optional<QString> currencyTypeId;
    std::optional<QString> currencyTypeSymbol;
    double saleUnitPrice = 0.0;
    std::optional<QString> purchaseUnitPrice; // a number kept as its text
    std::optional<QString> unitTypeId;
    std::optional<QString> saleAffectationIgvTypeId;
    std::optional<QString> purchaseAffectationIgvTypeId;
    bool calculateQuantity = false;
    bool hasIgv = false;
    std::optional<QString> amountPlasticBagTaxes; // a number kept as its text
    QList<ItemUnitType> itemUnitTypes;
    QList<Warehouse> warehouses;
    std::optional<Presentation> presentation;
    bool lotsEnabled = false;
    bool seriesEnabled = false;
    double unitPrice = 0.0;

    // Throws FormatException when "item_unit_types" or "warehouses" is not a
    // list of maps (records already read are refused too), when
    // "presentation" is not a map, or when a nested reader fails.
    static Item2 fromMap(const QVariantMap &map);
    // The snapshot's JSON object; sale units and warehouses in their
    // back-office form.
    QVariantMap toJson() const;
};

Q_DECLARE_METATYPE(Presentation)
Q_DECLARE_METATYPE(Item2)

// The snapshot as JSON text, the form the line tables keep.
namespace Item2JsonExtension {

// Throws FormatException when the text is not JSON, is not a JSON object or
// cannot be read as a snapshot.
Item2 fromJsonString(const QString &text);
// Compact JSON of toJson().
QString toJsonString(const Item2 &snapshot);

} // namespace Item2JsonExtension

// The "item" value of a document or quotation line: an Item2 held in a
// QVariant in every normal case; a stored value that cannot be read as a
// snapshot is kept as it came, so that writing the line back loses nothing.
namespace ItemSnapshot {

// null stays null; a text is decoded, and kept as the raw text when that
// fails for any reason; a map is read by Item2::fromMap (its failure is
// thrown); anything else (an Item2 included) is kept unchanged.
QVariant parseItem(const QVariant &value);
// The snapshot when the value holds one.
std::optional<Item2> snapshotOf(const QVariant &item);
// Row and local-server form: null, the snapshot's JSON text, a raw text
// unchanged, or the text form of any other raw value.
QVariant toRowValue(const QVariant &item);
// Back-office form: the snapshot's JSON object; a raw text is decoded first
// (throws FormatException when it does not decode); null and any other raw
// value as held.
QVariant toApiValue(const QVariant &item);

} // namespace ItemSnapshot
