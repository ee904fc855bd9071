/*
 * Checks a cash session, its links to documents and the report built on it, in the forms they take
 * as maps: database row, back office, local server and served report. Builder functions make one
 * closed session and one report of an open session; tests compare what the writers give with
 * fixture files, or read fixture maps and compare the result with expected values. The session
 * reader forgives odd ids, balances, states and users but throws FormatException on bad dates and
 * texts, while the report reader also throws on missing parts. A round trip shows what a served
 * report keeps and drops.
 */
#include "models/app_exception.h"
#include "models/cash.h"
#include "models/cash_document.h"
#include "models/cash_report.h"
#include "map_compare.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

QVariant cashFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name));
}

// toMap() turns a fixture that is not an object into an empty map without any error, so a wrong
// fixture shows up only later, as a failed read or comparison.
QVariantMap fixtureMap(const char *name)
{
    return cashFixture(name).toMap();
}

// The result is dereferenced unchecked, so only valid dates and times may be passed. The last
// argument counts microseconds.
DateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::local(y, mo, d, h, mi, s, us);
}

DateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::utcFields(y, mo, d, h, mi, s, us);
}

// saleNoteId and expensePaymentId are not set. A test that needs one fills a CashDocument by hand,
// as the back office row of readsTheThreeForms_data() does.
CashDocument link(std::optional<qint64> id, std::optional<qint64> remoteId, qint64 cashId, qint64 documentId,
                  const QString &syncStatus)
{
    CashDocument d;
    d.id = id;
    d.remoteId = remoteId;
    d.cashId = cashId;
    d.documentId = documentId;
    d.syncStatus = syncStatus;
    return d;
}

// A session closed at 20:30 and not yet pushed.
Cash closedSession()
{
    Cash c;
    c.id = 5;
    c.remoteId = 88;
    c.userId = 3;
    c.user = QStringLiteral("Ana Torres");
    c.dateOpening = local(2024, 5, 1, 8, 5, 9);
    c.timeOpening = 8h + 5min + 9s;
    c.dateClosed = local(2024, 5, 1, 20, 30);
    c.timeClosed = 20h + 30min;
    c.beginningBalance = 100.0;
    // Opening 100 plus income 350.5 makes 450.5. All three are set by hand, and nothing in this
    // builder keeps them in step.
    c.finalBalance = 450.5;
    c.income = 350.5;
    c.state = false;
    c.referenceNumber = QStringLiteral("CAJA-001");
    c.createdAt = local(2024, 5, 1, 8, 5, 9);
    // The same moment as dateClosed when local time is five hours behind UTC: 20:30 on 1 May is
    // 01:30 on 2 May. With both kinds in one session, the fixtures fix how each is written.
    c.updatedAt = utc(2024, 5, 2, 1, 30);
    c.syncStatus = QStringLiteral("PENDING_CLOSED");
    // One link already has a remote id and one has not, so the fixtures fix how both are written.
    // cashId repeats the session's id 5.
    c.cashDocuments = {link(11, 501, 5, 40, QStringLiteral("SYNCED")),
                       link(12, std::nullopt, 5, 41, QStringLiteral("PENDING_CREATE"))};
    return c;
}

// Every field; the local-server form shows which one differs.
void compareCash(const Cash &actual, const Cash &expected)
{
    POS_COMPARE_MAPS(actual.toMapForApiLocal(), expected.toMapForApiLocal());
    // The size check keeps the loop in range. A failed QCOMPARE or QVERIFY leaves only this
    // helper, so the calling test goes on with its next statement.
    QCOMPARE(actual.cashDocuments.size(), expected.cashDocuments.size());
    for (qsizetype i = 0; i < actual.cashDocuments.size(); ++i)
        POS_COMPARE_MAPS(actual.cashDocuments[i].toMapForDb(), expected.cashDocuments[i].toMapForDb());
    // Catches a difference that the map forms above do not show.
    QVERIFY(actual == expected);
}

PaymentMethodSummary method(const char *code, const char *description, double total)
{
    return {.paymentMethodType = QString::fromUtf8(code), .description = QString::fromUtf8(description), .total = total};
}

// Texts are read as UTF-8, since the document types hold accented letters that Latin-1 decoding
// would garble. The two state fields stay unset; openReport() adds them where they are wanted.
DocumentSummary doc(const char *type, const char *docType, const char *series, qint64 number, DateTime issued,
                    const char *customer, const char *currency, double total, const char *status = "Aceptado")
{
    DocumentSummary d;
    d.status = QString::fromUtf8(status);
    d.transactionType = QString::fromUtf8(type);
    d.documentType = QString::fromUtf8(docType);
    d.series = QString::fromUtf8(series);
    d.number = number;
    d.issueDate = issued;
    d.customer = QString::fromUtf8(customer);
    d.currency = QString::fromUtf8(currency);
    d.total = total;
    return d;
}

// The report of a session still open, with three methods and three documents.
CashReport openReport()
{
    CashReport r;
    Cash &c = r.cash;
    c.id = 6;
    c.remoteId = 90;
    c.userId = 3;
    c.user = QStringLiteral("Ana Torres");
    c.dateOpening = local(2024, 5, 3, 8, 5, 9);
    c.timeOpening = 8h + 5min + 9s;
    c.beginningBalance = 50.0;
    c.state = true;
    c.referenceNumber = QStringLiteral("CAJA-002");
    c.cashDocuments = {link(1, std::nullopt, 6, 40, QStringLiteral("PENDING_CREATE"))};

    r.company.id = 1;
    r.company.remoteId = 1;
    r.company.name = QStringLiteral("BODEGA EL SOL S.A.C.");
    r.company.tradeName = QStringLiteral("Bodega El Sol");
    // With these credentials filled in, reportMapMatchesTheServedForm() can show that none of
    // their keys reaches the served map.
    r.company.soapUsername = QStringLiteral("MODDATOS");
    r.company.soapPassword = QStringLiteral("moddatos");
    r.company.certificate = QStringLiteral("certificado.pem");
    r.company.soapUsernameGuides = QStringLiteral("guias");
    r.company.soapPasswordGuides = QStringLiteral("clave");
    r.company.soapClientidGuides = QStringLiteral("client-id");
    r.company.soapClientsecretGuides = QStringLiteral("client-secret");
    r.company.createdAt = utc(2024, 1, 1);
    r.company.updatedAt = utc(2024, 1, 1);

    r.establishment.id = 1;
    r.establishment.remoteId = 1;
    r.establishment.description = QStringLiteral("Oficina Principal");
    r.establishment.code = QStringLiteral("0000");

    r.seller = QStringLiteral("Ana Torres");
    // The totals in reportTotals() rest on these figures: 100 under code "01" is cash, and 30 + 20
    // under the other codes count as digital wallets.
    r.paymentMethods = {method("01", "Efectivo", 100.0), method("05", "Yape", 30.0), method("02", "Tarjeta", 20.0)};
    // Only the two "Venta" rows count as sales: 118 + 20 = 138, while the third row's 50 stays
    // out. The second is issued at a UTC time, the others at local times.
    r.documents = {
        doc("Venta", "FACTURA ELECTRÓNICA", "F001", 123, local(2024, 5, 3, 9, 10), "Comercial Andina SAC", "PEN", 118.0),
        doc("Venta", "BOLETA DE VENTA ELECTRÓNICA", "B001", 45, utc(2024, 5, 3, 15), "Clientes varios", "USD", 20.0),
        doc("Honorarios", "NOTA DE VENTA", "NV01", 7, local(2024, 5, 3, 16), "Clientes varios", "PEN", 50.0,
            "Registrado"),
    };
    // The first two with their state (the third as an older shop server
    // serves it, without).
    r.documents[0].stateTypeId = QStringLiteral("05");
    r.documents[0].stateDescription = QStringLiteral("Aceptado");
    r.documents[1].stateTypeId = QStringLiteral("13"); // a state the catalogue does not describe
    r.reportDate = local(2024, 5, 3, 18);
    return r;
}

} // namespace

// There is no init() or cleanup() here, so a test that replaces the clock has to put it back
// itself. Each _data slot is found by its name and feeds the slot without the suffix.
class TestCash : public QObject
{
    Q_OBJECT

private slots:
    // sessions and links
    void sessionWritersMatchTheKeyTables();
    void writersOfANewOpenSession();
    void readsTheThreeForms_data();
    void readsTheThreeForms();
    void rowRoundTrip();
    void stateReader_data();
    void stateReader();
    void userReader_data();
    void userReader();
    void idsAndBalances();
    void parseDuration_data();
    void parseDuration();
    void durationText_data();
    void durationText();
    void malformedSessionsFail_data();
    void malformedSessionsFail();
    void linkReader();
    void copyWithKeepsTheOpening();
    void currentTimeIsWholeSecondsOfLocalTime();

    // reports
    void reportTotals();
    void reportWithoutPaymentMethods();
    void reportMapMatchesTheServedForm();
    void servedReportReadsBack();
    void readsAHandWrittenServedReport();
    void summariesAreStrict_data();
    void summariesAreStrict();
    void reportIsStrict_data();
    void reportIsStrict();
};

void TestCash::sessionWritersMatchTheKeyTables()
{
    const Cash c = closedSession();
    POS_COMPARE_MAPS(c.toMapForDb(), fixtureMap("cash_db.json"));
    POS_COMPARE_MAPS(c.toMapForApi(), fixtureMap("cash_api.json"));
    POS_COMPARE_MAPS(c.toMapForApiLocal(), fixtureMap("cash_api_local.json"));

    // The database row does not carry the links, so they are checked as rows of their own.
    QVariantList rows;
    for (const CashDocument &d : c.cashDocuments)
        rows.append(d.toMapForDb());
    POS_COMPARE_MAPS(QVariant(rows), cashFixture("cash_links_db.json"));
}

void TestCash::writersOfANewOpenSession()
{
    Cash c;
    c.userId = 3;
    c.dateOpening = local(2024, 5, 3, 7, 59);
    c.timeOpening = 7h + 59min;
    c.beginningBalance = 50.0;
    c.state = true;

    const QVariantMap row = c.toMapForDb();
    // An unset id is left out of the row, but an unset remote id or closing time is present as
    // null, so a test for the key alone tells them apart.
    QVERIFY(!row.contains(QStringLiteral("id")));
    QVERIFY(row.contains(QStringLiteral("remote_id")) && row.value(QStringLiteral("remote_id")).isNull());
    QCOMPARE(row.value(QStringLiteral("state")), QVariant(1));
    QVERIFY(row.contains(QStringLiteral("time_closed")) && row.value(QStringLiteral("time_closed")).isNull());
    QVERIFY(row.contains(QStringLiteral("date_closed")) && row.value(QStringLiteral("date_closed")).isNull());
    QVERIFY(!row.contains(QStringLiteral("cash_documents")));

    // For this new session the back office form has no id, remote_id or sync_status, and it gives
    // the absent links as an empty list, not as null.
    const QVariantMap api = c.toMapForApi();
    QVERIFY(!api.contains(QStringLiteral("id")));
    QVERIFY(!api.contains(QStringLiteral("remote_id")));
    QVERIFY(!api.contains(QStringLiteral("sync_status")));
    POS_COMPARE_MAPS(api.value(QStringLiteral("cash_documents")), QVariant(QVariantList{}));
    QCOMPARE(api.value(QStringLiteral("state")), QVariant(true));

    const QVariantMap served = c.toMapForApiLocal();
    // Unlike the back office form, the served one keeps each of these keys and sets it to null.
    for (const char *key : {"id", "remote_id", "date_closed", "time_closed", "reference_number"}) {
        QVERIFY2(served.contains(QLatin1String(key)), key);
        QVERIFY2(served.value(QLatin1String(key)).isNull(), key);
    }
    QCOMPARE(served.value(QStringLiteral("time_opening")), QVariant(QStringLiteral("07:59:00")));
    QCOMPARE(served.value(QStringLiteral("sync_status")), QVariant(QStringLiteral("SYNCED")));
}

void TestCash::readsTheThreeForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Cash>("expected");

    Cash row;
    row.id = 6;
    row.userId = 3;
    row.dateOpening = local(2024, 5, 3, 7, 59);
    row.timeOpening = 7h + 59min; // "07:59"
    row.beginningBalance = 50.0;
    row.state = true; // 1
    row.createdAt = local(2024, 5, 3, 7, 59);
    row.updatedAt = local(2024, 5, 3, 7, 59);
    row.syncStatus = QStringLiteral("PENDING_CREATE");
    QTest::newRow("database row") << QStringLiteral("cash_source_row.json") << row;

    Cash office;
    office.id = 88; // the back office's "id"; callers move it to remoteId
    office.userId = 3;
    office.user = QStringLiteral("ANA");
    // The opening date is 13:05:09 UTC, which is 08:05:09 in a zone five hours behind, the same as
    // timeOpening. The two come from separate keys, so a fixture has to keep them in agreement
    // itself.
    office.dateOpening = utc(2024, 5, 1, 13, 5, 9);
    office.timeOpening = 8h + 5min + 9s;          // fraction dropped
    office.dateClosed = local(2024, 5, 2);         // a date alone is local midnight
    office.timeClosed = 25h + 70min;               // not bounded
    office.beginningBalance = 12.5;                // text
    office.finalBalance = 0.0;                     // text that is no number
    office.income = 350.0;                         // integer
    office.state = true;
    office.referenceNumber = QStringLiteral("CAJA-001");
    office.createdAt = utc(2024, 5, 1, 13, 5, 9);
    office.syncStatus = QStringLiteral("SYNCED"); // missing
    CashDocument second;
    second.id = 502;
    second.documentId = 41;
    second.saleNoteId = 7; // cash_id missing reads 0
    office.cashDocuments = {link(501, std::nullopt, 88, 40, QStringLiteral("SYNCED")), second};
    QTest::newRow("back office") << QStringLiteral("cash_source_backoffice.json") << office;

    Cash served = closedSession();
    served.state = false; // the text "true" is not open
    served.syncStatus = QString(QLatin1String("")); // the empty text stays empty
    served.cashDocuments = {link(501, std::nullopt, 5, 40, QStringLiteral("SYNCED"))};
    QTest::newRow("local server") << QStringLiteral("cash_source_local.json") << served;
}

void TestCash::readsTheThreeForms()
{
    QFETCH(QString, file);
    QFETCH(Cash, expected);
    // The temporary byte array lives until the end of the full expression, so the pointer is valid
    // while fixtureMap() runs.
    compareCash(Cash::fromMap(fixtureMap(file.toLatin1().constData())), expected);
}

void TestCash::rowRoundTrip()
{
    Cash c = closedSession();
    // clear() leaves a null QString while the reader gives an empty one; QString's == treats them
    // as equal, so the sessions can still match.
    c.user.clear();          // not a column
    c.cashDocuments.clear(); // kept in their own table
    compareCash(Cash::fromMap(c.toMapForDb()), c);
}

// Open means one of three things here: the bool true, the integer 1 or the text "Aperturada". The
// other rows read as closed without an error, among them 2, 1.0 and the text "true".
void TestCash::stateReader_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("open");

    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("integer 1") << QVariant(qlonglong(1)) << true;
    QTest::newRow("integer 0") << QVariant(qlonglong(0)) << false;
    QTest::newRow("integer 2") << QVariant(qlonglong(2)) << false;
    QTest::newRow("double 1.0") << QVariant(1.0) << false;
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
    QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false;
    QTest::newRow("null") << QVariant() << false;
    // the session block of a served cash report
    QTest::newRow("Aperturada") << QVariant(QStringLiteral("Aperturada")) << true;
    QTest::newRow("Cerrada") << QVariant(QStringLiteral("Cerrada")) << false;
}

void TestCash::stateReader()
{
    QFETCH(QVariant, value);
    QFETCH(bool, open);
    QVariantMap map = fixtureMap("cash_source_row.json");
    map.insert(QStringLiteral("state"), value);
    QCOMPARE(Cash::fromMap(map).state, open);
}

// The user may come as plain text or as a map with a name. The remaining rows give an empty text,
// but a name that is itself a number throws, as malformedSessionsFail_data() shows.
void TestCash::userReader_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QVariant(QStringLiteral("Ana Torres")) << QStringLiteral("Ana Torres");
    QTest::newRow("map with name") << QVariant(QVariantMap{{QStringLiteral("name"), QStringLiteral("ANA")}})
                                   << QStringLiteral("ANA");
    QTest::newRow("map without name") << QVariant(QVariantMap{{QStringLiteral("id"), 3}}) << QString();
    QTest::newRow("number") << QVariant(qlonglong(3)) << QString();
    QTest::newRow("null") << QVariant() << QString();
}

void TestCash::userReader()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QVariantMap map = fixtureMap("cash_source_row.json");
    map.insert(QStringLiteral("user"), value);
    const Cash c = Cash::fromMap(map);
    QCOMPARE(c.user, expected);
    QVERIFY(!c.user.isNull()); // the served form writes text, never null
}

void TestCash::idsAndBalances()
{
    // Forgiving rules, none of which throws: the text "15" is an id but the double 15.0 is not and
    // reads as no id; the text "12.5" is a balance and "abc" is 0; a missing user_id is 0.
    QVariantMap map = fixtureMap("cash_source_row.json");
    map.insert(QStringLiteral("id"), QStringLiteral("15"));
    map.insert(QStringLiteral("remote_id"), 15.0);
    map.insert(QStringLiteral("beginning_balance"), QStringLiteral("12.5"));
    map.insert(QStringLiteral("final_balance"), QStringLiteral("abc"));
    map.remove(QStringLiteral("user_id"));
    const Cash c = Cash::fromMap(map);
    QCOMPARE(c.id, std::optional<qint64>(15));
    QVERIFY(!c.remoteId);
    QCOMPARE(c.userId, 0);
    QCOMPARE(c.beginningBalance, 12.5);
    QCOMPARE(c.finalBalance, 0.0);
    QVERIFY(c.cashDocuments.isEmpty());
}

void TestCash::parseDuration_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("logsError");

    // Hours x 3600 + minutes x 60 + seconds: 8 x 3600 + 30 x 60 = 30600.
    QTest::newRow("HH:MM") << QVariant(QStringLiteral("08:30")) << qint64(30600) << false;
    QTest::newRow("HH:MM:SS") << QVariant(QStringLiteral("08:05:09")) << qint64(29109) << false;
    QTest::newRow("fraction dropped") << QVariant(QStringLiteral("08:15:30.250")) << qint64(29730) << false;
    // Neither part is limited, so 25:70 is 90000 + 4200 = 94200 seconds, which durationText_data()
    // expects to print as 26:10:00.
    QTest::newRow("not bounded") << QVariant(QStringLiteral("25:70")) << qint64(25 * 3600 + 70 * 60) << false;
    QTest::newRow("fourth part ignored") << QVariant(QStringLiteral("1:02:03:99")) << qint64(3723) << false;
    // A single part gives 0 in silence. An error is logged only where a part is not a number, as
    // in the last two rows.
    QTest::newRow("one part") << QVariant(QStringLiteral("8")) << qint64(0) << false;
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << qint64(0) << false;
    QTest::newRow("integer") << QVariant(qlonglong(3600)) << qint64(0) << false;
    QTest::newRow("null") << QVariant() << qint64(0) << false;
    QTest::newRow("not a number") << QVariant(QStringLiteral("ab:cd")) << qint64(0) << true;
    QTest::newRow("bad seconds") << QVariant(QStringLiteral("08:30:x")) << qint64(0) << true;
}

void TestCash::parseDuration()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, seconds);
    QFETCH(bool, logsError);
    // The expected message has to be announced before the call, and the row fails if it never
    // comes. The value is escaped because it goes into a regular expression.
    if (logsError)
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Error parsing duration: .* - Value: ")
                                                + QRegularExpression::escape(value.toString()) + QLatin1Char('$')));
    // The pattern matches every warning, so one that was not expected fails the row.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(Cash::parseDuration(value).count(), seconds);
}

void TestCash::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
    QTest::newRow("morning") << qint64(29109) << QStringLiteral("08:05:09");
    QTest::newRow("last second") << qint64(86399) << QStringLiteral("23:59:59");
    // Hours are not wrapped at 24, and from 100 on they take a third digit; minutes and seconds
    // stay below 60.
    QTest::newRow("past a day") << qint64(25 * 3600 + 70 * 60) << QStringLiteral("26:10:00");
    QTest::newRow("hundreds of hours") << qint64(100 * 3600 + 1) << QStringLiteral("100:00:01");
}

void TestCash::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(Cash::durationToString(Cash::Duration(seconds)), text);
    QCOMPARE(Cash::parseDuration(text).count(), seconds);
}

void TestCash::malformedSessionsFail_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // malformedSessionsFail() inserts the value even when it is invalid, so this row gives
    // date_opening as null and does not remove the key.
    QTest::newRow("date_opening missing") << QStringLiteral("date_opening") << QVariant();
    QTest::newRow("date_opening empty") << QStringLiteral("date_opening") << QVariant(QString(QLatin1String("")));
    QTest::newRow("date_opening number") << QStringLiteral("date_opening") << QVariant(qlonglong(1714557600000));
    QTest::newRow("date_opening d/m/y") << QStringLiteral("date_opening") << QVariant(QStringLiteral("01/05/2024"));
    // date_closed may be unset in an open session, but a value of the wrong type still fails.
    QTest::newRow("date_closed number") << QStringLiteral("date_closed") << QVariant(qlonglong(1));
    QTest::newRow("date_closed garbage") << QStringLiteral("date_closed") << QVariant(QStringLiteral("ayer"));
    QTest::newRow("created_at bool") << QStringLiteral("created_at") << QVariant(true);
    QTest::newRow("updated_at garbage") << QStringLiteral("updated_at") << QVariant(QStringLiteral("x"));
    QTest::newRow("reference_number number") << QStringLiteral("reference_number") << QVariant(qlonglong(1));
    QTest::newRow("sync_status number") << QStringLiteral("sync_status") << QVariant(qlonglong(1));
    QTest::newRow("user name number") << QStringLiteral("user")
                                      << QVariant(QVariantMap{{QStringLiteral("name"), qlonglong(5)}});
    QTest::newRow("links not a list") << QStringLiteral("cash_documents") << QVariant(QStringLiteral("[]"));
    QTest::newRow("link not a map") << QStringLiteral("cash_documents") << QVariant(QVariantList{qlonglong(1)});
    // The fault sits in one entry of the list, and the session as a whole must still be refused.
    QTest::newRow("link sync_status bool") << QStringLiteral("cash_documents")
                                           << QVariant(QVariantList{QVariantMap{{QStringLiteral("sync_status"), true}}});
}

void TestCash::malformedSessionsFail()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QVariantMap map = fixtureMap("cash_source_row.json");
    map.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(FormatException, Cash::fromMap(map));
}

void TestCash::linkReader()
{
    // A link follows the id rules of the session: the text "9" is read as 9 and the double 1.0 as
    // no id. A missing cash_id gives 0, and a missing sync_status gives "SYNCED".
    const CashDocument d = CashDocument::fromMap({{QStringLiteral("id"), QStringLiteral("9")},
                                                  {QStringLiteral("document_id"), qlonglong(40)},
                                                  {QStringLiteral("expense_payment_id"), 1.0}});
    QCOMPARE(d.id, std::optional<qint64>(9));
    QCOMPARE(d.cashId, 0);
    QCOMPARE(d.documentId, std::optional<qint64>(40));
    QVERIFY(!d.expensePaymentId); // a decimal is not an id
    QCOMPARE(d.syncStatus, QStringLiteral("SYNCED"));

    // The link has the id 9, so this shows that the back office form drops an id even when it is
    // set.
    const QVariantMap api = d.toMapForApi();
    QVERIFY(!api.contains(QStringLiteral("id")));
    QVERIFY(!api.contains(QStringLiteral("sync_status")));
}

void TestCash::copyWithKeepsTheOpening()
{
    const Cash open = Cash::fromMap(fixtureMap("cash_source_row.json"));
    // Only the fields set here are changed. A field left unset in Changes means keep the old
    // value, not clear it, as the call with {} below confirms.
    Cash::Changes close;
    close.state = false;
    close.dateClosed = local(2024, 5, 3, 20);
    close.timeClosed = 20h;
    close.income = 10.0;
    close.finalBalance = 60.0;
    close.syncStatus = QStringLiteral("PENDING_CLOSED");
    const Cash closed = open.copyWith(close);

    Cash expected = open;
    expected.state = false;
    expected.dateClosed = local(2024, 5, 3, 20);
    expected.timeClosed = 20h;
    expected.income = 10.0;
    expected.finalBalance = 60.0;
    expected.syncStatus = QStringLiteral("PENDING_CLOSED");
    compareCash(closed, expected);
    compareCash(open.copyWith({}), open);
}

void TestCash::currentTimeIsWholeSecondsOfLocalTime()
{
    // Local time must be five hours behind UTC for this test to pass: 15:04:05 UTC becomes
    // 10:04:05.
    DateTime::setClock([] { return utc(2024, 5, 3, 15, 4, 5, 999999); }); // 10:04:05.999 in Lima
    const Cash::Duration now = Cash::currentTime();
    // Reset before the check, because a failing QCOMPARE returns at once and the stopped clock
    // would stay in place for the tests after it.
    DateTime::resetClock();
    // 10 x 3600 + 4 x 60 + 5 = 36245; the 0.999999 seconds are cut off, not rounded up to 36246.
    QCOMPARE(now.count(), qint64(10 * 3600 + 4 * 60 + 5));
}

void TestCash::reportTotals()
{
    const CashReport r = openReport();
    QCOMPARE(r.totalCash(), 100.0);
    QCOMPARE(r.totalDigitalWallets(), 50.0);
    QCOMPARE(r.totalSales(), 138.0); // both "Venta" rows, whatever the currency

    const QVariantMap summary = r.toMap().value(QStringLiteral("summary")).toMap();
    QCOMPARE(summary.value(QStringLiteral("total_efectivo")), QVariant(100.0));
    // Cash plus digital wallets: 100 + 50 = 150. The sales of 138 play no part in it.
    QCOMPARE(summary.value(QStringLiteral("total_caja")), QVariant(150.0));

    // The opening balance never enters the totals.
    CashReport richer = r;
    richer.cash.beginningBalance = 1000.0;
    const QVariantMap again = richer.toMap().value(QStringLiteral("summary")).toMap();
    QCOMPARE(again.value(QStringLiteral("total_caja")), QVariant(150.0));
    QCOMPARE(again.value(QStringLiteral("saldo_inicial")), QVariant(1000.0));
}

void TestCash::reportWithoutPaymentMethods()
{
    // The session stays in place, so its opening balance of 50 is the only figure that is not 0.
    CashReport r = openReport();
    r.paymentMethods.clear();
    r.documents.clear();
    QCOMPARE(r.totalSales(), 0.0);
    const QVariantMap summary = r.toMap().value(QStringLiteral("summary")).toMap();
    // The outer parentheses keep the commas of the braced map from splitting it into several macro
    // arguments.
    POS_COMPARE_MAPS(summary, (QVariantMap{{QStringLiteral("saldo_inicial"), 50.0},
                                           {QStringLiteral("ingreso_efectivo"), 0.0},
                                           {QStringLiteral("egreso_efectivo"), 0.0},
                                           {QStringLiteral("total_efectivo"), 0.0},
                                           {QStringLiteral("billeteras_digitales"), 0.0},
                                           {QStringLiteral("dinero_en_bancos"), 0.0},
                                           {QStringLiteral("total_caja"), 0.0}}));
}

void TestCash::reportMapMatchesTheServedForm()
{
    const CashReport r = openReport();
    // The map is taken apart: company and establishment are compared with their own writers and
    // removed, so the fixture holds only the rest of the report.
    QVariantMap map = r.toMap();

    // The company goes out as its shop map: no service credentials.
    const QVariantMap company = map.take(QStringLiteral("company")).toMap();
    POS_COMPARE_MAPS(company, r.company.toShopMap());
    for (const char *key : {"soap_username", "soap_password", "soap_username_guides", "soap_password_guides",
                            "soap_clientid_guides", "soap_clientsecret_guides", "certificate"})
        QVERIFY2(!company.contains(QLatin1String(key)), key);
    QCOMPARE(company.value(QStringLiteral("name")), QVariant(QStringLiteral("BODEGA EL SOL S.A.C.")));

    POS_COMPARE_MAPS(map.take(QStringLiteral("establishment")), r.establishment.toMapForApiLocal());
    POS_COMPARE_MAPS(map, fixtureMap("cash_report_served.json"));

    // A closed session carries its closing moment and a time block.
    CashReport closed = r;
    // Only the session is exchanged. Its state goes out as the word "Cerrada", the same word that
    // stateReader_data() feeds back to the reader.
    closed.cash = closedSession();
    const QVariantMap block = closed.toMap().value(QStringLiteral("cash")).toMap();
    QCOMPARE(block.value(QStringLiteral("state")), QVariant(QStringLiteral("Cerrada")));
    QCOMPARE(block.value(QStringLiteral("date_closed")), QVariant(QStringLiteral("2024-05-01T20:30:00.000")));
    // total_seconds repeats the parts as one number: 20 x 3600 + 30 x 60 = 73800.
    POS_COMPARE_MAPS(block.value(QStringLiteral("time_closed")),
                     (QVariantMap{{QStringLiteral("hours"), qlonglong(20)},
                                  {QStringLiteral("minutes"), qlonglong(30)},
                                  {QStringLiteral("seconds"), qlonglong(0)},
                                  {QStringLiteral("total_seconds"), qlonglong(73800)},
                                  {QStringLiteral("string"), QStringLiteral("20:30:00")}}));
}

void TestCash::servedReportReadsBack()
{
    // What the shop server sends is what a client device reads: the
    // session's state and times of day survive, through JSON text too.
    for (const Cash &session : {openReport().cash, closedSession()}) {
        // Runs once with an open session, which has no closing date or time, and once with a
        // closed one, so unset and set closing values both make the trip.
        CashReport r = openReport();
        r.cash = session;
        // JSON text has a single kind of number, so values such as the total 118.0 and the
        // document number 123 must come back in types that the strict readers accept.
        const QVariantMap wire = Json::decode(Json::encode(r.toMap())).toMap();
        const CashReport back = CashReport::fromMap(wire);

        QCOMPARE(back.cash.state, session.state);
        QCOMPARE(back.cash.timeOpening, session.timeOpening);
        QCOMPARE(back.cash.timeClosed, session.timeClosed);
        QVERIFY(back.cash.dateOpening == session.dateOpening);
        QVERIFY(back.cash.dateClosed == session.dateClosed);
        QCOMPARE(back.cash.beginningBalance, session.beginningBalance);
        QCOMPARE(back.cash.finalBalance, session.finalBalance);
        QCOMPARE(back.cash.income, session.income);
        // The block carries no ids, user, reference or links.
        QVERIFY(!back.cash.id && !back.cash.remoteId && !back.cash.referenceNumber);
        QVERIFY(back.cash.cashDocuments.isEmpty());

        QCOMPARE(back.seller, r.seller);
        QVERIFY(back.reportDate == r.reportDate);
        QCOMPARE(back.company.name, r.company.name);
        QVERIFY(!back.company.soapPassword);
        QCOMPARE(back.establishment.description, r.establishment.description);
        QCOMPARE(back.paymentMethods.size(), 3);
        QCOMPARE(back.documents.size(), 3);
        for (int i = 0; i < 3; ++i) {
            POS_COMPARE_MAPS(back.paymentMethods[i].toMap(), r.paymentMethods[i].toMap());
            POS_COMPARE_MAPS(back.documents[i].toMap(), r.documents[i].toMap());
        }
        QCOMPARE(back.totalCash(), r.totalCash());
        QCOMPARE(back.totalSales(), r.totalSales());
    }
}

void TestCash::readsAHandWrittenServedReport()
{
    const CashReport r = CashReport::fromMap(fixtureMap("cash_report_source.json"));
    QCOMPARE(r.cash.state, false);
    QCOMPARE(r.cash.timeOpening, Cash::Duration(29109));
    // Kept as 26:10 although dateClosed reads 02:10 on 4 May: a time past 24 hours is not wrapped
    // to the new day.
    QCOMPARE(r.cash.timeClosed, std::optional<Cash::Duration>(26h + 10min));
    QVERIFY(r.cash.dateClosed == local(2024, 5, 4, 2, 10));
    QCOMPARE(r.cash.beginningBalance, 50.0);
    QCOMPARE(r.cash.income, 135.5);
    QCOMPARE(r.company.tradeName, QStringLiteral("Bodega El Sol"));
    QCOMPARE(r.establishment.code, QStringLiteral("0000"));
    QCOMPARE(r.seller, QStringLiteral("Ana Torres"));
    QCOMPARE(r.paymentMethods.size(), 1);
    QCOMPARE(r.paymentMethods[0].total, 15.0); // integer in the map
    QCOMPARE(r.documents.size(), 1);
    QCOMPARE(r.documents[0].number, 8);
    QVERIFY(r.documents[0].issueDate == local(2024, 5, 3, 10));
    QCOMPARE(r.totalSales(), 15.0);
    QVERIFY(r.reportDate == utc(2024, 5, 4, 3));
    QVERIFY(r.reportDate.isUtc());
}

void TestCash::summariesAreStrict_data()
{
    QTest::addColumn<bool>("document"); // else a payment method
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // invalid: key removed

    // The report's entries are stricter than the session: a document number must be an integer,
    // neither text nor 8.0, whereas the session reader accepts an id as text.
    QTest::newRow("number as text") << true << QStringLiteral("number") << QVariant(QStringLiteral("8"));
    QTest::newRow("number as decimal") << true << QStringLiteral("number") << QVariant(8.0);
    QTest::newRow("customer missing") << true << QStringLiteral("customer") << QVariant();
    QTest::newRow("series number") << true << QStringLiteral("series") << QVariant(qlonglong(1));
    QTest::newRow("issue_date d/m/y") << true << QStringLiteral("issue_date") << QVariant(QStringLiteral("03/05/2024"));
    QTest::newRow("total as text") << true << QStringLiteral("total") << QVariant(QStringLiteral("15"));
    // The state code may be missing, as in the third document of openReport(), but when it is
    // there it has to be text.
    QTest::newRow("state code number") << true << QStringLiteral("state_type_id") << QVariant(qlonglong(11));
    QTest::newRow("method total missing") << false << QStringLiteral("total") << QVariant();
    QTest::newRow("method code number") << false << QStringLiteral("payment_method_type") << QVariant(qlonglong(1));
}

void TestCash::summariesAreStrict()
{
    QFETCH(bool, document);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    const QVariantMap report = fixtureMap("cash_report_source.json");
    // first() needs at least one entry, so the fixture must keep a document and a payment method.
    QVariantMap map = report.value(document ? QStringLiteral("documents") : QStringLiteral("payment_methods"))
                          .toList()
                          .first()
                          .toMap();
    if (document)
        QCOMPARE(DocumentSummary::fromMap(map).total, 15.0);
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    if (document)
        QVERIFY_THROWS_EXCEPTION(FormatException, DocumentSummary::fromMap(map));
    else
        QVERIFY_THROWS_EXCEPTION(FormatException, PaymentMethodSummary::fromMap(map));
}

void TestCash::reportIsStrict_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // invalid: key removed

    // The parts whose rows remove the key are required: their absence throws, while a session
    // without a user or links still reads.
    QTest::newRow("seller missing") << QStringLiteral("seller") << QVariant();
    QTest::newRow("seller number") << QStringLiteral("seller") << QVariant(qlonglong(1));
    QTest::newRow("cash missing") << QStringLiteral("cash") << QVariant();
    QTest::newRow("cash as text") << QStringLiteral("cash") << QVariant(QStringLiteral("{}"));
    QTest::newRow("company missing") << QStringLiteral("company") << QVariant();
    // An empty list is not taken for an empty map, and the reverse holds for payment_methods
    // below, so the type is checked even when there is nothing inside.
    QTest::newRow("establishment list") << QStringLiteral("establishment") << QVariant(QVariantList{});
    QTest::newRow("documents missing") << QStringLiteral("documents") << QVariant();
    QTest::newRow("document not a map") << QStringLiteral("documents") << QVariant(QVariantList{qlonglong(1)});
    QTest::newRow("methods as map") << QStringLiteral("payment_methods") << QVariant(QVariantMap{});
    QTest::newRow("report_date number") << QStringLiteral("report_date") << QVariant(qlonglong(1714557600000));
    QTest::newRow("report_date garbage") << QStringLiteral("report_date") << QVariant(QStringLiteral("hoy"));
}

void TestCash::reportIsStrict()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QVariantMap map = fixtureMap("cash_report_source.json");
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    QVERIFY_THROWS_EXCEPTION(FormatException, CashReport::fromMap(map));
}

// No application object is created, so the tests here cannot rely on one. The .moc include below
// is needed because a class with Q_OBJECT is defined in a source file.
QTEST_APPLESS_MAIN(TestCash)
#include "test_cash.moc"
