/*
 * Checks that sales documents, with their lines, payments and embedded item snapshots, survive
 * being read from and written to three forms: the database row, the back-office object and the
 * local server's object. JSON fixtures are completed by withSnapshot, read with Document::fromMap,
 * and the output of the three writers is compared with golden maps. Table tests feed one odd value
 * at a time and look up the resulting field by name through documentField or snapshotField. The
 * tests share a fixed clock, set before the first and reset after the last, because some readers
 * answer with the current time.
 */
#include "models/document.h"

#include "core/date_time.h"
#include "core/json_codec.h"
#include "map_compare.h"
#include "models/value_readers.h"

#include <QTest>

namespace {

QVariantMap documentFixture(const char *name)
{
    // A fixture whose root is not an object turns into an empty map, so a wrong file shows up
    // later as missing keys in the comparison.
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QString::fromLatin1(name)).toMap();
}

QVariantMap snapshotSource()
{
    return documentFixture("document_source_snapshot.json");
}

// The snapshot's JSON text, as the lines' table and the local server carry it.
QString snapshotText()
{
    // Encoded afresh from the fixture, so the text has the key order and number format of the Json
    // codec and not those of the file.
    return Json::encodeToString(snapshotSource());
}

// Puts the snapshot source under the first line's "item": as JSON text (row
// and local-server forms) or nested (back-office form).
QVariantMap withSnapshot(QVariantMap document, bool asText)
{
    // toList() and toMap() return copies, so the changed line has to be put back into the list and
    // the list back into the document. The fixture must hold at least one line, because lines[0]
    // is assigned below.
    QVariantList lines = document.value(QStringLiteral("document_items")).toList();
    QVariantMap first = lines.value(0).toMap();
    first.insert(QStringLiteral("item"), asText ? QVariant(snapshotText()) : QVariant(snapshotSource()));
    lines[0] = first;
    document.insert(QStringLiteral("document_items"), lines);
    return document;
}

// A line map whose "item" is JSON text, with that text decoded so that the
// line compares as data. A non-text "item" is replaced by a marker that no
// golden map holds.
QVariantMap decodeItemText(QVariantMap line)
{
    const QVariant item = line.value(QStringLiteral("item"));
    // Decoding makes the comparison independent of how the text is laid out. The codec reads UTF-8
    // bytes, hence the conversion; accented text in the snapshot must come through it unchanged.
    if (item.typeId() == QMetaType::QString)
        line.insert(QStringLiteral("item"), Json::decode(item.toString().toUtf8()));
    else
        line.insert(QStringLiteral("item"), QStringLiteral("<item is not JSON text>"));
    return line;
}

QVariantMap withItem(QVariantMap golden, const QVariant &item)
{
    // Adds the item to a golden line, replacing one already there. The same golden snapshot can
    // thus serve the row, back-office and local-server lines.
    golden.insert(QStringLiteral("item"), item);
    return golden;
}

DateTime documentFixedNow()
{
    // A fixed moment in 2030, far from the 2023 and 2024 dates used elsewhere in these tests, so a
    // field that was filled with "now" is easy to recognise.
    return *DateTime::local(2030, 1, 2, 3, 4, 5);
}

// Looks up a field by its name so that one table can test fields of different types. An unset
// optional becomes an invalid variant, which is how the tables write "no value".
QVariant documentField(const Document &d, const QString &field)
{
    if (field == QLatin1String("paymentConditionId"))
        return d.paymentConditionId;
    if (field == QLatin1String("syncStatus"))
        return d.syncStatus;
    if (field == QLatin1String("operationTypeId"))
        return d.operationTypeId;
    if (field == QLatin1String("soapShippingResponse"))
        return d.soapShippingResponse;
    if (field == QLatin1String("exchangeRateSale"))
        return d.exchangeRateSale ? QVariant(*d.exchangeRateSale) : QVariant();
    if (field == QLatin1String("successQueryStatus"))
        return d.successQueryStatus ? QVariant(*d.successQueryStatus) : QVariant();
    if (field == QLatin1String("hasXml"))
        return d.hasXml;
    if (field == QLatin1String("number"))
        return d.number;
    if (field == QLatin1String("seriesId"))
        return d.seriesId ? QVariant(*d.seriesId) : QVariant();
    if (field == QLatin1String("customerRemoteId"))
        return d.customerRemoteId ? QVariant(*d.customerRemoteId) : QVariant();
    if (field == QLatin1String("updatedAt"))
        return d.updatedAt ? QVariant(d.updatedAt->toIsoString()) : QVariant();
    if (field == QLatin1String("dateOfIssue"))
        return d.dateOfIssue.toIsoString();
    // A name not listed above is a mistake in the test table, so the run is aborted. qFatal does
    // not return, which is why no value follows it.
    qFatal("unknown field %s", qPrintable(field));
}

QVariant snapshotField(const Item2 &s, const QString &field)
{
    // Turns any optional into a variant, invalid when unset. The fields returned without it, such
    // as id and hasIgv, are plain values and cannot be unset.
    auto opt = [](const auto &v) { return v ? QVariant::fromValue(*v) : QVariant(); };
    if (field == QLatin1String("productionAreaId"))
        return opt(s.productionAreaId);
    if (field == QLatin1String("categoryId"))
        return opt(s.categoryId);
    if (field == QLatin1String("remoteId"))
        return opt(s.remoteId);
    if (field == QLatin1String("calculateQuantity"))
        return s.calculateQuantity;
    if (field == QLatin1String("hasIgv"))
        return s.hasIgv;
    if (field == QLatin1String("stock"))
        return opt(s.stock);
    if (field == QLatin1String("description"))
        return opt(s.description);
    if (field == QLatin1String("id"))
        return s.id;
    qFatal("unknown field %s", qPrintable(field));
}

} // namespace

// Qt Test runs the slots in the order declared here. initTestCase comes before the first test and
// cleanupTestCase after the last, and the bodies of the tests follow the class.
class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    // Without a fixed clock, the rows that expect the current time, such as an empty updated_at,
    // would depend on when the test runs.
    void initTestCase() { DateTime::setClock(documentFixedNow); }
    void cleanupTestCase() { DateTime::resetClock(); }

    // ---- sales document ----------------------------------------------------
    void writersMatchGoldens();
    void readsDatabaseRow();
    void readsBackOfficeObject();
    void readsLocalObjectWithCustomerAndReadRecords();
    void scalarReaders_data();
    void scalarReaders();
    void newDocumentWritesCreatorDefaults();
    void shapeErrors_data();
    void shapeErrors();

    // ---- lines and the item snapshot -----------------------------------------
    void lineSnapshotForms_data();
    void lineSnapshotForms();
    void lineReadersAndIds();
    void snapshotReaders_data();
    void snapshotReaders();
    void snapshotFailures_data();
    void snapshotFailures();
    void snapshotJsonTextRoundTrip();

    // ---- payments --------------------------------------------------------------
    void paymentFlags_data();
    void paymentFlags();
    void paymentReaders();
    void paymentStrictFailures_data();
    void paymentStrictFailures();
    void paymentNeverSent();
};

void TestDocument::writersMatchGoldens()
{
    // The source is in the local server's form, with the snapshot as JSON text. One record read
    // from it must produce all three golden outputs.
    const Document doc = Document::fromMap(withSnapshot(documentFixture("document_source_local.json"), true));
    const QVariantMap children = documentFixture("document_golden_children.json");
    const QVariantMap snapshot = documentFixture("document_golden_snapshot.json");

    POS_COMPARE_MAPS(doc.toMapForDb(), documentFixture("document_golden_db.json"));

    QVariantMap api = doc.toMapForApi();
    // take() removes the children from the map, so it must come before the comparison: the golden
    // header holds no lines or payments, and these are compared on their own afterwards.
    const QVariantList apiLines = api.take(QStringLiteral("document_items")).toList();
    const QVariantList apiPayments = api.take(QStringLiteral("document_payments")).toList();
    POS_COMPARE_MAPS(api, documentFixture("document_golden_api.json"));
    // The count is checked before the first element is used. A failed QCOMPARE leaves the test
    // function, so an empty list never reaches the index below.
    QCOMPARE(apiLines.size(), 1);
    // The back office receives the snapshot nested as an object.
    POS_COMPARE_MAPS(apiLines[0], withItem(children.value(QStringLiteral("line_api")).toMap(), snapshot));
    QCOMPARE(apiPayments.size(), 1);
    POS_COMPARE_MAPS(apiPayments[0], children.value(QStringLiteral("payment_api")));

    QVariantMap local = doc.toMapForApiLocal();
    // Same split as for the back-office form: children are taken out first, then the header is
    // compared alone.
    const QVariantList localLines = local.take(QStringLiteral("document_items")).toList();
    const QVariantList localPayments = local.take(QStringLiteral("document_payments")).toList();
    POS_COMPARE_MAPS(local, documentFixture("document_golden_api_local.json"));
    QCOMPARE(localLines.size(), 1);
    // The local server keeps the snapshot as JSON text.
    POS_COMPARE_MAPS(decodeItemText(localLines[0].toMap()),
                     withItem(children.value(QStringLiteral("line_api_local")).toMap(), snapshot));
    QCOMPARE(localPayments.size(), 1);
    POS_COMPARE_MAPS(localPayments[0], children.value(QStringLiteral("payment_api_local")));

    POS_COMPARE_MAPS(decodeItemText(doc.documentItems[0].toMapForDb()),
                     withItem(children.value(QStringLiteral("line_db")).toMap(), snapshot));
    // A payment has no embedded JSON text, so its row is compared directly, with no decoding step.
    POS_COMPARE_MAPS(doc.documentPayments[0].toMapForDb(), children.value(QStringLiteral("payment_db")));
}

void TestDocument::readsDatabaseRow()
{
    // The row form carries the snapshot as text. It goes into the first line; the second line
    // keeps the fixture's own item, which is used below for the unreadable case.
    const Document doc = Document::fromMap(withSnapshot(documentFixture("document_source_row.json"), true));

    QCOMPARE(doc.id, std::optional<qint64>(9));
    QCOMPARE(doc.remoteId, std::nullopt);
    // Keys the table has no column for.
    QCOMPARE(doc.seriesId, std::optional<qint64>(0));
    QCOMPARE(doc.stateTypeDescription, QString());
    QCOMPARE(doc.documentTypeDescription, QString());
    // An optional field may still read as a value when its key is absent: the exchange rate gives
    // 0.0 and the external id empty text, while the query status below stays unset.
    QCOMPARE(doc.exchangeRateSale, std::optional<double>(0.0));
    QCOMPARE(doc.externalId, std::optional<QString>(QString()));
    QVERIFY(!doc.hasXml);
    QVERIFY(doc.hasPdf);
    QCOMPARE(doc.successQueryStatus, std::nullopt);
    QCOMPARE(doc.totalExonerated, 25.5);
    QCOMPARE(doc.dateOfIssue, *DateTime::local(2024, 5, 2, 9, 15));
    // The kind of time is checked apart from the moment, since a date without a zone must stay
    // local and not turn into UTC.
    QVERIFY(!doc.dateOfIssue.isUtc());
    // Both sides are optionals here, so an unset updatedAt fails the comparison and is not
    // dereferenced.
    QCOMPARE(doc.updatedAt, DateTime::local(2024, 5, 2, 9, 20));

    // Must come before the arrow on the next line, which needs a value to be present.
    QVERIFY(doc.customerNavigation.has_value());
    QCOMPARE(doc.customerNavigation->number, QStringLiteral("99999999"));

    QCOMPARE(doc.documentItems.size(), 2);
    // snapshot() gives the item as a typed record when the line's text could be read as one, and
    // nothing otherwise.
    const std::optional<Item2> snapshot = doc.documentItems[0].snapshot();
    QVERIFY(snapshot.has_value());
    QCOMPARE(snapshot->description, std::optional<QString>(QStringLiteral("Café molido ñandú 500 g")));
    QVERIFY(snapshot->presentation.has_value());
    QCOMPARE(snapshot->presentation->quantityUnit, QStringLiteral("1"));
    QCOMPARE(snapshot->itemUnitTypes.size(), 1);
    QCOMPARE(snapshot->warehouses.size(), 1);
    QCOMPARE(doc.documentItems[0].documentId, std::optional<qint64>(9));
    // Empty text and no text are different states. The first line keeps its empty attributes, and
    // the second stays unset.
    QCOMPARE(doc.documentItems[0].attributes, std::optional<QString>(QString()));
    QCOMPARE(doc.documentItems[1].attributes, std::nullopt);

    // A stored text that is not a snapshot survives the read and the write
    // back to the row, but cannot be sent to the back office.
    const DocumentItem raw = doc.documentItems[1];
    QVERIFY(!raw.snapshot().has_value());
    QCOMPARE(raw.item, QVariant(QStringLiteral("abc")));
    // A line keeps an empty sync status, whereas the document's own reader turns an empty one into
    // SYNCED.
    QCOMPARE(raw.syncStatus, QString());
    QCOMPARE(raw.toMapForDb().value(QStringLiteral("item")), QVariant(QStringLiteral("abc")));
    // One unreadable line is enough to stop the whole document from being written for the back
    // office, even though the first line has a good snapshot.
    QVERIFY_THROWS_EXCEPTION(FormatException, doc.toMapForApi());

    QCOMPARE(doc.documentPayments.size(), 1);
    const DocumentPayment &payment = doc.documentPayments[0];
    // Row flags arrive as numbers or booleans for payments; paymentFlags lists exactly which
    // values count as true.
    QVERIFY(payment.status);
    QVERIFY(!payment.hasCard);
    QCOMPARE(payment.evidence, std::nullopt);
    QCOMPARE(payment.dateOfPayment, *DateTime::local(2024, 5, 2));
}

void TestDocument::readsBackOfficeObject()
{
    // Here the snapshot is nested as an object and not given as text, which is the back office's
    // form.
    const Document doc = Document::fromMap(withSnapshot(documentFixture("document_source_backoffice.json"), false));

    // The reader never swaps ids: the back office's "id" lands in `id`.
    QCOMPARE(doc.id, std::optional<qint64>(501));
    QCOMPARE(doc.remoteId, std::nullopt);
    QCOMPARE(doc.customerId, 900);
    // The same rule holds for the customer: the back office's 900 is read into customerId, and
    // customerRemoteId is left unset.
    QCOMPARE(doc.customerRemoteId, std::nullopt);
    QCOMPARE(doc.stateTypeDescription, QStringLiteral("Aceptado"));
    QCOMPARE(doc.documentTypeDescription, QStringLiteral("FACTURA ELECTRÓNICA"));
    QCOMPARE(doc.seriesId, std::optional<qint64>(44));
    QCOMPARE(doc.number, 0); // a double is not a whole number for this reader
    // The document holds its payment method as a number, while a DocumentPayment holds its own as
    // text, such as "04".
    QCOMPARE(doc.paymentMethodTypeId, 10);
    QCOMPARE(doc.total, 118.0);
    QCOMPARE(doc.successQueryStatus, std::optional<bool>(true));
    QVERIFY(doc.hasCdr && doc.sunatShippingStatus);
    QCOMPARE(doc.paymentConditionId, QStringLiteral("02"));
    // Reading does not use the defaults of a document built in code, which are "101" here and "0"
    // for the shipping response. An absent value gives empty text.
    QCOMPARE(doc.operationTypeId, QString());
    QCOMPARE(doc.soapShippingResponse, QString());
    // The document's dates are expected in UTC here, in contrast to the local dates of the
    // database row.
    QCOMPARE(doc.dateOfIssue, *DateTime::utcFields(2024, 5, 1));
    QCOMPARE(doc.createdAt, *DateTime::utcFields(2024, 5, 1, 15, 20, 30));
    QVERIFY(doc.createdAt.isUtc());
    QCOMPARE(doc.updatedAt, std::optional<DateTime>(documentFixedNow())); // the empty text reads as now
    QCOMPARE(doc.customerNavigation, std::nullopt);

    QCOMPARE(doc.documentItems.size(), 1);
    const DocumentItem &line = doc.documentItems[0];
    QVERIFY(line.snapshot().has_value());
    QCOMPARE(line.itemId, 315);
    // The line's item id 315 also stays where it was read, with no back-office id filled in from
    // it.
    QCOMPARE(line.remoteItemId, std::nullopt);
    QCOMPARE(line.syncStatus, QStringLiteral("SYNCED"));
    QCOMPARE(line.nameProductPdf, std::optional<QString>(QStringLiteral("Café molido")));

    QCOMPARE(doc.documentPayments.size(), 1);
    const DocumentPayment &payment = doc.documentPayments[0];
    QVERIFY(payment.hasCard && payment.status);
    QCOMPARE(payment.cardBrandId, std::optional<qint64>(3));
    QCOMPARE(payment.reference, std::optional<QString>(QStringLiteral("VISA-0042")));
    QCOMPARE(payment.dateOfPayment, *DateTime::utcFields(2024, 5, 1, 15, 20, 30));
    QCOMPARE(payment.syncStatus, QStringLiteral("SYNCED"));
}

void TestDocument::readsLocalObjectWithCustomerAndReadRecords()
{
    QVariantMap source = withSnapshot(documentFixture("document_source_local.json"), true);
    // The customer comes from the row fixture and is placed in the local source, so the values
    // expected below, "Cliente Varios" and "99999999", are those of that other file.
    const QVariantMap customer = documentFixture("document_source_row.json").value(QStringLiteral("customer_navigation")).toMap();
    source.insert(QStringLiteral("customer_navigation"), customer);

    const Document doc = Document::fromMap(source);
    QVERIFY(doc.customerNavigation.has_value());
    QCOMPARE(doc.customerNavigation->name, QStringLiteral("Cliente Varios"));
    const QVariant nested = doc.toMapForApiLocal().value(QStringLiteral("customer_navigation"));
    QVERIFY(isMapValue(nested));
    QCOMPARE(nested.toMap().value(QStringLiteral("number")), QVariant(QStringLiteral("99999999")));
    QCOMPARE(nested.toMap().value(QStringLiteral("id")), QVariant(qlonglong(1)));
    // The customer record goes to the local server but is left out of what the back office
    // receives.
    QVERIFY(!doc.toMapForApi().contains(QStringLiteral("customer_navigation")));

    // A store hands children over as records already read, mixed with maps.
    QVariantMap mixed = source;
    // The second line is made by the line's own local-server writer, so reading it again also
    // tests that this form can be read back.
    const QVariantMap secondLine = doc.documentItems[0].toMapForApiLocal();
    // The list deliberately mixes a DocumentItem held in a variant with a plain map. The reader
    // has to tell the two apart element by element.
    mixed.insert(QStringLiteral("document_items"),
                 QVariantList{QVariant::fromValue(doc.documentItems[0]), secondLine});
    mixed.insert(QStringLiteral("document_payments"), QVariantList{QVariant::fromValue(doc.documentPayments[0])});
    const Document again = Document::fromMap(mixed);
    QCOMPARE(again.documentItems.size(), 2);
    QCOMPARE(again.documentItems[0].syncStatus, QStringLiteral("PENDING_CREATE")); // taken unchanged
    QCOMPARE(again.documentItems[1].syncStatus, QStringLiteral("SYNCED")); // the local form has no state
    QVERIFY(again.documentItems[1].snapshot().has_value());
    QCOMPARE(again.documentPayments.size(), 1);
    // The payment was handed over as a record, so its back-office id 701 must come through as it
    // was.
    QCOMPARE(again.documentPayments[0].remoteId, std::optional<qint64>(701));
}

void TestDocument::scalarReaders_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // an invalid value leaves the key out
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // An invalid variant, which scalarReaders takes as the sign to leave the key out. An expected
    // QVariant() means that the field is unset.
    const QVariant missing;
    QTest::newRow("payment condition missing") << "payment_condition_id" << missing << "paymentConditionId" << QVariant("01");
    // For this field empty text counts as missing and gives "01". A single blank, in the next row,
    // is not empty and is therefore kept.
    QTest::newRow("payment condition empty") << "payment_condition_id" << QVariant("") << "paymentConditionId" << QVariant("01");
    QTest::newRow("payment condition blank kept") << "payment_condition_id" << QVariant(" ") << "paymentConditionId" << QVariant(" ");
    QTest::newRow("sync status missing") << "sync_status" << missing << "syncStatus" << QVariant("SYNCED");
    // Empty text falls back to SYNCED here, unlike in a line or a payment, where lineReadersAndIds
    // and paymentReaders see it kept.
    QTest::newRow("sync status empty") << "sync_status" << QVariant("") << "syncStatus" << QVariant("SYNCED");
    QTest::newRow("operation type missing") << "operation_type_id" << missing << "operationTypeId" << QVariant("");
    QTest::newRow("soap response missing") << "soap_shipping_response" << missing << "soapShippingResponse" << QVariant("");
    QTest::newRow("exchange rate missing") << "exchange_rate_sale" << missing << "exchangeRateSale" << QVariant(0.0);
    QTest::newRow("query status missing") << "success_query_status" << missing << "successQueryStatus" << QVariant();
    // The query status has three states: an absent key leaves it unset, but any of the texts tried
    // here is an answer, so "0" and "" both give false.
    QTest::newRow("query status text 0") << "success_query_status" << QVariant("0") << "successQueryStatus" << QVariant(false);
    QTest::newRow("query status 1") << "success_query_status" << QVariant(1) << "successQueryStatus" << QVariant(true);
    QTest::newRow("query status empty text") << "success_query_status" << QVariant("") << "successQueryStatus" << QVariant(false);
    // The document's flags accept the text "1" and "true" in any case tried here, unlike the flags
    // of payments and snapshots. A number other than 1, such as 2, is false.
    QTest::newRow("has_xml text 1") << "has_xml" << QVariant("1") << "hasXml" << QVariant(true);
    QTest::newRow("has_xml text TRUE") << "has_xml" << QVariant("TRUE") << "hasXml" << QVariant(true);
    QTest::newRow("has_xml 1") << "has_xml" << QVariant(1) << "hasXml" << QVariant(true);
    QTest::newRow("has_xml 2") << "has_xml" << QVariant(2) << "hasXml" << QVariant(false);
    QTest::newRow("has_xml yes") << "has_xml" << QVariant("yes") << "hasXml" << QVariant(false);
    // Leading zeros are ignored and the text is read as decimal, so "00012" gives 12. A double is
    // not accepted as a whole number, so 12.0 gives 0 and not 12.
    QTest::newRow("number text 00012") << "number" << QVariant("00012") << "number" << QVariant(qlonglong(12));
    QTest::newRow("number double") << "number" << QVariant(12.0) << "number" << QVariant(qlonglong(0));
    // An absent series id reads as 0, while an absent customer remote id in the next row stays
    // unset. Code using them must test for the two cases differently.
    QTest::newRow("series id missing") << "series_id" << missing << "seriesId" << QVariant(qlonglong(0));
    QTest::newRow("customer remote id missing") << "customer_remote_id" << missing << "customerRemoteId" << QVariant();
    // An absent key leaves the field unset, but a present empty text is replaced by the clock's
    // time in the next row.
    QTest::newRow("updated_at missing") << "updated_at" << missing << "updatedAt" << QVariant();
    QTest::newRow("updated_at empty is now") << "updated_at" << QVariant("") << "updatedAt" << QVariant("2030-01-02T03:04:05.000");
    QTest::newRow("issue date-only is UTC midnight") << "date_of_issue" << QVariant("2024-05-01") << "dateOfIssue"
                                                     << QVariant("2024-05-01T00:00:00.000Z");
    // The day comes first, so "01/05/2024" is 1 May. It becomes local midnight and has no "Z",
    // while the ISO date in the row above becomes UTC midnight.
    QTest::newRow("issue d/m/y is local midnight") << "date_of_issue" << QVariant("01/05/2024") << "dateOfIssue"
                                                   << QVariant("2024-05-01T00:00:00.000");
    QTest::newRow("issue with a blank is now") << "date_of_issue" << QVariant("2024-05-01 10:20:30") << "dateOfIssue"
                                               << QVariant("2030-01-02T03:04:05.000");
}

void TestDocument::scalarReaders()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    // The map holds at most one key, so these rows also show that fromMap accepts a document with
    // nearly everything absent.
    QVariantMap map;
    if (value.isValid())
        map.insert(key, value);
    const Document doc = Document::fromMap(map);
    // diff returns empty text when the values match; otherwise its text becomes the failure
    // message.
    const QString difference = TestSupport::diff(expected, documentField(doc, field));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestDocument::newDocumentWritesCreatorDefaults()
{
    // As the sale screen builds one: required fields assigned, the rest default.
    Document doc;
    doc.userId = 1;
    doc.establishmentId = 1;
    doc.stateTypeId = QStringLiteral("01");
    doc.documentTypeId = QStringLiteral("03");
    doc.series = QStringLiteral("B001");
    doc.number = 0;
    doc.dateOfIssue = *DateTime::local(2024, 5, 1, 10, 20, 30);
    doc.dateOfDue = doc.dateOfIssue;
    doc.createdAt = doc.dateOfIssue;
    doc.timeOfIssue = QStringLiteral("10:20:30");
    doc.customerId = 1;
    doc.customer = QStringLiteral("Cliente Varios");
    doc.currencyTypeId = QStringLiteral("PEN");
    doc.paymentMethodTypeId = 10;
    doc.total = 59.0;

    const QVariantMap row = doc.toMapForDb();
    // A document not yet stored has no "id" in its row, but "remote_id" is there with a null.
    // Presence is checked because value() alone cannot tell a null from an absent key.
    QVERIFY(!row.contains(QStringLiteral("id")));
    QVERIFY(row.contains(QStringLiteral("remote_id")));
    QCOMPARE(row.value(QStringLiteral("remote_id")), QVariant());
    QVERIFY(!row.contains(QStringLiteral("series_id")));
    // The row holds the document's own columns. Lines, payments and the customer are nested
    // records and do not belong in it.
    QVERIFY(!row.contains(QStringLiteral("document_items")));
    QVERIFY(!row.contains(QStringLiteral("customer_navigation")));
    QVariantMap expectedDefaults{
        {QStringLiteral("external_id"), QVariant()},
        {QStringLiteral("exchange_rate_sale"), QVariant()},
        {QStringLiteral("success_query_status"), QVariant()},
        {QStringLiteral("updated_at"), QVariant()},
        {QStringLiteral("soap_shipping_response"), QStringLiteral("0")},
        {QStringLiteral("operation_type_id"), QStringLiteral("101")},
        {QStringLiteral("payment_condition_id"), QStringLiteral("01")},
        {QStringLiteral("sync_status"), QStringLiteral("SYNCED")},
        {QStringLiteral("has_xml"), 0},
        {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:20:30.000")},
    };
    QVariantMap picked;
    // Copies out just the keys being tested, so the comparison does not have to repeat the fields
    // assigned above.
    for (auto it = expectedDefaults.cbegin(); it != expectedDefaults.cend(); ++it)
        picked.insert(it.key(), row.value(it.key()));
    POS_COMPARE_MAPS(picked, expectedDefaults);

    const QVariantMap api = doc.toMapForApi();
    // The back office must not receive ids that belong to the local store, so these keys are left
    // out altogether and not sent as null.
    QVERIFY(!api.contains(QStringLiteral("id")));
    QVERIFY(!api.contains(QStringLiteral("remote_id")));
    QVERIFY(!api.contains(QStringLiteral("customer_remote_id")));
    QVERIFY(api.contains(QStringLiteral("customer_id")) && api.contains(QStringLiteral("series_id")));
    QCOMPARE(api.value(QStringLiteral("customer_id")), QVariant()); // no back-office customer yet
    QCOMPARE(api.value(QStringLiteral("series_id")), QVariant());
    // A document without lines or payments still sends the two keys, each with an empty list.
    POS_COMPARE_MAPS(api.value(QStringLiteral("document_items")), QVariantList());
    POS_COMPARE_MAPS(api.value(QStringLiteral("document_payments")), QVariantList());

    const QVariantMap local = doc.toMapForApiLocal();
    QVERIFY(local.contains(QStringLiteral("id")));
    QCOMPARE(local.value(QStringLiteral("id")), QVariant());
    QVERIFY(!local.contains(QStringLiteral("series_id")));
    // The local server gets the local customer id, 1. The back office got null for the same key,
    // since there the value comes from the customer's remote id.
    POS_COMPARE_MAPS(local.value(QStringLiteral("customer_id")), QVariant(qlonglong(1)));
    POS_COMPARE_MAPS(local.value(QStringLiteral("document_items")), QVariantList());
    POS_COMPARE_MAPS(local.value(QStringLiteral("document_payments")), QVariantList());
}

void TestDocument::shapeErrors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // price1 has to be text, so the number 10.5 makes this snapshot unreadable.
    const QVariantMap priceAsNumber{
        {QStringLiteral("presentation"), QVariantMap{{QStringLiteral("price1"), 10.5}}}};
    QTest::newRow("customer not a map") << "customer_navigation" << QVariant("Juan");
    QTest::newRow("lines not a list") << "document_items" << QVariant(QVariantMap());
    QTest::newRow("line neither map nor record") << "document_items" << QVariant(QVariantList{5});
    QTest::newRow("payments not a list") << "document_payments" << QVariant("[]");
    QTest::newRow("line with numeric affectation")
        << "document_items" << QVariant(QVariantList{QVariantMap{{QStringLiteral("affectation_igv_type_id"), 10}}});
    // A snapshot given as a map is read at once, and a bad one fails the document. The same
    // content as JSON text would be kept raw, as snapshotFailures shows.
    QTest::newRow("line snapshot map unreadable")
        << "document_items" << QVariant(QVariantList{QVariantMap{{QStringLiteral("item"), priceAsNumber}}});
    QTest::newRow("payment with numeric method")
        << "document_payments" << QVariant(QVariantList{QVariantMap{{QStringLiteral("payment_method_type_id"), 1}}});
    QTest::newRow("customer with numeric email")
        << "customer_navigation" << QVariant(QVariantMap{{QStringLiteral("email"), 5}});
}

void TestDocument::shapeErrors()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // With a single key in the map, the exception can come from that key alone, because absent
    // keys are accepted.
    const QVariantMap map{{key, value}};
    QVERIFY_THROWS_EXCEPTION(FormatException, Document::fromMap(map));
}

void TestDocument::lineSnapshotForms_data()
{
    QTest::addColumn<QVariant>("item");
    QTest::addColumn<QVariant>("rowValue");
    QTest::addColumn<bool>("apiThrows");
    QTest::addColumn<QVariant>("apiValue");

    QVariantMap unreadable = snapshotSource();
    // Still valid JSON with a proper object at its root; it fails because of the numeric price.
    // This tests the step after parsing.
    unreadable.insert(QStringLiteral("presentation"), QVariantMap{{QStringLiteral("price1"), 10.5}});
    const QString unreadableText = Json::encodeToString(unreadable);

    // rowValue is expected in both the row and the local-server form. apiValue counts when
    // apiThrows is false; in the throwing rows it is just a filler.
    QTest::newRow("no snapshot") << QVariant() << QVariant() << false << QVariant();
    QTest::newRow("text that is not JSON") << QVariant("abc") << QVariant("abc") << true << QVariant();
    QTest::newRow("JSON text that is not an object") << QVariant("[1,2]") << QVariant("[1,2]") << true << QVariant();
    QTest::newRow("snapshot text with a numeric price")
        << QVariant(unreadableText) << QVariant(unreadableText) << true << QVariant();
    // A value that is neither text nor map is written to the row as its JSON text, "5", but goes
    // to the back office as the number itself.
    QTest::newRow("integer") << QVariant(qlonglong(5)) << QVariant("5") << false << QVariant(qlonglong(5));
    QTest::newRow("boolean") << QVariant(true) << QVariant("true") << false << QVariant(true);
}

void TestDocument::lineSnapshotForms()
{
    QFETCH(QVariant, item);
    QFETCH(QVariant, rowValue);
    QFETCH(bool, apiThrows);
    QFETCH(QVariant, apiValue);

    QVariantMap source{{QStringLiteral("id"), 3}};
    if (item.isValid())
        source.insert(QStringLiteral("item"), item);
    const DocumentItem line = DocumentItem::fromMap(source);
    // None of the forms in the table yields a typed snapshot, whether or not the line can be sent.
    QVERIFY(!line.snapshot().has_value());

    POS_COMPARE_MAPS(line.toMapForDb().value(QStringLiteral("item")), rowValue);
    POS_COMPARE_MAPS(line.toMapForApiLocal().value(QStringLiteral("item")), rowValue);
    // The first row expects a null item, so the presence of the key has to be checked separately.
    QVERIFY(line.toMapForDb().contains(QStringLiteral("item")));
    if (apiThrows) {
        QVERIFY_THROWS_EXCEPTION(FormatException, line.toMapForApi());
    } else {
        const QVariantMap api = line.toMapForApi();
        QVERIFY(api.contains(QStringLiteral("item")));
        POS_COMPARE_MAPS(api.value(QStringLiteral("item")), apiValue);
    }
}

void TestDocument::lineReadersAndIds()
{
    const DocumentItem bare = DocumentItem::fromMap({});
    QCOMPARE(bare.syncStatus, QStringLiteral("SYNCED"));
    QCOMPARE(bare.affectationIgvTypeId, QString());
    // A null and an empty QString compare equal, so the line above cannot tell them apart. This
    // one makes sure that the text is empty and not null.
    QVERIFY(!bare.affectationIgvTypeId.isNull());
    // Missing numbers read as 0 even where the field is optional, so a documentId of 0 can mean
    // that the key was absent.
    QCOMPARE(bare.documentId, std::optional<qint64>(0));
    QCOMPARE(bare.percentageIgv, 0.0);
    QCOMPARE(bare.item, QVariant());

    const DocumentItem emptyState = DocumentItem::fromMap({{QStringLiteral("sync_status"), QString(QLatin1String(""))}});
    QCOMPARE(emptyState.syncStatus, QString());

    // Text fields of a line refuse other types, a number as well as a list, and do not convert
    // them.
    QVERIFY_THROWS_EXCEPTION(FormatException, DocumentItem::fromMap({{QStringLiteral("name_product_pdf"), 1}}));
    QVERIFY_THROWS_EXCEPTION(FormatException, DocumentItem::fromMap({{QStringLiteral("attributes"), QVariantList()}}));

    // Never sent, for an item the back office does not know either.
    DocumentItem line;
    // Both ids set here are local, and neither remote id is assigned. The checks below rely on
    // that to show which id goes to which receiver.
    line.id = 12;
    line.itemId = 15;
    line.item = QVariant::fromValue(Item2::fromMap(snapshotSource()));
    const QVariantMap api = line.toMapForApi();
    QVERIFY(!api.contains(QStringLiteral("id")));
    QVERIFY(api.contains(QStringLiteral("item_id")));
    // The key is sent as null because the item has no back-office id. The local id 15 must not
    // appear in its place.
    QCOMPARE(api.value(QStringLiteral("item_id")), QVariant());
    // The loop passes the key's name as the message, so a failure says which key should not have
    // been sent.
    for (const char *absent : {"remote_id", "document_id", "remote_item_id", "sync_status"})
        QVERIFY2(!api.contains(QString::fromLatin1(absent)), absent);
    QVERIFY(isMapValue(api.value(QStringLiteral("item"))));

    const QVariantMap local = line.toMapForApiLocal();
    QCOMPARE(local.value(QStringLiteral("id")), QVariant(qlonglong(12)));
    QCOMPARE(local.value(QStringLiteral("item_id")), QVariant(qlonglong(15)));
    QVERIFY(!local.contains(QStringLiteral("sync_status")));
    // The typed snapshot put into the line is written as JSON text for the local server, while the
    // back office gets it as a map.
    QVERIFY(isTextValue(local.value(QStringLiteral("item"))));
}

void TestDocument::snapshotReaders_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const QVariant missing;
    QTest::newRow("production area missing") << "production_area_id" << missing << "productionAreaId" << QVariant();
    // A value that cannot be read as a whole number gives 0, and an absent key leaves the field
    // unset. For the remote id, three rows below, an absent key gives 0 as well.
    QTest::newRow("production area text x") << "production_area_id" << QVariant("x") << "productionAreaId"
                                             << QVariant(qlonglong(0));
    QTest::newRow("production area 3") << "production_area_id" << QVariant(3) << "productionAreaId" << QVariant(qlonglong(3));
    QTest::newRow("category double") << "category_id" << QVariant(4.0) << "categoryId" << QVariant(qlonglong(0));
    QTest::newRow("remote id missing") << "remote_id" << missing << "remoteId" << QVariant(qlonglong(0));
    // Snapshot flags take true or 1 and do not parse text, so both "1" and "true" are false.
    QTest::newRow("calculate quantity text 1") << "calculate_quantity" << QVariant("1") << "calculateQuantity" << QVariant(false);
    QTest::newRow("calculate quantity 1") << "calculate_quantity" << QVariant(1) << "calculateQuantity" << QVariant(true);
    QTest::newRow("has igv text true") << "has_igv" << QVariant("true") << "hasIgv" << QVariant(false);
    // Stock is held as text. A double keeps its decimal part when converted, giving "12.0" and not
    // "12".
    QTest::newRow("stock double as text") << "stock" << QVariant(12.0) << "stock" << QVariant("12.0");
    QTest::newRow("description number as text") << "description" << QVariant(7) << "description" << QVariant("7");
    QTest::newRow("id missing") << "id" << missing << "id" << QVariant(qlonglong(0));
}

void TestDocument::snapshotReaders()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    QVariantMap map;
    if (value.isValid())
        map.insert(key, value);
    const QString difference = TestSupport::diff(expected, snapshotField(Item2::fromMap(map), field));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestDocument::snapshotFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    auto presentation = [](const char *key, const QVariant &v) {
        return QVariant(QVariantMap{{QString::fromLatin1(key), v}});
    };
    QTest::newRow("units not a list") << "item_unit_types" << QVariant("[]");
    QTest::newRow("unit not a map") << "item_unit_types" << QVariant(QVariantList{5});
    // A snapshot's lists take maps and nothing else. An ItemUnitType that was already read is
    // refused, although a Document's own lists do accept finished records.
    QTest::newRow("unit already read") << "item_unit_types" << QVariant(QVariantList{QVariant::fromValue(ItemUnitType())});
    QTest::newRow("unit with numeric uuid")
        << "item_unit_types" << QVariant(QVariantList{QVariantMap{{QStringLiteral("uuid"), 123}}});
    QTest::newRow("warehouses not a list") << "warehouses" << QVariant(QVariantMap());
    QTest::newRow("warehouse with numeric description")
        << "warehouses" << QVariant(QVariantList{QVariantMap{{QStringLiteral("description"), 5}}});
    QTest::newRow("presentation not a map") << "presentation" << QVariant("Unidad");
    // The presentation does not convert types: the text "8" is no id and 15.0 is no whole number,
    // while the prices and the quantity must be text. The snapshot's own ids are lenient, giving 0
    // in such cases.
    QTest::newRow("presentation id as text") << "presentation" << presentation("id", "8");
    QTest::newRow("presentation item id double") << "presentation" << presentation("item_id", 15.0);
    QTest::newRow("presentation price as number") << "presentation" << presentation("price1", 10.5);
    QTest::newRow("presentation quantity as number") << "presentation" << presentation("quantity_unit", 1);
    QTest::newRow("presentation default as text") << "presentation" << presentation("price_default", "1");
}

void TestDocument::snapshotFailures()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    // Starts from a snapshot that reads without error, so the replaced key is what causes the
    // exception.
    QVariantMap map = snapshotSource();
    map.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(FormatException, Item2::fromMap(map));
    // The same snapshot as text never fails the line: the text is kept raw.
    const DocumentItem line = DocumentItem::fromMap({{QStringLiteral("item"), Json::encodeToString(map)}});
    QVERIFY(!line.snapshot().has_value());
    QVERIFY(isTextValue(line.item));
}

void TestDocument::snapshotJsonTextRoundTrip()
{
    Item2 snapshot = Item2::fromMap(snapshotSource());
    // Leaves one optional id unset and gives the other a value, so the text has to carry both a
    // null and a number.
    snapshot.remoteId = std::nullopt;
    snapshot.productionAreaId = 2;

    const QString text = Item2JsonExtension::toJsonString(snapshot);
    // Written straight from the fields: the text of the snapshot's map.
    QCOMPARE(text, Json::encodeToString(snapshot.toJson()));
    // A default record covers the unset fields, where a hand-made writer and the general encoder
    // could most easily differ.
    QCOMPARE(Item2JsonExtension::toJsonString(Item2()), Json::encodeToString(Item2().toJson()));
    QVERIFY2(text.contains(QStringLiteral("Café molido ñandú")), qPrintable(text)); // not escaped
    // The text has to be compact, with no line breaks and no space between a key's colon and its
    // value.
    QVERIFY2(!text.contains(QLatin1Char('\n')) && !text.contains(QStringLiteral("\": ")), qPrintable(text));
    // A whole double keeps its ".0", so 2.0 is not written as 2 and the text still shows that it
    // is a double.
    QVERIFY2(text.contains(QStringLiteral("\"aux_quantity\":2.0")), qPrintable(text));

    const Item2 back = Item2JsonExtension::fromJsonString(text);
    QVariantMap expected = snapshot.toJson();
    expected.insert(QStringLiteral("remote_id"), qlonglong(0)); // a missing back-office id comes back as 0
    // Sale units and warehouses travel in their back-office form, whose "id"
    // their readers take as a local id: only their count is kept here.
    QVariantMap actual = back.toJson();
    // take() removes the list from both maps while its length is compared, so the comparison after
    // the loop covers the remaining keys.
    for (const QString &key : {QStringLiteral("item_unit_types"), QStringLiteral("warehouses")}) {
        QCOMPARE(actual.take(key).toList().size(), expected.take(key).toList().size());
    }
    POS_COMPARE_MAPS(actual, expected);
    // value(0) returns a default record for an empty list, so a lost unit shows as a failed
    // comparison and not as an invalid access.
    QCOMPARE(back.itemUnitTypes.value(0).id, std::optional<qint64>(80));
    QCOMPARE(back.itemUnitTypes.value(0).priceDefault, 1);

    // Three kinds of bad text: JSON that breaks off, valid JSON that is not an object, and no text
    // at all. Here they throw, while a line keeps such text raw.
    QVERIFY_THROWS_EXCEPTION(FormatException, Item2JsonExtension::fromJsonString(QStringLiteral("{")));
    QVERIFY_THROWS_EXCEPTION(FormatException, Item2JsonExtension::fromJsonString(QStringLiteral("\"abc\"")));
    QVERIFY_THROWS_EXCEPTION(FormatException, Item2JsonExtension::fromJsonString(QString()));
}

void TestDocument::paymentFlags_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("1") << QVariant(1) << true;
    // Payment flags are strict: true and the integer 1 count, but text does not, nor does 1.0. The
    // document's has_xml, by contrast, accepts the text "1".
    QTest::newRow("text 1") << QVariant("1") << false;
    QTest::newRow("text true") << QVariant("true") << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("2") << QVariant(2) << false;
    QTest::newRow("double 1.0") << QVariant(1.0) << false;
    QTest::newRow("missing") << QVariant() << false;
}

void TestDocument::paymentFlags()
{
    QFETCH(QVariant, value);
    QFETCH(bool, expected);

    QVariantMap map;
    if (value.isValid()) {
        // Both flags get the same value, so one table covers both.
        map.insert(QStringLiteral("has_card"), value);
        map.insert(QStringLiteral("status"), value);
    }
    const DocumentPayment payment = DocumentPayment::fromMap(map);
    QCOMPARE(payment.hasCard, expected);
    QCOMPARE(payment.status, expected);
}

void TestDocument::paymentReaders()
{
    // An empty map must give a usable payment: its texts are not null, its state is SYNCED and its
    // date is the clock's time.
    const DocumentPayment bare = DocumentPayment::fromMap({});
    QCOMPARE(bare.paymentMethodTypeId, QString());
    QVERIFY(!bare.paymentMethodTypeId.isNull());
    QCOMPARE(bare.syncStatus, QStringLiteral("SYNCED"));
    QCOMPARE(bare.documentId, std::optional<qint64>(0));
    QCOMPARE(bare.dateOfPayment, documentFixedNow());

    const DocumentPayment emptyState = DocumentPayment::fromMap({{QStringLiteral("sync_status"), QString(QLatin1String(""))}});
    QCOMPARE(emptyState.syncStatus, QString());

    // ISO text only: a date alone is local midnight (unlike the document's
    // reader), an epoch count is not read at all.
    const DocumentPayment dated = DocumentPayment::fromMap({{QStringLiteral("date_of_payment"), QStringLiteral("2024-05-01")}});
    QCOMPARE(dated.dateOfPayment, *DateTime::local(2024, 5, 1));
    QVERIFY(!dated.dateOfPayment.isUtc());
    const DocumentPayment epoch = DocumentPayment::fromMap({{QStringLiteral("date_of_payment"), qlonglong(1714557600000)}});
    // A date that cannot be read becomes the current time and raises no error, so a wrong format
    // passes without notice.
    QCOMPARE(epoch.dateOfPayment, documentFixedNow());
    const DocumentPayment slashed = DocumentPayment::fromMap({{QStringLiteral("date_of_payment"), QStringLiteral("01/05/2024")}});
    // The d/m/y form is read by the document's date_of_issue but not by the payment's date, which
    // falls back to now.
    QCOMPARE(slashed.dateOfPayment, documentFixedNow());
}

void TestDocument::paymentStrictFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Numbers and booleans are not converted to text. The first row matters because the document's
    // own payment_method_type_id is a number, while a payment's must be text.
    QTest::newRow("method as number") << "payment_method_type_id" << QVariant(1);
    QTest::newRow("reference as number") << "reference" << QVariant(5);
    QTest::newRow("evidence as boolean") << "evidence" << QVariant(true);
    QTest::newRow("sync status as number") << "sync_status" << QVariant(1);
}

void TestDocument::paymentStrictFailures()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // The remaining keys are absent, which paymentReaders shows to be accepted, so the failure
    // comes from the value given.
    QVERIFY_THROWS_EXCEPTION(FormatException, DocumentPayment::fromMap({{key, value}}));
}

void TestDocument::paymentNeverSent()
{
    DocumentPayment payment;
    payment.id = 31;
    payment.documentId = 7;
    payment.dateOfPayment = *DateTime::local(2024, 5, 1, 10, 20, 30);
    payment.paymentMethodTypeId = QStringLiteral("04");
    payment.reference = QStringLiteral("REF-1714557630000");
    payment.payment = 50.0;
    // An empty text that is not null: evidence is set but blank, and so must be sent as "" and not
    // as null.
    payment.evidence = QString(QLatin1String(""));
    payment.syncStatus = QStringLiteral("PENDING_CREATE");

    // Fields not assigned above show their defaults: no card, change 0.0 and status true. That
    // last one differs from reading a map, where a missing status gives false.
    const QVariantMap api{
        {QStringLiteral("date_of_payment"), QStringLiteral("2024-05-01T10:20:30.000")},
        {QStringLiteral("payment_method_type_id"), QStringLiteral("04")},
        {QStringLiteral("has_card"), false},
        {QStringLiteral("card_brand_id"), QVariant()},
        {QStringLiteral("reference"), QStringLiteral("REF-1714557630000")},
        {QStringLiteral("change"), 0.0},
        {QStringLiteral("payment"), 50.0},
        {QStringLiteral("evidence"), QStringLiteral("")},
        {QStringLiteral("status"), true},
    };
    POS_COMPARE_MAPS(payment.toMapForApi(), api);

    // The local server's form is the back-office form plus the two ids of the payment and its
    // document's id. The sync state is in neither.
    QVariantMap local = api;
    local.insert(QStringLiteral("id"), qlonglong(31));
    local.insert(QStringLiteral("remote_id"), QVariant());
    local.insert(QStringLiteral("document_id"), qlonglong(7));
    POS_COMPARE_MAPS(payment.toMapForApiLocal(), local);

    // Cleared after the local-server comparison, which expects id 31. Without an id, the row
    // leaves out the key but still names "remote_id".
    payment.id = std::nullopt;
    const QVariantMap row = payment.toMapForDb();
    QVERIFY(!row.contains(QStringLiteral("id")));
    QVERIFY(row.contains(QStringLiteral("remote_id")));
    // The row stores the flag as 1, where the two sending forms carry true.
    QCOMPARE(row.value(QStringLiteral("status")), QVariant(1));
}

// Runs the tests without creating an application object, so none of them may depend on an event
// loop. The .moc include that follows supplies the meta-object code for the class above.
QTEST_APPLESS_MAIN(TestDocument)
#include "test_document.moc"
