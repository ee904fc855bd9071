/*
 * Checks Quotation with its lines (QuotationItem) and payments (QuotationPayment) as they pass
 * between objects and three map forms: database row, back office and shop server. The builders
 * fullLine(), freightLine(), payments() and fullQuotation() produce one rich sample that the
 * golden JSON fixtures describe, so builders and fixtures have to change together. Reader tests go
 * the other way and often write the result out again to compare it as a map. init() fixes the
 * DateTime clock before each test, because dates that are missing or unreadable can take the
 * current time.
 */
#include "models/quotation.h"
#include "models/value_readers.h"

#include "map_compare.h"

#include <QTest>

namespace {

// Local time at a whole second. init() makes the clock return it, so the tests can compare a
// defaulted date exactly.
const DateTime kQuotationNow = *DateTime::local(2026, 3, 9, 8, 15, 0);

QVariantMap quotationFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

// The snapshot travels as JSON text in a row: compare it as the object it encodes.
QVariantMap withDecodedItem(QVariantMap row)
{
    // A line without a snapshot has a null here and is returned unchanged. Only a text is decoded,
    // which makes the comparison independent of blanks and key order in the encoded snapshot.
    const QVariant item = row.value(QStringLiteral("item"));
    if (isTextValue(item))
        row.insert(QStringLiteral("item"), Json::decode(item.toString().toUtf8()));
    return row;
}

// The quantity, percentages and amounts all differ from one another, so a value written under a
// neighbour's key shows up in the comparison. They are not meant to add up: totalTaxes is 9.73,
// although the three tax totals sum to 12.73.
QuotationItem fullLine()
{
    QuotationItem l;
    l.id = 21;
    // Local and back office numbers are kept far apart, 21 against 901 for the line and 10 against
    // 501 for its item, so a mix-up of the two is visible in any form.
    l.remoteId = 901;
    l.quotationId = 7;
    l.itemId = 10;
    l.remoteItemId = 501;
    // The snapshot is held as an Item2 object wrapped in a QVariant, the shape that snapshot() can
    // return. The same member may also hold null, a raw value or an undecoded text, as the
    // snapshot tests below show.
    l.item = QVariant::fromValue(Item2::fromMap(quotationFixture("quotation_snapshot.json")));
    l.quantity = 2.0;
    l.unitValue = 24.25;
    l.affectationIgvTypeId = QStringLiteral("10");
    l.affectationIgvType = QVariantMap{{QStringLiteral("id"), QStringLiteral("10")},
                                       {QStringLiteral("description"), QStringLiteral("Gravado - Operación Onerosa")}};
    l.totalBaseIgv = 48.5;
    l.percentageIgv = 18.0;
    l.totalIgv = 8.73;
    l.systemIscTypeId = QStringLiteral("01");
    l.totalBaseIsc = 0.25;
    l.percentageIsc = 0.75;
    l.totalIsc = 1.25;
    l.totalBaseOtherTaxes = 1.75;
    l.percentageOtherTaxes = 2.25;
    l.totalOtherTaxes = 2.75;
    l.totalTaxes = 9.73;
    l.priceTypeId = QStringLiteral("01");
    l.unitPrice = 28.5;
    l.totalValue = 48.75;
    l.totalCharge = 0.5;
    l.totalDiscount = 1.0;
    l.total = 57.0;
    l.discounts = QVariantList{QVariantMap{{QStringLiteral("code"), QStringLiteral("00")}, {QStringLiteral("amount"), 1.0}}};
    l.additionalInformation = QStringLiteral("Color gris");
    l.warehouseId = 1;
    l.nameProductPdf = QStringLiteral("CEMENTO SOL 42.5KG");
    return l;
}

// A line marked for deletion, without snapshot and unknown to the back office.
QuotationItem freightLine()
{
    // `remoteId`, `remoteItemId` and `item` are left unset, so the writers have to cope with a
    // line that has none of them.
    QuotationItem l;
    l.id = 22;
    l.quotationId = 7;
    l.itemId = 11;
    l.quantity = 1.0;
    l.unitValue = 50.0;
    l.affectationIgvTypeId = QStringLiteral("20");
    l.priceTypeId = QStringLiteral("01");
    l.unitPrice = 50.0;
    l.totalValue = 50.0;
    l.total = 50.0;
    l.nameProductPdf = QStringLiteral("FLETE");
    l.syncStatus = QStringLiteral("PENDING_DELETE");
    return l;
}

// The order matters: the tests and the golden rows address the first as index 0 and the second as
// index 1. The first has a back office id, while the second has none and is still waiting to be
// created there.
QList<QuotationPayment> payments()
{
    QuotationPayment cash;
    cash.id = 31;
    cash.remoteId = 701;
    cash.quotationId = 7;
    // The payment date is a plain text member, not a DateTime. One sample holds a date alone and
    // the other a date with time, and both have to pass through unchanged.
    cash.dateOfPayment = QStringLiteral("2024-05-01");
    cash.paymentMethodTypeId = QStringLiteral("01");
    cash.change = 2.0;
    cash.payment = 60.0;
    cash.glosa = QStringLiteral("Adelanto");

    QuotationPayment card;
    card.id = 32;
    card.quotationId = 7;
    card.dateOfPayment = QStringLiteral("2024-05-01T10:25:00");
    card.paymentMethodTypeId = QStringLiteral("04");
    card.hasCard = true;
    card.cardBrandId = QStringLiteral("VS");
    card.reference = QStringLiteral("OP-5531");
    card.payment = 58.0;
    card.syncStatus = QStringLiteral("PENDING_CREATE");
    return {cash, card};
}

// The complete sample. Each of its totals has a value of its own for the same reason as in
// fullLine(), and every call builds a new object, so a test may change its copy freely.
Quotation fullQuotation()
{
    Quotation q;
    q.id = 7;
    q.remoteId = 301;
    q.userId = 2;
    q.sellerId = 5;
    q.externalId = QStringLiteral("ext-9f");
    q.establishmentId = 1;
    q.establishment = QStringLiteral("Tienda Central");
    q.soapTypeId = QStringLiteral("01");
    q.stateTypeId = QStringLiteral("01");
    q.stateTypeDescription = QStringLiteral("Registrado");
    q.prefix = QStringLiteral("COT1");
    // The issue date is local and the due date below is UTC. The two kinds are written
    // differently, and readsAStoreRow() checks that each one survives the trip.
    q.dateOfIssue = *DateTime::local(2024, 5, 1, 10, 20, 30);
    q.timeOfIssue = QStringLiteral("10:20:30");
    // `dateOfDue` and `updatedAt` are optional members, so the result of utcFields() is assigned
    // without the dereference that the required dates need.
    q.dateOfDue = DateTime::utcFields(2024, 5, 15);
    // Free text, not a date: the value must be carried along without any attempt to read it.
    q.deliveryDate = QStringLiteral("en 3 días");
    // 4 is the customer's id in the local store and 88 the one in the back office. Which of them a
    // form may carry is checked in writersOfAnUnsyncedQuotation().
    q.customerId = 4;
    q.customerRemoteId = 88;
    q.customer = QStringLiteral("Ferretería Ñaña SAC");
    q.customerName = QStringLiteral("FERRETERIA ÑAÑA S.A.C.");
    Person p;
    p.name = QStringLiteral("FERRETERIA ÑAÑA S.A.C.");
    q.customerNavigation = p;
    q.shippingAddress = QStringLiteral("Av. Grau 123");
    q.currencyTypeId = QStringLiteral("PEN");
    q.paymentMethodTypeId = QStringLiteral("01");
    q.exchangeRateSale = 3.75;
    q.totalPrepayment = 0.5;
    q.totalCharge = 1.5;
    q.totalDiscount = 2.5;
    q.totalExportation = 3.25;
    q.totalFree = 4.5;
    q.totalTaxed = 100.0;
    q.totalUnaffected = 5.5;
    q.totalExonerated = 6.5;
    q.totalIgv = 18.0;
    q.totalIgvFree = 7.5;
    q.totalBaseIsc = 8.5;
    q.totalIsc = 9.5;
    q.totalBaseOtherTaxes = 10.5;
    q.totalOtherTaxes = 11.5;
    q.totalTaxes = 18.25;
    q.totalValue = 100.75;
    q.subtotal = 117.5;
    q.total = 118.0;
    q.prepayments = QStringLiteral("[]");
    // Legends are held as the JSON text itself, so the quotes inside are part of the value.
    q.legends = QStringLiteral("[{\"code\":\"1000\",\"value\":\"CIENTO DIECIOCHO\"}]");
    q.termsCondition = QStringLiteral("Precios incluyen IGV");
    q.referentialInformation = QStringLiteral("Obra Los Olivos");
    q.accountNumber = QStringLiteral("191-1234567-0-12");
    q.phone = QStringLiteral("999888777");
    q.contact = QStringLiteral("Ana Quispe");
    q.changed = true;
    // The microseconds are not a whole number of milliseconds, so the golden files also pin how
    // finer digits are written.
    q.createdAt = *DateTime::local(2024, 5, 1, 10, 20, 31, 123456);
    q.updatedAt = DateTime::utcFields(2024, 5, 2, 15, 0, 0, 500000);
    q.description = QStringLiteral("Entrega en tienda");
    q.number = QStringLiteral("15");
    // The full line comes first and the freight line second; the golden child rows are in the same
    // order.
    q.items = {fullLine(), freightLine()};
    q.charges = QVariantList{QVariantMap{{QStringLiteral("code"), QStringLiteral("50")}, {QStringLiteral("amount"), 1.5}}};
    q.attributes = QVariantList{QStringLiteral("x")};
    q.guides = QVariantList{QVariantMap{{QStringLiteral("number"), QStringLiteral("T001-5")}}};
    q.payments = payments();
    q.hasClient = true;
    q.syncStatus = QStringLiteral("PENDING_UPDATE");
    return q;
}

// Text members that may be null when built are read back as texts: a null
// column or JSON null comes back as the empty text.
QVariantMap nullTextsAsEmpty(QVariantMap map)
{
    // insert() also adds a key that is absent, so this helper suits only maps whose form has all
    // eight keys. A further text member that can be null when built has to be added to this list.
    for (const char *key : {"related", "perception", "detraction", "filename", "quotations_optional",
                            "quotations_optional_value", "alter_company", "supplier"}) {
        map.insert(QLatin1String(key), QString(QLatin1String("")));
    }
    return map;
}

} // namespace

class TestQuotation : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. Without a fixed clock the defaulted
    // dates would differ from run to run.
    void init() { DateTime::setClock([] { return kQuotationNow; }); }
    void cleanup() { DateTime::resetClock(); }

    // ---- writers ------------------------------------------------------------

    void writersMatchTheKeyTables()
    {
        const Quotation q = fullQuotation();
        // The goldens are compared as whole maps, so a new, renamed or dropped key has to be
        // reflected in the fixture of each form it touches.
        POS_COMPARE_MAPS(q.toMapForDb(), quotationFixture("quotation_golden_row.json"));
        POS_COMPARE_MAPS(q.toMapForApi(), quotationFixture("quotation_golden_api.json"));
        POS_COMPARE_MAPS(q.toMapForApiLocal(), quotationFixture("quotation_golden_local.json"));

        const QVariantMap rows = quotationFixture("quotation_golden_children_rows.json");
        const QVariantList lineRows = rows.value(QStringLiteral("items")).toList();
        // The first line's snapshot is written as text into the row and is decoded before
        // comparing. The second line has no snapshot and can be compared directly.
        POS_COMPARE_MAPS(withDecodedItem(q.items[0].toMapForDb()), lineRows[0].toMap());
        POS_COMPARE_MAPS(q.items[1].toMapForDb(), lineRows[1].toMap());
        const QVariantList paymentRows = rows.value(QStringLiteral("payments")).toList();
        POS_COMPARE_MAPS(q.payments[0].toMapForDb(), paymentRows[0].toMap());
        POS_COMPARE_MAPS(q.payments[1].toMapForDb(), paymentRows[1].toMap());
    }

    // Follows a quotation that exists only on this device: the ids are cleared on the full sample,
    // and each form then has its own way of showing that they are missing.
    void writersOfAnUnsyncedQuotation()
    {
        Quotation q = fullQuotation();
        q.id.reset();
        q.remoteId.reset();
        q.customerRemoteId.reset();

        const QVariantMap row = q.toMapForDb();
        // The key count pins the size of the form, so a column that is added or lost by accident
        // fails here even if no other check names it. The row omits a missing "id" but keeps
        // "remote_id" as a null.
        QCOMPARE(row.size(), 62);
        QVERIFY(!row.contains(QStringLiteral("id")));
        QVERIFY(row.contains(QStringLiteral("remote_id")));
        QVERIFY(isNullValue(row.value(QStringLiteral("remote_id"))));

        const QVariantMap api = q.toMapForApi();
        QCOMPARE(api.size(), 67);
        QVERIFY(!api.contains(QStringLiteral("id")));
        // The local customer id never reaches the back office.
        QVERIFY(api.contains(QStringLiteral("customer_id")));
        // The customer's local id 4 is still set at this point. With no back office id to send,
        // the form carries an explicit null and not the 4, which would point to some other
        // customer there.
        QVERIFY(isNullValue(api.value(QStringLiteral("customer_id"))));

        const QVariantMap local = q.toMapForApiLocal();
        QCOMPARE(local.size(), 70);
        QVERIFY(local.contains(QStringLiteral("id")));
        QVERIFY(isNullValue(local.value(QStringLiteral("id"))));
        // The shop server works with the local ids, so here the 4 is sent. This form also keeps
        // "id" as a null entry where the other two leave it out.
        QCOMPARE(local.value(QStringLiteral("customer_id")), QVariant(qlonglong(4)));
    }

    // ---- readers ------------------------------------------------------------

    void readsAStoreRow()
    {
        // Reading a row and writing it again has to give the golden row. The one accepted
        // difference is that null texts come back empty, which nullTextsAsEmpty() applies to the
        // expected side.
        const Quotation q = Quotation::fromMap(quotationFixture("quotation_source_row.json"));
        POS_COMPARE_MAPS(q.toMapForDb(), nullTextsAsEmpty(quotationFixture("quotation_golden_row.json")));
        // The local or UTC kind of each date has to survive, as it decides how the date is written
        // back.
        QCOMPARE(q.dateOfIssue.isUtc(), false);
        QCOMPARE(q.dateOfDue->isUtc(), true);
        QCOMPARE(q.stateTypeDescription, QStringLiteral("Registrado"));
        QCOMPARE(q.customerName, QStringLiteral("FERRETERIA ÑAÑA S.A.C."));
        QVERIFY(q.customerNavigation.has_value());
        // The nested customer carries its own back office id, equal to the 88 that fullQuotation()
        // uses for `customerRemoteId`.
        QCOMPARE(q.customerNavigation->remoteId, std::optional<qint64>(88));
        QCOMPARE(q.customerNavigation->number, QStringLiteral("20123456789"));

        const QVariantMap rows = quotationFixture("quotation_golden_children_rows.json");
        const QVariantList lineRows = rows.value(QStringLiteral("items")).toList();
        QCOMPARE(q.items.size(), 2);
        QVERIFY(q.items[0].snapshot().has_value());
        QCOMPARE(q.items[0].snapshot()->description, QStringLiteral("Cemento Sol 42.5kg"));
        POS_COMPARE_MAPS(withDecodedItem(q.items[0].toMapForDb()), lineRows[0].toMap());
        POS_COMPARE_MAPS(q.items[1].toMapForDb(), lineRows[1].toMap());
        // The row never holds the pass-through values.
        QVERIFY(q.items[0].attributes.isEmpty() && q.items[0].charges.isEmpty() && q.items[0].discounts.isEmpty());
        // The golden line was built with a tax type map and a discount, but neither comes back
        // from the store. Code that needs them after a reload cannot take them from the row.
        QVERIFY(isNullValue(q.items[0].affectationIgvType));
        QVERIFY(q.charges.isEmpty() && q.discounts.isEmpty() && q.attributes.isEmpty() && q.guides.isEmpty());

        const QVariantList paymentRows = rows.value(QStringLiteral("payments")).toList();
        QCOMPARE(q.payments.size(), 2);
        POS_COMPARE_MAPS(q.payments[0].toMapForDb(), paymentRows[0].toMap());
        POS_COMPARE_MAPS(q.payments[1].toMapForDb(), paymentRows[1].toMap());
    }

    // Reads the object as the back office sends it, with its own ids, ISO dates and nested lists.
    // The expectations also cover values that arrive empty or are left out.
    void readsABackOfficeObject()
    {
        const Quotation q = Quotation::fromMap(quotationFixture("quotation_source_backoffice.json"));
        // The store decides where the back office's ids go; the reader keeps them as sent.
        QCOMPARE(q.id, std::optional<qint64>(301));
        QCOMPARE(q.remoteId, std::nullopt);
        QCOMPARE(q.userId, 2);
        // 88 is the back office's customer id, yet it lands in `customerId`. Whoever stores this
        // object has to translate it to the local id first.
        QCOMPARE(q.customerId, 88);
        QCOMPARE(q.stateTypeId, QStringLiteral("05"));
        QCOMPARE(q.stateTypeDescription, QStringLiteral("Aceptado"));
        QCOMPARE(q.dateOfIssue.toIsoString(), QStringLiteral("2024-05-01T15:20:30.000Z"));
        QCOMPARE(q.dateOfDue->toIsoString(), QStringLiteral("2024-05-15T00:00:00.000Z"));
        QCOMPARE(q.updatedAt, std::nullopt); // sent as an empty text
        QCOMPARE(q.deliveryDate, QString(QLatin1String("")));
        QCOMPARE(q.customerName, QStringLiteral("Ferretería Ñaña SAC")); // no name: the customer text
        QCOMPARE(q.total, 118.0);
        QCOMPARE(q.saleOpportunityId, std::optional<qint64>(12));
        QCOMPARE(q.number, QStringLiteral("15"));
        QCOMPARE(q.changed, true);
        QCOMPARE(q.hasClient, true);
        // Something that comes from the back office counts as synced from the moment it is read.
        QCOMPARE(q.syncStatus, QStringLiteral("SYNCED"));
        // A list under a text member is held (and stored) as its JSON text.
        POS_COMPARE_MAPS(Json::decode(q.legends->toUtf8()).toList().first().toMap(),
                         (QVariantMap{{QStringLiteral("code"), QStringLiteral("1000")},
                                      {QStringLiteral("value"), QStringLiteral("CIENTO DIECIOCHO")}}));
        QCOMPARE(q.charges.size(), 1);
        QVERIFY(q.discounts.isEmpty() && q.guides.isEmpty());

        QCOMPARE(q.items.size(), 1);
        const QuotationItem &line = q.items.first();
        QCOMPARE(line.id, std::optional<qint64>(901));
        // The children refer to their parent by the back office's 301, and the line's `itemId` is
        // the back office's 501. These need the same translation as the quotation's own ids before
        // they are stored.
        QCOMPARE(line.quotationId, 301);
        QCOMPARE(line.itemId, 501);
        QCOMPARE(line.quantity, 2.0);
        QCOMPARE(line.percentageIgv, 18.0);
        QCOMPARE(line.systemIscTypeId, QString(QLatin1String("")));
        QCOMPARE(line.additionalInformation, QString(QLatin1String("")));
        // The tax type stays a map inside a QVariant and is not converted to a type of its own.
        QCOMPARE(toVariantMap(line.affectationIgvType).value(QStringLiteral("id")), QVariant(QStringLiteral("10")));
        QCOMPARE(line.discounts.size(), 1);
        QVERIFY(line.charges.isEmpty());
        QVERIFY(line.snapshot().has_value());
        QCOMPARE(line.snapshot()->presentation->description, QStringLiteral("Bolsa"));

        QCOMPARE(q.payments.size(), 1);
        const QuotationPayment &p = q.payments.first();
        QCOMPARE(p.id, std::optional<qint64>(701));
        QCOMPARE(p.quotationId, 301);
        QCOMPARE(p.change, 2.0);
        QCOMPARE(p.payment, 60.0);
        QCOMPARE(p.cardBrandId, QString(QLatin1String("")));
        QCOMPARE(p.hasCard, false);
    }

    // What a client device sends the shop server, and what the server
    // answers, reads back to the same quotation: lines and payments keep
    // their local and back-office ids and their sync state, so the server
    // stores the right item and still pushes its back-office id.
    void localFormRoundTrips()
    {
        // The golden local form is both the source and, apart from null texts, the expected
        // result, so any key that the reader ignores or the writer drops breaks the comparison.
        const QVariantMap golden = quotationFixture("quotation_golden_local.json");
        const Quotation q = Quotation::fromMap(golden);
        POS_COMPARE_MAPS(q.toMapForApiLocal(), nullTextsAsEmpty(golden));
        // Writing the back office form from what was just read proves that the local form carries
        // everything that form needs, back office ids included.
        POS_COMPARE_MAPS(q.toMapForApi(), nullTextsAsEmpty(quotationFixture("quotation_golden_api.json")));

        QCOMPARE(q.items[0].id, std::optional<qint64>(21));
        QCOMPARE(q.items[0].remoteId, std::optional<qint64>(901));
        QCOMPARE(q.items[0].itemId, 10);
        QCOMPARE(q.items[0].remoteItemId, std::optional<qint64>(501));
        QCOMPARE(q.items[1].syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(q.payments[1].id, std::optional<qint64>(32));
        QCOMPARE(q.payments[1].syncStatus, QStringLiteral("PENDING_CREATE"));
    }

    // The reader accepts a map with no keys at all. Required numbers become 0, texts come back
    // empty, optional members stay without a value and lists are empty, so callers have to check
    // for a usable quotation themselves.
    void emptyMapGivesDefaults()
    {
        const Quotation q = Quotation::fromMap({});
        QVERIFY(!q.id && !q.remoteId && !q.sellerId && !q.customerRemoteId && !q.saleOpportunityId);
        QVERIFY(!q.dateOfDue && !q.updatedAt && !q.customerName && !q.customerNavigation);
        QCOMPARE(q.userId, 0);
        QCOMPARE(q.establishmentId, 0);
        QCOMPARE(q.customerId, 0);
        QCOMPARE(q.prefix, QString(QLatin1String("")));
        QCOMPARE(q.number, QString(QLatin1String("")));
        QCOMPARE(q.externalId, QString(QLatin1String("")));
        QCOMPARE(q.stateTypeDescription, QString(QLatin1String("")));
        // The issue date defaults to the clock in local time, whereas the creation stamp on the
        // next line is the same instant expressed in UTC.
        QCOMPARE(q.dateOfIssue, kQuotationNow);
        QCOMPARE(q.createdAt, kQuotationNow.toUtc()); // a stamp of this system
        QCOMPARE(q.total, 0.0);
        QVERIFY(!q.changed && !q.hasClient && !q.hasPayment);
        QVERIFY(q.items.isEmpty() && q.payments.isEmpty() && q.charges.isEmpty() && q.guides.isEmpty());
        QCOMPARE(q.syncStatus, QStringLiteral("SYNCED"));

        const QuotationItem l = QuotationItem::fromMap({});
        QVERIFY(!l.id && !l.remoteId && !l.remoteItemId && !l.warehouseId && isNullValue(l.item));
        QCOMPARE(l.quotationId, 0);
        QCOMPARE(l.itemId, 0);
        QCOMPARE(l.percentageIgv, 0.0);
        QCOMPARE(l.priceTypeId, QString(QLatin1String("")));
        QCOMPARE(l.syncStatus, QStringLiteral("SYNCED"));
    }

    // One key changed on a minimal map; the effect is read in the local form.
    void readerValues_data()
    {
        // Each row holds a source map, the key to look at and the value expected under it after
        // one read and one write.
        QTest::addColumn<QVariantMap>("source");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");

        // Adds one row to the table. The source map is given whole, so a case may set several keys
        // or none.
        auto row = [](const char *name, const QVariantMap &source, const char *key, const QVariant &expected) {
            QTest::newRow(name) << source << QString::fromLatin1(key) << expected;
        };
        auto one = [](const char *key, const QVariant &value) { return QVariantMap{{QLatin1String(key), value}}; };
        const QVariant null;
        // Kept as text because the local form writes dates as ISO text. It is the expected result
        // wherever an unreadable date falls back to the clock.
        const QString nowIso = kQuotationNow.toIsoString();

        // Doubles are cut toward zero, not rounded and not floored: 12.9 gives 12 and -3.7 gives
        // -3, where flooring would give -4.
        row("user_id double truncates", one("user_id", 12.9), "user_id", qlonglong(12));
        row("seller_id negative double", one("seller_id", -3.7), "seller_id", qlonglong(-3));
        // An unreadable text gives 0 in a required number, while the empty text in the optional
        // seller id below gives null. Blanks around the digits are accepted, so " 3 " gives 3.
        row("customer_id text abc", one("customer_id", "abc"), "customer_id", qlonglong(0));
        row("seller_id empty text", one("seller_id", ""), "seller_id", null);
        row("establishment_id text", one("establishment_id", " 3 "), "establishment_id", qlonglong(3));
        // A comma is not a decimal separator here, and the text is not read up to the comma
        // either: "12,50" gives 0.0, not 12.0 or 12.5.
        row("total decimal comma", one("total", "12,50"), "total", 0.0);
        row("total decimal point", one("total", "12.50"), "total", 12.5);
        row("total boolean", one("total", true), "total", 0.0);
        row("number as integer", one("number", 15), "number", QStringLiteral("15"));
        row("prefix missing", {}, "prefix", QString(QLatin1String("")));
        // Midnight UTC, unlike Person, whose reader takes a date alone as local midnight.
        row("date only is UTC midnight", one("date_of_issue", "2024-05-01"), "date_of_issue",
            QStringLiteral("2024-05-01T00:00:00.000Z"));
        // For the issue date a text in another layout, a blank in place of the "T" or a double all
        // lead to the current time. The read does not fail, so a wrong layout shows only as
        // today's date.
        row("day/month/year is not read", one("date_of_issue", "01/05/2024"), "date_of_issue", nowIso);
        row("blank between date and time", one("date_of_issue", "2024-05-01 10:20:30"), "date_of_issue", nowIso);
        row("date as double", one("date_of_issue", 12.5), "date_of_issue", nowIso);
        // 1714557600 seconds is 10:00 UTC on 1 May 2024. The expected 05:00 is local time, so
        // these epoch rows hold only when the tests run in a zone five hours behind UTC.
        row("epoch seconds", one("created_at", qlonglong(1714557600)), "created_at",
            QStringLiteral("2024-05-01T05:00:00.000"));
        // The same instant in milliseconds. An integer is therefore taken as seconds or as
        // milliseconds according to its size.
        row("epoch milliseconds", one("created_at", qlonglong(1714557600000)), "created_at",
            QStringLiteral("2024-05-01T05:00:00.000"));
        // The size rule does not apply to digits in a text: 1714557600 milliseconds is about 19.8
        // days after the epoch, which gives 20 January 1970 at 20:15:57.6 UTC, or 15:15:57.6
        // local.
        row("digits as text count milliseconds", one("created_at", "1714557600"), "created_at",
            QStringLiteral("1970-01-20T15:15:57.600"));
        // An empty due date means there is none, but a text that cannot be read becomes the
        // current time, as the next row shows.
        row("due date empty text", one("date_of_due", ""), "date_of_due", null);
        row("due date unreadable text", one("date_of_due", "mañana"), "date_of_due", nowIso);
        row("updated_at missing", {}, "updated_at", null);
        // The rules match Person for texts and integers, but this member is never without a value:
        // a double of 1.0 gives false here, where Person reads none.
        row("changed TRUE", one("changed", "TRUE"), "changed", true);
        row("changed text 1", one("changed", "1"), "changed", true);
        row("changed integer 1", one("changed", 1), "changed", true);
        row("changed yes", one("changed", "yes"), "changed", false);
        row("changed integer 2", one("changed", 2), "changed", false);
        row("changed double 1.0", one("changed", 1.0), "changed", false);
        // A number under "customer_name" is turned into text. If that key is missing the text of
        // "customer" is used instead, and if both are missing the name stays null.
        row("customer_name integer", one("customer_name", 15), "customer_name", QStringLiteral("15"));
        row("customer_name falls back to customer",
            QVariantMap{{QStringLiteral("customer"), QStringLiteral("Juan Pérez")}}, "customer_name",
            QStringLiteral("Juan Pérez"));
        row("customer_name kept beside customer",
            QVariantMap{{QStringLiteral("customer"), QStringLiteral("Juan")}, {QStringLiteral("customer_name"), QStringLiteral("JUAN P.")}},
            "customer_name", QStringLiteral("JUAN P."));
        row("no customer at all", {}, "customer_name", null);
        // Only a missing key gives "SYNCED". A text that is present but empty is kept as it is.
        row("sync_status empty stays empty", one("sync_status", ""), "sync_status", QString(QLatin1String("")));
        // A list under a text member is encoded to compact JSON, the form in which the member is
        // held and stored.
        row("legends list kept as text", one("legends", QVariantList{QVariantMap{{QStringLiteral("code"), QStringLiteral("1000")}}}),
            "legends", QStringLiteral("[{\"code\":\"1000\"}]"));
    }

    void readerValues()
    {
        QFETCH(QVariantMap, source);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        const QVariantMap local = Quotation::fromMap(source).toMapForApiLocal();
        // Several rows expect null, and value() would return a null for a missing key as well, so
        // the key's presence is checked first.
        QVERIFY2(local.contains(key), qPrintable(key));
        // diff() returns an empty text when both sides agree; otherwise the text describes the
        // difference and serves as the failure message.
        const QString d = TestSupport::diff(expected, local.value(key), key);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // While readerValues_data() lists bad values that are replaced by defaults, these are the ones
    // that stop the read: a wrong type for a list, a nested object or a sync state, at the top
    // level or inside a child.
    void readerFailures_data()
    {
        QTest::addColumn<QVariantMap>("source");
        auto one = [](const char *key, const QVariant &value) { return QVariantMap{{QLatin1String(key), value}}; };
        // Given as a map, a snapshot that cannot be read makes the whole quotation fail. This
        // differs from a text that cannot be decoded, which undecodableSnapshotText() shows is
        // kept.
        const QVariantMap badPresentation{
            {QStringLiteral("presentation"), QVariantMap{{QStringLiteral("price1"), 10.5}}}};

        QTest::newRow("items not a list") << one("items", "x");
        QTest::newRow("items element not a map") << one("items", QVariantList{5});
        // An empty map is not accepted as an empty list.
        QTest::newRow("payments a map") << one("payments", QVariantMap{});
        // The text "[]" is not decoded for a list member, even though text members such as the
        // legends do hold JSON text.
        QTest::newRow("charges a text") << one("charges", "[]");
        QTest::newRow("guides an integer") << one("guides", 3);
        QTest::newRow("customer_navigation a text") << one("customer_navigation", "Ana");
        QTest::newRow("sync_status an integer") << one("sync_status", 5);
        // With no "customer_name" the reader falls back to "customer", which has to be a text. The
        // integer 20 throws here, although an integer directly under "customer_name" is converted.
        QTest::newRow("customer not text, no name") << one("customer", 20);
        QTest::newRow("line sync_status not text")
            << one("items", QVariantList{QVariantMap{{QStringLiteral("sync_status"), 1}}});
        QTest::newRow("line attributes a text")
            << one("items", QVariantList{QVariantMap{{QStringLiteral("attributes"), "[]"}}});
        QTest::newRow("line snapshot map unreadable")
            << one("items", QVariantList{QVariantMap{{QStringLiteral("item"), badPresentation}}});
        QTest::newRow("payment sync_status boolean")
            << one("payments", QVariantList{QVariantMap{{QStringLiteral("sync_status"), true}}});
    }

    void readerFailures()
    {
        QFETCH(QVariantMap, source);
        QVERIFY_THROWS_EXCEPTION(FormatException, Quotation::fromMap(source));
    }

    // The lists may hold finished QuotationItem and QuotationPayment objects wrapped in a QVariant
    // instead of maps. They have to come through unchanged, which the widest form, the local one,
    // is used to check.
    void childrenAlreadyReadAreKept()
    {
        const QuotationItem line = fullLine();
        const QuotationPayment payment = payments().first();
        const Quotation q = Quotation::fromMap({{QStringLiteral("items"), QVariantList{QVariant::fromValue(line)}},
                                                {QStringLiteral("payments"), QVariantList{QVariant::fromValue(payment)}}});
        POS_COMPARE_MAPS(q.items.first().toMapForApiLocal(), line.toMapForApiLocal());
        POS_COMPARE_MAPS(q.payments.first().toMapForApiLocal(), payment.toMapForApiLocal());
    }

    // ---- the line's item snapshot -------------------------------------------

    void snapshotTextIsDecodedAndReencoded()
    {
        // The stored text is made by putting one member in front and dropping the encoder's
        // opening brace with mid(1), so that the snapshot's own members follow inside the same
        // object.
        const QVariantMap snapshot = quotationFixture("quotation_snapshot.json");
        // Blanks and a different key order: the row gets the snapshot's own encoding back.
        const QString stored = QStringLiteral("{ \"unit_price\": 28.5, ") + Json::encodeToString(snapshot).mid(1);
        const QuotationItem l = QuotationItem::fromMap({{QStringLiteral("item"), stored}});
        QVERIFY(l.snapshot().has_value());

        const QVariant rowItem = l.toMapForDb().value(QStringLiteral("item"));
        QVERIFY(isTextValue(rowItem));
        // The row must not echo the stored text: the snapshot is decoded when read and encoded
        // anew when written. Code that compares the text in the store with the text written back
        // will therefore see differences.
        QVERIFY(rowItem.toString() != stored);
        POS_COMPARE_MAPS(Json::decode(rowItem.toString().toUtf8()).toMap(), snapshot);
        // Only the row holds the snapshot as text. Both JSON forms nest it as an object.
        POS_COMPARE_MAPS(l.toMapForApi().value(QStringLiteral("item")).toMap(), snapshot);
        POS_COMPARE_MAPS(l.toMapForApiLocal().value(QStringLiteral("item")).toMap(), snapshot);
    }

    // JSON values that are not objects are possible in this column too. The row stores their JSON
    // text, so 5 becomes "5", the JSON forms send the value itself, and null stays null in both.
    void rawSnapshots_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("row");
        QTest::addColumn<QVariant>("api");
        QTest::newRow("null") << QVariant() << QVariant() << QVariant();
        QTest::newRow("integer") << QVariant(qlonglong(5)) << QVariant(QStringLiteral("5")) << QVariant(qlonglong(5));
        QTest::newRow("boolean") << QVariant(true) << QVariant(QStringLiteral("true")) << QVariant(true);
    }

    void rawSnapshots()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, row);
        QFETCH(QVariant, api);
        const QuotationItem l = QuotationItem::fromMap({{QStringLiteral("item"), stored}});
        // Such a value is kept in the line, but snapshot() has to report that no item can be taken
        // from it.
        QVERIFY(!l.snapshot());
        QCOMPARE(TestSupport::diff(row, l.toMapForDb().value(QStringLiteral("item"))), QString());
        QCOMPARE(TestSupport::diff(api, l.toMapForApi().value(QStringLiteral("item"))), QString());
    }

    // A stored text that is not a snapshot is kept as it is and written back
    // to the row; the back office cannot be sent it, the shop server can.
    void undecodableSnapshotText()
    {
        // The read itself succeeds, so a damaged snapshot does not make the line unreadable. The
        // failure comes only when the line is written for the back office.
        QuotationItem l = QuotationItem::fromMap({{QStringLiteral("item"), QStringLiteral("abc")}});
        QCOMPARE(l.item, QVariant(QStringLiteral("abc")));
        QCOMPARE(l.toMapForDb().value(QStringLiteral("item")), QVariant(QStringLiteral("abc")));
        QVERIFY_THROWS_EXCEPTION(FormatException, l.toMapForApi());

        Quotation q = fullQuotation();
        q.items.append(l);
        // One such line is enough to stop the whole quotation from being written for the back
        // office.
        QVERIFY_THROWS_EXCEPTION(FormatException, q.toMapForApi());
        // The line was appended, so it is the last entry; the shop server receives the text
        // exactly as it was stored.
        const QVariantList local = q.toMapForApiLocal().value(QStringLiteral("items")).toList();
        QCOMPARE(local.last().toMap().value(QStringLiteral("item")), QVariant(QStringLiteral("abc")));
    }

    // Here too the local item id, 10, must not leak: without `remoteItemId` the key is sent as a
    // null. The quotation id is treated differently and goes out as the 7 that the line holds.
    void lineSendsOnlyTheBackOfficeItemId()
    {
        QuotationItem l = fullLine();
        l.remoteItemId.reset();
        l.remoteId.reset();
        const QVariantMap api = l.toMapForApi();
        // The count includes "item_id", which stays in the form even when it is null, and leaves
        // out "id".
        QCOMPARE(api.size(), 29);
        QVERIFY(api.contains(QStringLiteral("item_id")) && isNullValue(api.value(QStringLiteral("item_id"))));
        QCOMPARE(api.value(QStringLiteral("quotation_id")), QVariant(qlonglong(7)));
        QVERIFY(!api.contains(QStringLiteral("id")));
    }

    // ---- payments -------------------------------------------------------------

    void paymentReader_data()
    {
        // The second column lists only the keys a case cares about, so a row can show one
        // conversion without repeating the rest of the defaults.
        QTest::addColumn<QVariantMap>("source");
        QTest::addColumn<QVariantMap>("row"); // expected keys of the row, others not checked
        auto one = [](const char *key, const QVariant &value) { return QVariantMap{{QLatin1String(key), value}}; };

        // In the database row "has_card" is the integer 0 or 1, whereas the JSON form checked in
        // paymentHasCardIsABooleanInJson() uses a real boolean.
        QTest::newRow("empty map") << QVariantMap{}
            << QVariantMap{{QStringLiteral("remote_id"), QVariant()}, {QStringLiteral("quotation_id"), qlonglong(0)},
                           {QStringLiteral("date_of_payment"), QString(QLatin1String(""))},
                           {QStringLiteral("payment_method_type_id"), QString(QLatin1String(""))},
                           {QStringLiteral("has_card"), 0},
                           {QStringLiteral("card_brand_id"), QString(QLatin1String(""))},
                           {QStringLiteral("reference"), QString(QLatin1String(""))},
                           {QStringLiteral("change"), 0.0}, {QStringLiteral("payment"), 0.0},
                           {QStringLiteral("glosa"), QString(QLatin1String(""))},
                           {QStringLiteral("sync_status"), QStringLiteral("SYNCED")}};
        QTest::newRow("has_card text 1") << one("has_card", "1") << QVariantMap{{QStringLiteral("has_card"), 1}};
        // The payment date is never interpreted: an integer becomes its digits as text, and a
        // date-time with an offset is kept character for character.
        QTest::newRow("date as eight digits") << one("date_of_payment", qlonglong(20240501))
            << QVariantMap{{QStringLiteral("date_of_payment"), QStringLiteral("20240501")}};
        QTest::newRow("date-time text kept") << one("date_of_payment", "2024-05-01T10:25:00-05:00")
            << QVariantMap{{QStringLiteral("date_of_payment"), QStringLiteral("2024-05-01T10:25:00-05:00")}};
        QTest::newRow("payment with decimal comma") << one("payment", "10,5")
            << QVariantMap{{QStringLiteral("payment"), 0.0}};
        // Cut toward zero like the ids of the quotation, so 7.9 gives 7.
        QTest::newRow("quotation_id double") << one("quotation_id", 7.9)
            << QVariantMap{{QStringLiteral("quotation_id"), qlonglong(7)}};
    }

    void paymentReader()
    {
        QFETCH(QVariantMap, source);
        QFETCH(QVariantMap, row);
        const QVariantMap actual = QuotationPayment::fromMap(source).toMapForDb();
        // None of the sources has an id, and the row form leaves the key out when there is none.
        QVERIFY(!actual.contains(QStringLiteral("id")));
        // Only the expected keys are visited, so further keys in the actual row do not fail the
        // test.
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
            const QString d = TestSupport::diff(it.value(), actual.value(it.key()), it.key());
            QVERIFY2(d.isEmpty(), qPrintable(d));
        }
    }

    // Starts from the text "1" to cover both steps: the reader turns it into a boolean, and the
    // writer must not turn that into the integer the row uses.
    void paymentHasCardIsABooleanInJson()
    {
        const QuotationPayment p = QuotationPayment::fromMap({{QStringLiteral("has_card"), QStringLiteral("1")}});
        QCOMPARE(p.toMapForApi().value(QStringLiteral("has_card")), QVariant(true));
        QCOMPARE(p.toMapForApi().size(), 8);
    }

    // ---- copies ---------------------------------------------------------------

    void copiesNeverClear()
    {
        // An empty set of changes has to give an equal quotation, compared through the local form.
        // The call must leave the original as it was, since `q` is const and serves as the
        // reference below.
        const Quotation q = fullQuotation();
        POS_COMPARE_MAPS(q.copyWith({}).toMapForApiLocal(), q.toMapForApiLocal());

        // In the argument, nullopt means "keep the present value". Passing it for `remoteId`
        // therefore leaves 301 in place, and a copy cannot be used to clear a member; reset() on
        // the object does that. The designated initializers must follow the declaration order of
        // the struct.
        const Quotation moved = q.copyWith({.id = 40, .remoteId = std::nullopt, .customerRemoteId = 99,
                                            .syncStatus = QStringLiteral("PENDING_CREATE")});
        QCOMPARE(moved.id, std::optional<qint64>(40));
        QCOMPARE(moved.remoteId, std::optional<qint64>(301));
        QCOMPARE(moved.customerRemoteId, std::optional<qint64>(99));
        QCOMPARE(moved.syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(moved.updatedAt, q.updatedAt); // no stamp of its own
        QCOMPARE(moved.items.size(), 2);

        // The sync state is not derived from the change: altering the total leaves
        // "PENDING_UPDATE" as it was, so a caller that needs another state has to pass it.
        const Quotation sameState = q.copyWith({.total = 1.0});
        QCOMPARE(sameState.syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(sameState.changed, true); // not among the copy's values: always kept

        // The line and the payment follow the same rule as the quotation: what is given replaces
        // the old value and everything else, the parent's id included, stays.
        const QuotationItem line = fullLine().copyWith({.remoteItemId = 77});
        QCOMPARE(line.remoteItemId, std::optional<qint64>(77));
        QCOMPARE(line.quotationId, 7);
        // Both sides are decoded so that the snapshots are compared as objects and not as texts.
        POS_COMPARE_MAPS(withDecodedItem(fullLine().copyWith({}).toMapForDb()), withDecodedItem(fullLine().toMapForDb()));

        // `id` is passed as nullopt and stays 31 while the payment moves to quotation 50. A caller
        // that wants a new record has to clear the ids separately.
        const QuotationPayment payment = payments().first().copyWith({.id = std::nullopt, .quotationId = 50});
        QCOMPARE(payment.id, std::optional<qint64>(31));
        QCOMPARE(payment.remoteId, std::optional<qint64>(701));
        QCOMPARE(payment.quotationId, 50);
    }
};

// Runs with a QCoreApplication and no GUI. The moc output is included last because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestQuotation)
#include "test_quotation.moc"
