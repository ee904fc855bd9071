// The sales-document routes of the shop server, over real HTTP on
// 127.0.0.1 with a real database; printing goes to a loopback TCP listener
// that stands in for a network receipt printer.

#include "loopback_printer.h"
#include "print_route_support.h"
#include "server/document_routes.h"
#include "server/route_helpers.h"
#include "raw_rows.h"
#include "server_fixture.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "media/image_download_service.h"
#include "local/cash_local_data_source.h"
#include "local/company_local_data_source.h"
#include "local/database_helper.h"
#include "local/document_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/serie.h"
#include "printing/printer_service.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSet>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

using namespace PrintRouteSupport;

namespace {

// Default customer of the sales built below. The read-back test compares it whole, and the print
// test looks for its Latin-1 bytes in what the printer received, so a replacement name has to fit
// in Latin-1 and be printed unbroken.
const QString DocumentRoutesCustomer = QStringLiteral("JUAN CLIENTE");



// A new sale on series `series` of establishment 1: one line, one payment.
QVariantMap saleBody(const QString &series = QStringLiteral("F001"), const QString &customer = DocumentRoutesCustomer)
{
    // The figures agree with each other: 2 units at 5.0 give a base of 10.0, 18 % of that is 1.8,
    // and the total is 11.8; the unit price 5.9 is 5.0 plus its 18 %. Tests change one of them at
    // a time, so a refusal can be traced to the changed field.
    Document d;
    d.userId = 1;
    d.establishmentId = 1;
    d.series = series;
    // The caller sends no number of its own. The tests expect the server to give one from the
    // series, so the 0 sent here must come back as 5 for the first sale on F001.
    d.number = 0;
    d.documentTypeId = QStringLiteral("01");
    d.stateTypeId = QStringLiteral("01");
    d.customer = customer;
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.timeOfIssue = QStringLiteral("10:15:00");
    d.totalTaxed = 10.0;
    d.totalIgv = 1.8;
    d.totalTaxes = 1.8;
    d.totalValue = 10.0;
    d.total = 11.8;

    // The line names product 1, the row init() inserts into items. With another id the sale would
    // be refused as an unknown product, as the row with product 77 shows.
    DocumentItem line;
    line.itemId = 1;
    line.item = QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("description"), QStringLiteral("GASEOSA 500ML")}};
    line.quantity = 2;
    line.unitValue = 5.0;
    line.unitPrice = 5.9;
    line.affectationIgvTypeId = QStringLiteral("10");
    line.totalBaseIgv = 10.0;
    line.percentageIgv = 18.0;
    line.totalIgv = 1.8;
    line.totalTaxes = 1.8;
    line.totalValue = 10.0;
    line.total = 11.8;
    d.documentItems.append(line);

    // One payment that covers the whole total. Tests that need a second payment or another amount
    // copy this entry and change it.
    DocumentPayment payment;
    payment.paymentMethodTypeId = QStringLiteral("01");
    payment.payment = 11.8;
    d.documentPayments.append(payment);

    // The id is taken out because a POST that carries one is read as an update of that document:
    // with it the route would look for a stored sale and answer 404 instead of numbering a new
    // one.
    QVariantMap map = d.toMapForApiLocal();
    map.remove(QStringLiteral("id"));
    return map;
}



// The JSON of saleBody() with `key` of the sale (`list` empty) or of the
// first entry of `list` set to `value`: an invalid value leaves the key out,
// a QByteArray stands for a JSON number written as is.
QByteArray saleJson(const QString &list, const QString &key, const QVariant &value)
{
    // Starts from a sale the server accepts and changes a single field, so the field is the one
    // reason for a refusal. With `list` "document_items" and `key` "quantity", for instance, only
    // the quantity of the first line differs from saleBody().
    QVariantMap body = saleBody();
    // The marker includes the quotes the encoder puts around a text, so replacing it removes them
    // as well: "payment":"@@raw@@" becomes "payment":1e400. That is how a literal no double can
    // hold, or one a double would round, gets into the body.
    const QByteArray marker = "\"@@raw@@\"";
    const QVariant sent = value.typeId() == QMetaType::QByteArray ? QVariant(QStringLiteral("@@raw@@")) : value;
    // An invalid QVariant and a null one are different cases here. QVariant() removes the key,
    // while QVariant::fromValue(nullptr) is valid, so it is inserted and the field is sent as
    // null.
    const auto set = [&](QVariantMap &record) {
        if (value.isValid())
            record.insert(key, sent);
        else
            record.remove(key);
    };
    if (list.isEmpty()) {
        set(body);
    } else {
        // Qt's lists and maps are values, so `entries` and `first` are copies. The changed record
        // has to be put back into the list and the list into the body, or the JSON would carry the
        // unchanged sale. The list must hold at least one entry, which saleBody() provides for
        // both lines and payments.
        QVariantList entries = body.value(list).toList();
        QVariantMap first = entries.first().toMap();
        set(first);
        entries[0] = first;
        body.insert(list, entries);
    }
    QByteArray json = Json::encode(body);
    // The replacement works on the finished text, since no QVariant number could carry these
    // literals unchanged through the encoder. The result may be JSON that a reader rejects, which
    // one of the rows wants.
    if (value.typeId() == QMetaType::QByteArray)
        json.replace(marker, value.toByteArray());
    return json;
}

// Reads one integer straight from the server's database, past the routes, so a check does not
// depend on the reply it is checking. Besides counts it serves for stock, the series' next number
// and the id of a cash session; values bound to `?` go in `args`.
qint64 documentRoutesCount(const QString &sql, const QVariantList &args = {})
{
    return Sql::scalar(DatabaseHelper::instance().database(), sql, args).toLongLong();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and again around each of its data
// rows, so every row has its own fixture and its first sale on F001 is number 5. A test first
// makes its changes to the container, if any, then calls start(), and then uses the helpers, which
// need the running server and the token. The _data functions run before init(), so they must not
// touch the fixture.
class TestDocumentRoutes : public QObject
{
    Q_OBJECT

private:
    // Owns the server, its files and the base address of the requests. It is set from init() to
    // cleanup() and null outside them.
    std::unique_ptr<ServerFixture> f;
    // Filled by start() and sent with the requests that follow. A helper called before start()
    // would send an empty token, or the one left by the previous test.
    QString token;

    // Starts the server with the document routes and signs in.
    bool start()
    {
        // The routes are added before the server starts. Tests that replace or remove something in
        // the container do so before calling start(), so that the change is in place when the
        // routes are registered.
        f->addRoutes(&DocumentRoutes::registerRoutes);
        if (!f->start())
            return false;
        token = f->adminToken();
        // An empty token counts as a failed start. Otherwise a broken sign-in would show up later
        // as a 401 in a test about something else.
        return !token.isEmpty();
    }

    // Stores a sale through the route and gives its local id.
    qint64 createSale(const QString &customer = DocumentRoutesCustomer)
    {
        // Each call uses up a number of F001 and sells 2 units of product 1. Tests that go on to
        // check stock or the series must count it: 100 units become 98, and the next number moves
        // from 5 to 6.
        const HttpResult r = f->post(QStringLiteral("/api/documents"), saleBody(QStringLiteral("F001"), customer), token);
        if (r.status != 200)
            return -1;
        // A reply without an id converts to 0 and a refusal gives -1, so callers can check both
        // failures with `id > 0`.
        return r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
    }

    QVariantMap stored(qint64 id)
    {
        // Reads through the route and not from the table, so the map has the shape a client gets
        // and can be changed and sent back as an update. A reply without a document gives an empty
        // map, on which the later comparisons fail.
        return f->get(QStringLiteral("/api/documents/%1").arg(id), token).map().value(QStringLiteral("data")).toMap();
    }

    // Posts the sale `json`, which is refused with `message` (its start):
    // no row, stock or series number moves.
    void refusedStoringNothing(const QByteArray &json, const QString &message)
    {
        // The caller must have put 100 units of product 1 in stock and stored no sale yet, since
        // the checks below compare absolute values. The bytes go out as they are because some
        // bodies hold numbers a QVariantMap could not.
        const HttpResult r = f->request("POST", QStringLiteral("/api/documents"), json, token);
        QCOMPARE(r.status, 400);
        // Only the start is compared, so a row may give the general text "Número fuera de rango"
        // and still match a message that goes on to name the field and its maximum.
        QVERIFY2(r.message().startsWith(message), qPrintable(r.message()));
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        // The three tables are counted apart, because a sale refused halfway could leave lines or
        // payments behind even with no row in documents.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 0);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM document_items")), 0);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM document_payments")), 0);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 100);
        // 5 is the number init() gives the series. A 6 here would mean the refused sale had used
        // up a number and left a gap in the numbering. QCOMPARE returns from this helper alone, so
        // callers have to ask QTest::currentTestFailed() before going on.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 5);
    }

    QVariantMap printBody(const QVariantMap &document)
    {
        // The print and PDF routes take the sale's content in the request, not its id. Tests
        // change or drop one of the three entries to get an incomplete request, or a sale whose
        // lines differ from the stored ones.
        return QVariantMap{{QStringLiteral("document"), document},
                           {QStringLiteral("company"), companyRow()},
                           {QStringLiteral("establishment"), establishmentRow()}};
    }

private slots:
    void init()
    {
        // The fixture comes first, because the seeding below goes through the container and the
        // database that it sets up.
        f = std::make_unique<ServerFixture>();
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("01");
        serie.number = QStringLiteral("F001");
        // The correlative is the next number to give, not the last one given: the first sale gets
        // 5 and leaves 6, the second gets 6 and leaves 7.
        serie.correlative = 5;
        serie.around = 1;
        // The series belongs to establishment 1 and document type "01", the same as saleBody(). A
        // sale that names another establishment does not find it, even with the right series text.
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        // The product the sales sell.
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("INSERT INTO items (id, description, sale_unit_price, purchase_unit_price, created_at, "
                                 "updated_at) VALUES (1, 'GASEOSA 500ML', 5.9, 4.0, '2024-05-01T00:00:00.000', "
                                 "'2024-05-01T00:00:00.000')"));
        // The seller's open cash session, which every new sale needs.
        TestSupport::openCashRaw(1);
    }
    // Runs after a failed test too. Without it the next init() would build its new fixture while
    // the old one still existed, since make_unique finishes before the old pointer is released.
    void cleanup() { f.reset(); }

    void missingTokenAnswersEnvelope401()
    {
        // The server does sign in here; the request below passes an empty token on purpose, so the
        // refusal comes from the missing token and not from a server without users.
        QVERIFY(start());
        const HttpResult r = f->get(QStringLiteral("/api/documents"), QString());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        QCOMPARE(r.message(), QStringLiteral("Token inválido o expirado"));
        // A failure still carries "data", as an empty text and not left out, so a client can read
        // the same three keys in every envelope of this kind. Qt compares a null QString and an
        // empty one as equal.
        QCOMPARE(r.map().value(QStringLiteral("data")), QVariant(QString()));
    }

    void createNumbersFromSeriesAndReadsBack()
    {
        // Checks the reply first and then the stored sale through a second request, so a reply
        // that merely repeats the body sent would not be enough to pass.
        QVERIFY(start());
        const HttpResult r = f->post(QStringLiteral("/api/documents"), saleBody(), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Documento procesado exitosamente."));
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        const qint64 id = data.value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(data.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(data.value(QStringLiteral("number")).toLongLong(), 5); // the number stored
        QVERIFY(!data.value(QStringLiteral("external_id")).toString().isEmpty()); // the key stored

        // The stored sale carries the series number, its line and its payment.
        const HttpResult read = f->get(QStringLiteral("/api/documents/%1").arg(id), token);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.message(), QStringLiteral("Documento encontrado"));
        const QVariantMap document = read.map().value(QStringLiteral("data")).toMap();
        QCOMPARE(document.value(QStringLiteral("number")).toLongLong(), 5);
        QCOMPARE(document.value(QStringLiteral("customer")).toString(), DocumentRoutesCustomer);
        // The lines and payments come back inside the document. Tests that send a stored sale back
        // as an update rely on this, since they change just one field of what they read.
        QCOMPARE(document.value(QStringLiteral("document_items")).toList().size(), 1);
        QCOMPARE(document.value(QStringLiteral("document_payments")).toList().size(), 1);

        // The next sale on the series gets the next number.
        const qint64 second = createSale();
        QVERIFY(second > id);
        QCOMPARE(stored(second).value(QStringLiteral("number")).toLongLong(), 6);
        // Two sales took 5 and 6, so the series now stands at 7.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 7);
    }

    // A sale sent again with its key (its answer was lost, the cashier paid
    // again), also by several connections at once, is stored once: each
    // gets 200 and the stored sale.
    void aSaleSentAgainWithItsKeyIsStoredOnce()
    {
        // Two kinds of resend are covered: six requests in flight together, where none may yet
        // find the sale stored, and a later one that arrives when it already is.
        QVERIFY(start());
        QVariantMap body = saleBody();
        body.insert(QStringLiteral("external_id"), QStringLiteral("4f1c2a9e-0b7d-4c55-9a61-1f0e8d2b7c33"));
        // A client of its own is needed because f->post() waits for its answer before returning,
        // which would put the requests one after another. It is declared before the tasks so that
        // it is destroyed after them.
        QNetworkAccessManager nam;
        std::vector<QCoro::Task<HttpResult>> sent;
        // All six are started before any is waited for. Six is also the number of requests
        // QNetworkAccessManager runs at the same time to one host, so a seventh would wait in its
        // queue instead of competing.
        for (int i = 0; i < 6; ++i)
            sent.push_back(TestSupport::sendHttp(&nam, "POST", QUrl(f->url(QStringLiteral("/api/documents"))),
                                                 {{"Content-Type", "application/json"},
                                                  {"Authorization", "Bearer " + token.toUtf8()}},
                                                 Json::encode(body)));
        // Collects the ids of the six answers. A set of size 1 means they all named the same
        // stored sale, whichever request got there first.
        QSet<qint64> ids;
        for (auto &task : sent) {
            const HttpResult r = QCoro::waitFor(std::move(task));
            QCOMPARE(r.status, 200);
            const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
            QCOMPARE(data.value(QStringLiteral("external_id")).toString(),
                     body.value(QStringLiteral("external_id")).toString());
            // Number 5 in every answer shows that the requests that lost the race got the stored
            // number and not one of their own.
            QCOMPARE(data.value(QStringLiteral("number")).toLongLong(), 5);
            ids.insert(data.value(QStringLiteral("id")).toLongLong());
        }
        QCOMPARE(ids.size(), 1);
        // By now the sale is stored, so this one takes the plain path of a key already known. It
        // has to give the id the six parallel answers gave.
        const HttpResult again = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong(),
                 *ids.cbegin());
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
        // The link to the cash session is counted too: a second link would count the same sale
        // twice in the session, even with a single row in documents.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM cash_documents")), 1);
        // The number moved from 5 to 6 once for seven requests, so the repeats did not use up
        // numbers that no document carries.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 6);

        // Another sale (another key) is another sale.
        body.insert(QStringLiteral("external_id"), QStringLiteral("a0c4a3a2-5f7e-4d0b-8d1e-7b3c9e2f6a10"));
        // Customer, lines and amounts are the same as before and only the key differs, so it is
        // the key that decides what counts as the same sale, not the content.
        const HttpResult other = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(other.status, 200);
        QCOMPARE(other.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toLongLong(), 6);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 2);
    }

    // The seller's session closed (on another device, by the owner): a new
    // sale is refused 409 and nothing of it is stored, numbered or taken
    // from stock; the sale sent again once a session is open is stored; a
    // sale already stored, sent again under its key after the session
    // closed, is still answered as stored. A back-office id in the body
    // does not make a new sale a pulled copy: it is not taken.
    void aSaleOutsideAnOpenSessionIsRefused_data()
    {
        // An invalid value leaves "remote_id" out of the body. The second row sends 777 and must
        // get the same refusal and the same result afterwards.
        QTest::addColumn<QVariant>("remoteId");
        QTest::newRow("new sale") << QVariant();
        QTest::newRow("new sale naming a back-office id") << QVariant(777);
    }
    void aSaleOutsideAnOpenSessionIsRefused()
    {
        QFETCH(QVariant, remoteId);
        QVERIFY(start());
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at) "
                                 "VALUES (1, 1, 100, '2024-05-01T00:00:00.000')"));
        // Closes sessions directly in the table, without a WHERE, so it covers the one init()
        // opened and the one opened later in this test.
        const auto close = [] {
            Sql::exec(DatabaseHelper::instance().database(), QStringLiteral("UPDATE cash SET state = 0"));
        };
        close();
        QVariantMap body = saleBody();
        // The same body, with this one key, is posted three times: refused, stored, and answered
        // again. The first refusal must not leave the key marked as used, or the second attempt
        // could not be stored.
        body.insert(QStringLiteral("external_id"), QStringLiteral("6d0f3b8a-2c41-4e7a-9b35-0a8e1f4c7d22"));
        if (remoteId.isValid())
            body.insert(QStringLiteral("remote_id"), remoteId);

        const HttpResult refused = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.header("Content-Type"), QByteArray("application/json"));
        // The whole reply is compared as a map, so an extra key or a missing one fails as well as
        // a wrong text.
        QCOMPARE(refused.map(), (QVariantMap{{QStringLiteral("data"), QString()},
                                             {QStringLiteral("success"), false},
                                             {QStringLiteral("message"),
                                              QStringLiteral("No hay una caja aperturada para este usuario. "
                                                             "Aperture una caja para continuar.")}}));
        // cash_documents is included because a sale is also linked to its session, and that link
        // must not outlive a refused sale.
        for (const char *table : {"documents", "document_items", "document_payments", "cash_documents"})
            QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)), 0);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 100);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 5);

        // A new session is opened instead of reopening the first, so the test can tell which one
        // the sale was linked to: it has to be the id returned here.
        const qint64 session = TestSupport::openCashRaw(1, QStringLiteral("2024-05-02T08:00:00.000"));
        const HttpResult sold = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(sold.status, 200);
        const QVariantMap data = sold.map().value(QStringLiteral("data")).toMap();
        const qint64 id = data.value(QStringLiteral("id")).toLongLong();
        // The sale gets 5, the number the refused attempt would have had, so the refusal left no
        // gap.
        QCOMPARE(data.value(QStringLiteral("number")).toLongLong(), 5);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT cash_id FROM cash_documents WHERE document_id = ?"), {id}),
                 session);
        // With the 777 row this shows that the id sent was not stored: the single document still
        // has no remote_id.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents WHERE remote_id IS NULL")), 1);

        close();
        // There is no open session at this point, yet the answer is 200 with the same id. The key
        // is therefore recognised before the need for a session can refuse the request.
        const HttpResult again = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong(), id);
        // Nor is its annulment.
        QCOMPARE(f->del(QStringLiteral("/api/documents/%1").arg(id), token).status, 200);
        // One document, next number 6 and 98 units: the sale took 2 units once, the resend took
        // nothing more, and the annulment put nothing back.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 6);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 98);
    }

    void createWithoutSeriesStoresNothing()
    {
        // B999 is a series nobody stored. The message must name both the series and the
        // establishment, as the two together are what the lookup goes by.
        QVERIFY(start());
        const HttpResult r = f->post(QStringLiteral("/api/documents"), saleBody(QStringLiteral("B999")), token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("No se encontró serie para number=B999, establishment_id=1"));
        // Lines are counted apart from documents, since a refusal after the first insert could
        // leave them without a parent.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 0);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM document_items")), 0);

        // An unreadable body is the caller's fault.
        const HttpResult bad = f->request("POST", QStringLiteral("/api/documents"), "{not json", token);
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.message(), QStringLiteral("El cuerpo de la solicitud no es JSON válido"));
    }

    // A sale the shop cannot store as sent: 400, and no row, stock or
    // series number moves. A number sent as text that overflows a double
    // would otherwise be stored as infinity and set the stock to minus
    // infinity for good.
    void refusedSalesStoreNothing_data()
    {
        // A row names one field of the valid sale and what to put there. A text in `value` is sent
        // as a JSON text, a QByteArray as a bare literal, an invalid QVariant as a missing key.
        QTest::addColumn<QString>("list"); // "" for the sale itself
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        // The short form is enough for rows that only care about the overflow, as the check
        // compares the start of the message. Rows further down give the field's name and maximum
        // as well.
        const QString outOfRange = QStringLiteral("Número fuera de rango");
        // 1e400 is beyond the largest double, about 1.8e308. As a quoted text it passes the JSON
        // reader, so the route itself has to notice it when it turns the text into a number.
        QTest::newRow("quantity as text") << "document_items" << "quantity" << QVariant("1e400") << outOfRange;
        QTest::newRow("quantity negative") << "document_items" << "quantity" << QVariant("-1e400") << outOfRange;
        QTest::newRow("payment as text") << "document_payments" << "payment" << QVariant("1e400") << outOfRange;
        // The JSON reader itself refuses a number literal that overflows: the
        // body is unreadable.
        QTest::newRow("payment as a number") << "document_payments" << "payment" << QVariant(QByteArray("1e400"))
                                             << QStringLiteral("El cuerpo de la solicitud no es JSON válido");
        QTest::newRow("total as text") << "" << "total" << QVariant("1e400") << outOfRange;
        QTest::newRow("total igv as text") << "" << "total_igv" << QVariant("-1e999") << outOfRange;
        // The list as a whole is replaced by an empty one, so `list` is "" and the key names it:
        // this is a field of the sale, not of a line.
        QTest::newRow("no lines") << "" << "document_items" << QVariant(QVariantList{})
                                  << QStringLiteral("El documento no tiene items");
        // The sale is well formed, but init() inserted product 1 and no other. The id in the
        // message tells the cashier which line to look at.
        QTest::newRow("unknown product") << "document_items" << "item_id" << QVariant(77)
                                         << QStringLiteral("Producto no encontrado: 77");
        // A series this shop does not hold for the sale's establishment.
        const QString noSeries = QStringLiteral("No se encontró serie para number=");
        QTest::newRow("empty series") << "" << "series" << QVariant("") << noSeries + ", establishment_id=1";
        QTest::newRow("series -1") << "" << "series" << QVariant("-1") << noSeries + "-1, establishment_id=1";
        QTest::newRow("series of another establishment")
            << "" << "establishment_id" << QVariant(2) << noSeries + "F001, establishment_id=2";
        QTest::newRow("establishment 0") << "" << "establishment_id" << QVariant(0)
                                         << noSeries + "F001, establishment_id=0";
        // 9007199254740993 is 2^53 + 1, which no double can hold: it would turn into ...992. The
        // exact digits expected in the message show that the id was not passed through a double.
        QTest::newRow("establishment past 2^53")
            << "" << "establishment_id" << QVariant(QByteArray("9007199254740993"))
            << noSeries + "F001, establishment_id=9007199254740993";
        // A payment status that is neither true nor false.
        const QString badStatus = QStringLiteral("El estado (\"status\") de cada pago debe ser true o false");
        // A status is accepted as true, false, 1, 0, null or absent, which another test covers.
        // The rows here are close to those but not among them: texts, other numbers and a list.
        QTest::newRow("payment status as text") << "document_payments" << "status" << QVariant("sí") << badStatus;
        // The text "true" is refused although a QVariant holding it would convert to true, so the
        // check must look at the type and not just at the converted value.
        QTest::newRow("payment status \"true\"") << "document_payments" << "status" << QVariant("true") << badStatus;
        QTest::newRow("payment status 1e308") << "document_payments" << "status" << QVariant(QByteArray("1e308"))
                                              << badStatus;
        QTest::newRow("payment status 0.5") << "document_payments" << "status" << QVariant(0.5) << badStatus;
        QTest::newRow("payment status 2") << "document_payments" << "status" << QVariant(2) << badStatus;
        QTest::newRow("payment status a list") << "document_payments" << "status" << QVariant(QVariantList{true})
                                               << badStatus;
        // A number field that holds something else than a number, a quantity
        // not above 0 and a negative amount: named, before anything is
        // stored or numbered.
        const QString amount = QStringLiteral(" debe ser un número mayor o igual a 0");
        const QString quantity = QStringLiteral("El campo quantity del ítem 1 debe ser un número mayor que 0");
        const QString userId = QStringLiteral("El campo user_id debe ser un número entero");
        // The message counts payments and lines from 1: the first entry of the list is "del pago
        // 1" or "del ítem 1".
        QTest::newRow("payment \"abc\"") << "document_payments" << "payment" << QVariant("abc")
                                         << "El campo payment del pago 1" + amount;
        QTest::newRow("payment true") << "document_payments" << "payment" << QVariant(true)
                                      << "El campo payment del pago 1" + amount;
        QTest::newRow("payment negative") << "document_payments" << "payment" << QVariant(-11.8)
                                          << "El campo payment del pago 1" + amount;
        QTest::newRow("total \"abc\"") << "" << "total" << QVariant("abc") << "El campo total" + amount;
        // An empty text must not be read as 0. It would make this sale one with a total of 0 while
        // its line still sells for 11.80.
        QTest::newRow("total empty text") << "" << "total" << QVariant("") << "El campo total" + amount;
        QTest::newRow("total igv negative") << "" << "total_igv" << QVariant("-1.8") << "El campo total_igv" + amount;
        QTest::newRow("line total \"cuatro\"") << "document_items" << "total" << QVariant("cuatro")
                                               << "El campo total del ítem 1" + amount;
        QTest::newRow("unit price negative") << "document_items" << "unit_price" << QVariant(-5.9)
                                             << "El campo unit_price del ítem 1" + amount;
        QTest::newRow("quantity \"dos\"") << "document_items" << "quantity" << QVariant("dos") << quantity;
        QTest::newRow("quantity -3") << "document_items" << "quantity" << QVariant(-3) << quantity;
        // 0 is refused for a quantity but not for an amount, hence the two messages: "mayor que 0"
        // for quantities and "mayor o igual a 0" for amounts.
        QTest::newRow("quantity 0") << "document_items" << "quantity" << QVariant(0.0) << quantity;
        QTest::newRow("quantity null") << "document_items" << "quantity" << QVariant::fromValue(nullptr) << quantity;
        QTest::newRow("user id \"abc\"") << "" << "user_id" << QVariant("abc") << userId;
        QTest::newRow("user id \"1.5\"") << "" << "user_id" << QVariant("1.5") << userId;
        // The double 1.0 is refused even though its value is whole, while the integer 1 and the
        // text "1" are accepted elsewhere in these tests.
        QTest::newRow("user id 1.0") << "" << "user_id" << QVariant(1.0) << userId;
        // What a sale sold for and what was paid cannot be left out: each
        // would be stored as 0 (a sale of S/ 11.80 paid with 0).
        const QVariant absent;
        // Null and absent are separate rows because they reach the route differently, as a key
        // with a null value and as no key. Both have to end in the same message, not in a default
        // of 0.
        const QVariant null = QVariant::fromValue(nullptr);
        QTest::newRow("payment absent") << "document_payments" << "payment" << absent
                                        << "El campo payment del pago 1" + amount;
        QTest::newRow("payment null") << "document_payments" << "payment" << null
                                      << "El campo payment del pago 1" + amount;
        QTest::newRow("total absent") << "" << "total" << absent << "El campo total" + amount;
        QTest::newRow("total null") << "" << "total" << null << "El campo total" + amount;
        QTest::newRow("unit price absent") << "document_items" << "unit_price" << absent
                                           << "El campo unit_price del ítem 1" + amount;
        QTest::newRow("unit price null") << "document_items" << "unit_price" << null
                                         << "El campo unit_price del ítem 1" + amount;
        // Amounts and quantities no shop reaches, and numbers too large for
        // a double, name their field.
        const QString bound = QStringLiteral(" (máximo 1000000000)");
        // These name the field and the maximum, so that the cashier can find the amount in
        // question. The plain overflow text used above is the start of the same message.
        const QString paymentRange = "Número fuera de rango en el campo payment del pago 1" + bound;
        const QString quantityRange = "Número fuera de rango en el campo quantity del ítem 1" + bound;
        const QString totalRange = "Número fuera de rango en el campo total" + bound;
        QTest::newRow("quantity 1e16") << "document_items" << "quantity" << QVariant(QByteArray("1e16"))
                                       << quantityRange;
        // Half a unit above the maximum of 1000000000. The maximum itself is accepted, as
        // amountsAtTheBoundAreStored() shows, so the two tests together fix the limit on both
        // sides.
        QTest::newRow("quantity past the bound") << "document_items" << "quantity"
                                                 << QVariant(QByteArray("1000000000.5")) << quantityRange;
        QTest::newRow("payment 1e16") << "document_payments" << "payment" << QVariant(QByteArray("1e16"))
                                      << paymentRange;
        QTest::newRow("payment 1e300") << "document_payments" << "payment" << QVariant(QByteArray("1e300"))
                                       << paymentRange;
        // 1e309 overflows a double while 1e300 and 1e16 do not. The three are expected to give the
        // same message, so a caller need not know which kind of "too large" it met.
        QTest::newRow("payment \"1e309\"") << "document_payments" << "payment" << QVariant("1e309")
                                           << paymentRange;
        QTest::newRow("change 1e300") << "document_payments" << "change" << QVariant(QByteArray("1e300"))
                                      << "Número fuera de rango en el campo change del pago 1" + bound;
        QTest::newRow("total 1e16") << "" << "total" << QVariant(QByteArray("1e16")) << totalRange;
        QTest::newRow("total 1e300") << "" << "total" << QVariant(QByteArray("1e300")) << totalRange;
        QTest::newRow("total \"1e309\"") << "" << "total" << QVariant("1e309") << totalRange;
        QTest::newRow("unit price 1e300") << "document_items" << "unit_price" << QVariant(QByteArray("1e300"))
                                          << "Número fuera de rango en el campo unit_price del ítem 1" + bound;
        QTest::newRow("line total 1e16") << "document_items" << "total" << QVariant(QByteArray("1e16"))
                                         << "Número fuera de rango en el campo total del ítem 1" + bound;
        // For the exchange rate just the part up to the field's name is given here. The row "soles
        // at 1e16" in another test compares the maximum too.
        QTest::newRow("exchange rate \"1e309\"") << "" << "exchange_rate_sale" << QVariant("1e309")
                                                 << QStringLiteral("Número fuera de rango en el campo exchange_rate_sale");
        // A quantity within the bound whose presentation multiplies it past.
        QTest::newRow("presentation past the bound")
            << "document_items" << "item"
            << QVariant(QVariantMap{{QStringLiteral("id"), 1},
                                    {QStringLiteral("description"), QStringLiteral("GASEOSA 500ML")},
                                    {QStringLiteral("presentation"),
                                     QVariantMap{{QStringLiteral("quantity_unit"), QStringLiteral("1e16")}}}})
            << QStringLiteral("Número fuera de rango en el campo quantity del ítem 1 por quantity_unit de su "
                              "presentación (máximo 1000000000)");
    }
    void refusedSalesStoreNothing()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        QVERIFY(start());
        // init() leaves product 1 without stock. The 100 units inserted here are what
        // refusedStoringNothing() expects to find untouched.
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at) "
                                 "VALUES (1, 1, 100, '2024-05-01T00:00:00.000')"));
        // Built once and used for both the POST and the PUT below, so the update is judged on the
        // very bytes the new sale was refused for.
        const QByteArray json = saleJson(list, key, value);

        const int status = 400;
        refusedStoringNothing(json, message);
        // A failed check inside the helper ends the helper, not this function. Without this the
        // test would go on and report follow-up failures that hide the first one.
        if (QTest::currentTestFailed())
            return;

        // An update that carries the same number is refused as well (the
        // lines of a stored sale are not judged again: an annulment resends
        // them as they are).
        const qint64 id = createSale();
        QVERIFY(id > 0);
        // The valid sale takes 2 of the 100 units, which also shows that the refusal before it
        // left the shop able to sell. The refused update further down has to leave this 98 as it
        // is.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 98);
        // Nor is the series of a stored sale: it keeps its number.
        if (key == QLatin1String("document_items") || key == QLatin1String("item_id")
            || key == QLatin1String("item") || key == QLatin1String("series")
            || key == QLatin1String("establishment_id"))
            return;
        // The path names the stored sale and the body is the refused one, so its values would
        // replace those of a good sale if the update were accepted.
        const HttpResult put = f->request("PUT", QStringLiteral("/api/documents/%1").arg(id), json, token);
        QCOMPARE(put.status, status);
        if (status == 400)
            QVERIFY2(put.message().startsWith(message), qPrintable(put.message()));
        // An accepted update would set "PENDING_UPDATE". Finding "PENDING_CREATE" still there
        // means that the refused one did not write to the document's row.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents WHERE sync_status = 'PENDING_CREATE'")), 1);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 98);
    }

    // What only a new sale is held to: a line that says what it sold for, a
    // presentation that holds base units, an IGV rate that is a percentage,
    // an exchange rate that is one. Refused as above, while a stored sale
    // that carries it is updated as sent (an annulment resends a sale as it
    // was stored), its rate being the one stored.
    void refusedNewSalesOnly_data()
    {
        QTest::addColumn<QString>("list"); // "" for the sale itself
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        // Replaces the line's whole "item" record, so id and description are repeated and the
        // presentation is the one thing added. The units are sent as a text, as in "-12".
        const auto presentation = [](const QVariant &unit) {
            return QVariant(QVariantMap{{QStringLiteral("id"), 1},
                                        {QStringLiteral("description"), QStringLiteral("GASEOSA 500ML")},
                                        {QStringLiteral("presentation"),
                                         QVariantMap{{QStringLiteral("quantity_unit"), unit}}}});
        };
        // The message blames quantity_unit and not the line's quantity, which is a valid 2.
        // Multiplied out, -12 units would make the sale add 24 units to the stock instead of
        // taking them.
        const QString factor =
            QStringLiteral("El campo quantity_unit de la presentación del ítem 1 debe ser un número mayor que 0");
        QTest::newRow("presentation of -1 units") << "document_items" << "item" << presentation("-1") << factor;
        QTest::newRow("presentation of -12 units") << "document_items" << "item" << presentation("-12") << factor;
        QTest::newRow("presentation of 0 units") << "document_items" << "item" << presentation("0") << factor;
        const QString lineTotal = QStringLiteral("El campo total del ítem 1 debe ser un número mayor o igual a 0");
        QTest::newRow("line total absent") << "document_items" << "total" << QVariant() << lineTotal;
        QTest::newRow("line total null") << "document_items" << "total" << QVariant::fromValue(nullptr) << lineTotal;
        const QString igv = QStringLiteral("El campo percentage_igv del ítem 1 debe ser un número de 0 a 100");
        // The rate is a percentage from 0 to 100, so 18 means 18 %. The three rows go past both
        // ends: 1000, -18 and, just above the top, 100.5 sent as a text.
        QTest::newRow("igv 1000 %") << "document_items" << "percentage_igv" << QVariant(1000) << igv;
        QTest::newRow("igv -18 %") << "document_items" << "percentage_igv" << QVariant(-18) << igv;
        QTest::newRow("igv 100.5 %") << "document_items" << "percentage_igv" << QVariant("100.5") << igv;
        // The stored sale holds the rate 0 the reader gave its absent one:
        // an update that keeps it is no change of its rate.
        QTest::newRow("exchange rate 0") << "" << "exchange_rate_sale" << QVariant(0)
                                         << QStringLiteral("El campo exchange_rate_sale debe ser un número mayor que 0");
    }
    void refusedNewSalesOnly()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        QVERIFY(start());
        QSqlDatabase db = DatabaseHelper::instance().database();
        Sql::exec(db, QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at) "
                                     "VALUES (1, 1, 100, '2024-05-01T00:00:00.000')"));
        // The seller's open cash session.
        Sql::exec(db, QStringLiteral("INSERT INTO cash (user_id, date_opening, time_opening, state, created_at, "
                                     "updated_at) VALUES (1, '2024-05-01', '08:00:00', 1, "
                                     "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000')"));
        // The same bytes are refused as a new sale and then accepted as an update of a stored one.
        // That difference is what the test is about, so they must not be built twice with
        // different content.
        const QByteArray json = saleJson(list, key, value);
        refusedStoringNothing(json, message);
        if (QTest::currentTestFailed())
            return;

        const qint64 id = createSale();
        QVERIFY(id > 0);
        const HttpResult put = f->request("PUT", QStringLiteral("/api/documents/%1").arg(id), json, token);
        // Compare the test before this one, where the same step expects 400. A check moved from
        // the new-sale rules to the common ones would fail here first.
        QCOMPARE(put.status, 200);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
        // The update carries a line for the same product but takes no further stock: 100 less the
        // 2 of the original sale.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 98);
    }

    // A new sale names its currency, and one in another currency than soles
    // its exchange rate: else its session would count it as nothing. Refused
    // as above, and so is an update that changes a stored sale's currency or
    // rate to it; a sale in soles needs no rate, and one in dollars counts at
    // its rate.
    void aNewSaleNamesItsCurrencyAndRate_data()
    {
        // Currency and rate are given together, as whether a rate is needed depends on the
        // currency. Refused rows give 0.0 in `counted`, which is not read for them.
        QTest::addColumn<QVariant>("currency"); // invalid: the key left out
        QTest::addColumn<QVariant>("rate");     // invalid: the key left out
        QTest::addColumn<QString>("message");   // empty: stored
        QTest::addColumn<double>("counted");    // the session's sales once stored
        const QVariant absent;
        const QVariant null = QVariant::fromValue(nullptr);
        const QString currency = QStringLiteral("El campo currency_type_id debe ser un código de moneda");
        const QString rate = QStringLiteral("El campo exchange_rate_sale debe ser un número mayor que 0");
        QTest::newRow("dollars, no rate") << QVariant("USD") << absent << rate << 0.0;
        QTest::newRow("dollars, rate null") << QVariant("USD") << null << rate << 0.0;
        // "pen" is not taken as "PEN": the comparison respects case, so it counts as another
        // currency and needs a rate.
        QTest::newRow("soles in small letters, no rate") << QVariant("pen") << absent << rate << 0.0;
        QTest::newRow("no currency") << absent << QVariant(3.75) << currency << 0.0;
        QTest::newRow("currency null") << null << absent << currency << 0.0;
        QTest::newRow("currency empty") << QVariant("") << absent << currency << 0.0;
        // A valid rate is sent along, so that the blanks in the currency are the one thing wrong.
        // The same goes for the rows with no currency and with a number as currency.
        QTest::newRow("currency of blanks") << QVariant("  ") << QVariant(1) << currency << 0.0;
        QTest::newRow("currency a number") << QVariant(1) << QVariant(1) << currency << 0.0;
        // Soles can do without a rate, but a rate that is sent is still checked, so -1 and 1e16
        // are refused here too.
        QTest::newRow("soles at -1") << QVariant("PEN") << QVariant(-1) << rate << 0.0;
        QTest::newRow("soles at 1e16")
            << QVariant("PEN") << QVariant(1e16)
            << QStringLiteral("Número fuera de rango en el campo exchange_rate_sale (máximo 1000000000)") << 0.0;
        // Without a rate, soles count at their face value, 11.8. A rate read as 0 and multiplied
        // in would give 0.
        QTest::newRow("soles, no rate") << QVariant("PEN") << absent << QString() << 11.8;
        QTest::newRow("soles, rate null") << QVariant("PEN") << null << QString() << 11.8;
        // 11.80 dollars at 3.75 are 44.25 soles, the figure the session has to show.
        QTest::newRow("dollars at 3.75") << QVariant("USD") << QVariant(3.75) << QString() << 44.25;
    }
    void aNewSaleNamesItsCurrencyAndRate()
    {
        QFETCH(QVariant, currency);
        QFETCH(QVariant, rate);
        QFETCH(QString, message);
        QFETCH(double, counted);
        QVERIFY(start());
        QSqlDatabase db = DatabaseHelper::instance().database();
        Sql::exec(db, QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at) "
                                     "VALUES (1, 1, 100, '2024-05-01T00:00:00.000')"));
        QVariantMap body = saleBody();
        // Removing matters for the currency, since saleBody() already puts "PEN" there: the row
        // without a currency has to take it out and not merely leave it unset.
        const auto set = [&body](const QString &key, const QVariant &value) {
            if (value.isValid())
                body.insert(key, value);
            else
                body.remove(key);
        };
        set(QStringLiteral("currency_type_id"), currency);
        set(QStringLiteral("exchange_rate_sale"), rate);
        const QByteArray json = Json::encode(body);

        if (message.isEmpty()) {
            const HttpResult r = f->request("POST", QStringLiteral("/api/documents"), json, token);
            QCOMPARE(r.status, 200);
            const qint64 id = r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
            // The optional is dereferenced unchecked because the id comes from a reply just
            // verified as 200, so the row has to exist.
            const QVariantMap row = *Sql::selectOne(
                db, QStringLiteral("SELECT currency_type_id, number FROM documents WHERE id = ?"),
                {id});
            QCOMPARE(row.value(QStringLiteral("currency_type_id")).toString(), currency.toString());
            QCOMPARE(row.value(QStringLiteral("number")).toLongLong(), 5);
            // The session is looked up through the link stored with the sale, so a sale without a
            // link would give no session to count and fail below.
            const qint64 cashId =
                documentRoutesCount(QStringLiteral("SELECT cash_id FROM cash_documents WHERE document_id = ?"), {id});
            // QCOMPARE allows doubles a small relative difference, so the product of total and
            // rate need not match the literal to the last bit.
            QCOMPARE(CashLocalDataSource::sessionSales(db, cashId), counted);
            // Accepted rows end here. What follows sends the same body as an update and expects a
            // refusal, which holds for refused rows only.
            return;
        }
        refusedStoringNothing(json, message);
        if (QTest::currentTestFailed())
            return;

        // A stored sale in soles (its rate stored as 0) is not changed to it.
        const qint64 id = createSale();
        QVERIFY(id > 0);
        // The stored sale is in soles and the body brings the refused currency or rate, so this is
        // a change and is held to the rules of a new sale.
        const HttpResult put = f->request("PUT", QStringLiteral("/api/documents/%1").arg(id), json, token);
        QCOMPARE(put.status, 400);
        QVERIFY2(put.message().startsWith(message), qPrintable(put.message()));
        const QVariantMap row = *Sql::selectOne(
            db, QStringLiteral("SELECT currency_type_id, exchange_rate_sale, sync_status FROM documents WHERE id = ?"),
            {id});
        // Currency, rate and sync state are compared together as one map. A refusal that had
        // already written one of the three would fail here even though it answered 400.
        QCOMPARE(row, (QVariantMap{{QStringLiteral("currency_type_id"), QStringLiteral("PEN")},
                                   {QStringLiteral("exchange_rate_sale"), 0.0},
                                   {QStringLiteral("sync_status"), QStringLiteral("PENDING_CREATE")}}));
    }

    // A stored sale counts in its session by its currency and rate: an
    // update that changes either is held to what a new sale is held to
    // (refused, nothing changed, the session's figure kept), one that keeps
    // them as the sale's reading gives them is written, annulments and
    // edits alike, and a currency the shop does not list is taken as sent.
    void anUpdateKeepsOrMendsTheCurrencyAndRate_data()
    {
        // Each row starts from a sale stored in dollars at 3.75 and changes at most one field of
        // what a client would read back, as an edit or an annulment does.
        QTest::addColumn<QString>("key");     // the field changed on the sale as read; "" for none
        QTest::addColumn<QVariant>("value");  // invalid: the key left out
        QTest::addColumn<QString>("message"); // empty: written
        QTest::addColumn<double>("counted");  // the session's sales afterwards
        const QVariant absent;
        const QVariant null = QVariant::fromValue(nullptr);
        const QString currency = QStringLiteral("El campo currency_type_id debe ser un código de moneda");
        const QString rate = QStringLiteral("El campo exchange_rate_sale debe ser un número mayor que 0");
        // US$ 11.80 at 3.75.
        const double asStored = 44.25;
        // Leaving the rate out is a change, not a way to keep the stored one: the update is taken
        // as the whole sale, so a missing rate would replace 3.75 with nothing.
        QTest::newRow("without the rate") << "exchange_rate_sale" << absent << rate << asStored;
        QTest::newRow("rate null") << "exchange_rate_sale" << null << rate << asStored;
        QTest::newRow("rate 0") << "exchange_rate_sale" << QVariant(0) << rate << asStored;
        QTest::newRow("without the currency") << "currency_type_id" << absent << currency << asStored;
        QTest::newRow("currency null") << "currency_type_id" << null << currency << asStored;
        QTest::newRow("currency 5") << "currency_type_id" << QVariant(5) << currency << asStored;
        QTest::newRow("keeping the stored values") << "" << QVariant() << QString() << asStored;
        // State "11" is the annulled one, the same that a DELETE leaves. The sale keeps its
        // currency and rate but no longer counts, so the session falls from 44.25 to 0.
        QTest::newRow("annulled as read") << "state_type_id" << QVariant("11") << QString() << 0.0;
        // 11.80 at 3.80 are 44.84. The session's figure follows the new rate, so it is worked out
        // from the sale as it now stands and not fixed when it was sold.
        QTest::newRow("at another rate") << "exchange_rate_sale" << QVariant("3.80") << QString() << 44.84;
        QTest::newRow("in \"usd\"") << "currency_type_id" << QVariant("usd") << QString() << asStored;
        // A code the shop does not know is stored as sent and counts at the rate the sale already
        // has, so the figure stays at 44.25.
        QTest::newRow("in \"XYZ\"") << "currency_type_id" << QVariant("XYZ") << QString() << asStored;
        // Two fields change in this row: the test below also removes the rate. Changed to soles,
        // the sale counts at its face value of 11.8.
        QTest::newRow("in soles without the rate") << "currency_type_id" << QVariant("PEN") << QString() << 11.8;
    }
    void anUpdateKeepsOrMendsTheCurrencyAndRate()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        QFETCH(double, counted);
        QVERIFY(start());
        QSqlDatabase db = DatabaseHelper::instance().database();
        QVariantMap sale = saleBody();
        sale.insert(QStringLiteral("currency_type_id"), QStringLiteral("USD"));
        sale.insert(QStringLiteral("exchange_rate_sale"), 3.75);
        const HttpResult sold = f->post(QStringLiteral("/api/documents"), sale, token);
        QCOMPARE(sold.status, 200);
        const qint64 id = sold.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        const qint64 cashId =
            documentRoutesCount(QStringLiteral("SELECT cash_id FROM cash_documents WHERE document_id = ?"), {id});
        // Checks the starting figure first. Without it a refused row could pass with a session
        // that had been wrong from the beginning.
        QCOMPARE(CashLocalDataSource::sessionSales(db, cashId), 44.25);
        // Reads the row anew at each call, so it can be called before and after an update and the
        // two results compared.
        const auto money = [&] {
            return *Sql::selectOne(db,
                                   QStringLiteral("SELECT currency_type_id, exchange_rate_sale, state_type_id, "
                                                  "sync_status FROM documents WHERE id = ?"),
                                   {id});
        };
        const QVariantMap before = money();

        // The sale as read, "in soles without the rate" leaving its rate out.
        QVariantMap update = stored(id);
        if (!key.isEmpty()) {
            if (value.isValid())
                update.insert(key, value);
            else
                update.remove(key);
        }
        if (key == QLatin1String("currency_type_id") && value == QVariant("PEN"))
            update.remove(QStringLiteral("exchange_rate_sale"));
        // Both ways to update are tried one after the other: PUT with the id in the path, then
        // POST with the id inside the body. The second starts from what the first left, so
        // accepted rows also show that sending the same update twice does not change the figure
        // again.
        for (const bool viaPost : {false, true}) {
            const HttpResult r = viaPost ? f->post(QStringLiteral("/api/documents"), update, token)
                                         : f->put(QStringLiteral("/api/documents/%1").arg(id), update, token);
            if (message.isEmpty()) {
                QCOMPARE(r.status, 200);
                QCOMPARE(money().value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
                if (key == QLatin1String("currency_type_id"))
                    QCOMPARE(money().value(key).toString(), value.toString());
            } else {
                QCOMPARE(r.status, 400);
                QCOMPARE(r.message(), message);
                // The whole row is compared with the one read before the loop, so the second
                // refusal is checked against the original sale too.
                QCOMPARE(money(), before);
            }
            // Outside the branches on purpose: a refusal must keep the session's figure just as an
            // accepted update must move it to the expected one.
            QCOMPARE(CashLocalDataSource::sessionSales(db, cashId), counted);
        }
    }

    // Numbers sent as numeric texts, as the back office's records may send
    // them, are stored as the numbers they hold.
    void numericTextsAreReadAsNumbers()
    {
        QVERIFY(start());
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at) "
                                 "VALUES (1, 1, 100, '2024-05-01T00:00:00.000')"));
        QVariantMap body = saleBody();
        body.insert(QStringLiteral("user_id"), QStringLiteral("1"));
        body.insert(QStringLiteral("total"), QStringLiteral("11.80"));
        QVariantMap line = body.value(QStringLiteral("document_items")).toList().first().toMap();
        // The blanks around the 2 are part of the case: the text has to be read as the number 2 in
        // spite of them.
        line.insert(QStringLiteral("quantity"), QStringLiteral(" 2 "));
        line.insert(QStringLiteral("unit_price"), QStringLiteral("5.90"));
        body.insert(QStringLiteral("document_items"), QVariantList{line});
        QVariantMap payment = body.value(QStringLiteral("document_payments")).toList().first().toMap();
        // 4.50 differs from the 11.8 of saleBody(), so the stored value can only come from this
        // text. It is also less than the total, which does not stop the sale from being stored.
        payment.insert(QStringLiteral("payment"), QStringLiteral("4.50"));
        payment.insert(QStringLiteral("change"), QStringLiteral("0"));
        body.insert(QStringLiteral("document_payments"), QVariantList{payment});

        const HttpResult r = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(r.status, 200);
        const qint64 id = r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        // A missing row becomes an empty map, so the comparisons below fail with a message instead
        // of the test reading an empty optional.
        const auto row = [&](const QString &sql) {
            return Sql::selectOne(DatabaseHelper::instance().database(), sql, {id}).value_or(QVariantMap());
        };
        const QVariantMap sale = row(QStringLiteral("SELECT user_id, total, number FROM documents WHERE id = ?"));
        QCOMPARE(sale.value(QStringLiteral("user_id")).toLongLong(), 1);
        QCOMPARE(sale.value(QStringLiteral("total")).toDouble(), 11.8);
        QCOMPARE(sale.value(QStringLiteral("number")).toLongLong(), 5);
        const QVariantMap stored =
            row(QStringLiteral("SELECT quantity, unit_price FROM document_items WHERE document_id = ?"));
        QCOMPARE(stored.value(QStringLiteral("quantity")).toDouble(), 2.0);
        QCOMPARE(stored.value(QStringLiteral("unit_price")).toDouble(), 5.9);
        QCOMPARE(row(QStringLiteral("SELECT payment FROM document_payments WHERE document_id = ?"))
                     .value(QStringLiteral("payment"))
                     .toDouble(),
                 4.5);
        // Shows that the text quantity was used in the arithmetic as well as stored: " 2 " took 2
        // units from 100.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")), 98);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 6);
    }

    // The bound on amounts and quantities is past anything a shop sells:
    // a sale at it is stored as sent.
    void amountsAtTheBoundAreStored_data()
    {
        // `key` serves twice, as the JSON field to change and as the column to read back, so a row
        // can only name fields whose column in `table` has the same name.
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("table");
        // addRow() takes a printf-style format, unlike newRow(). A percent sign in one of these
        // names would have to be doubled.
        QTest::addRow("payment 999999.99") << "document_payments" << "payment" << QVariant(999999.99)
                                           << "document_payments";
        QTest::addRow("payment \"999999.99\"") << "document_payments" << "payment" << QVariant("999999.99")
                                               << "document_payments";
        // The maximum is sent once as 1e9, once written out and once as an integer, as the way a
        // number is written must not change where the limit lies.
        QTest::addRow("total at the bound") << "" << "total" << QVariant(QByteArray("1e9")) << "documents";
        QTest::addRow("unit price at the bound") << "document_items" << "unit_price"
                                                 << QVariant(QByteArray("1000000000")) << "document_items";
        QTest::addRow("quantity at the bound") << "document_items" << "quantity" << QVariant(1000000000)
                                               << "document_items";
    }
    void amountsAtTheBoundAreStored()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, table);
        QVERIFY(start());
        // No stock row exists for product 1 in this test, so selling a billion units is not a
        // matter of stock: the sale is stored all the same.
        const HttpResult r = f->request("POST", QStringLiteral("/api/documents"), saleJson(list, key, value), token);
        QCOMPARE(r.status, 200);
        const qint64 id = r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        // A document is found by its own id, its lines and payments by the document they belong
        // to. Each table holds a single matching row, because the sale has one line and one
        // payment.
        const QString column = table == QLatin1String("documents") ? QStringLiteral("id") : QStringLiteral("document_id");
        const double stored = Sql::scalar(DatabaseHelper::instance().database(),
                                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(key, table, column),
                                          {id})
                                  .toDouble();
        // A QByteArray holds the literal as text, so it is parsed here with the same meaning it
        // has in the JSON: "1e9" is 1000000000.
        const double sent = value.typeId() == QMetaType::QByteArray ? value.toByteArray().toDouble() : value.toDouble();
        QCOMPARE(stored, sent);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")), 6);
    }

    // The reply to a new sale lists every payment stored with it, as stored
    // (an inactive one too), whatever status the caller gave it.
    void theReplyListsThePaymentsStored_data()
    {
        // The status changes on the first payment only. `active` is what the database must hold
        // for it; null and absent are both stored as inactive.
        QTest::addColumn<QVariant>("status"); // invalid: no "status" key
        QTest::addColumn<bool>("active");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << false;
        QTest::newRow("absent") << QVariant() << false;
    }
    void theReplyListsThePaymentsStored()
    {
        QFETCH(QVariant, status);
        QFETCH(bool, active);
        QVERIFY(start());
        QVariantMap body = saleBody();
        QVariantList payments = body.value(QStringLiteral("document_payments")).toList();
        QVariantMap first = payments.first().toMap();
        if (status.isValid())
            first.insert(QStringLiteral("status"), status);
        else
            first.remove(QStringLiteral("status"));
        // Taken from the original list, before it is replaced, so the second payment keeps the
        // status of saleBody() whatever the row does to the first. The other method id tells the
        // two apart.
        QVariantMap second = payments.first().toMap();
        second.insert(QStringLiteral("payment_method_type_id"), QStringLiteral("14"));
        payments = {first, second};
        body.insert(QStringLiteral("document_payments"), payments);

        const HttpResult r = f->post(QStringLiteral("/api/documents"), body, token);
        QCOMPARE(r.status, 200);
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        // The rows are read in order of id and compared by position with the reply, so the reply
        // has to list the payments in the order they were stored.
        const QList<QVariantMap> rows =
            Sql::select(DatabaseHelper::instance().database(),
                        QStringLiteral("SELECT id, payment_method_type_id, status FROM document_payments "
                                       "WHERE document_id = ? ORDER BY id"),
                        {data.value(QStringLiteral("id"))});
        const QVariantList replied = data.value(QStringLiteral("document_payments")).toList();
        QCOMPARE(rows.size(), 2);
        // The count is checked before the loop because the loop indexes `replied` by the number of
        // rows. A reply that left out the inactive payment would be caught here and not by an
        // index out of range.
        QCOMPARE(replied.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap payment = replied.at(i).toMap();
            QCOMPARE(payment.value(QStringLiteral("id")).toLongLong(), rows.at(i).value(QStringLiteral("id")).toLongLong());
            QCOMPARE(payment.value(QStringLiteral("payment_method_type_id")).toString(),
                     rows.at(i).value(QStringLiteral("payment_method_type_id")).toString());
            QCOMPARE(payment.value(QStringLiteral("status")).toBool(), rows.at(i).value(QStringLiteral("status")).toBool());
        }
        // Without this the test could pass with reply and table agreeing on the wrong status: the
        // loop compares them with each other, not with what the row expects.
        QCOMPARE(rows.first().value(QStringLiteral("status")).toBool(), active);
    }

    void readOfUnknownOrNonNumericIdIs404()
    {
        QVERIFY(start());
        // "abc" is no number and 4242 is an id that does not exist. Both get the same 404, so a
        // malformed id is not reported as a server error or as a bad request.
        for (const QString &path : {QStringLiteral("/api/documents/abc"), QStringLiteral("/api/documents/4242")}) {
            const HttpResult r = f->get(path, token);
            QCOMPARE(r.status, 404);
            QCOMPARE(r.message(), QStringLiteral("Documento no encontrado"));
            QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        }
    }

    void updatesKeepNumberAndRefuseMissingDocuments()
    {
        QVERIFY(start());
        const qint64 id = createSale();
        QVERIFY(id > 0);

        // PUT: the path id, "PENDING_UPDATE", the stored number kept.
        QVariantMap changed = stored(id);
        changed.insert(QStringLiteral("customer"), QStringLiteral("MARIA COMPRADORA"));
        changed.insert(QStringLiteral("id"), 999); // the path wins
        const HttpResult put = f->put(QStringLiteral("/api/documents/%1").arg(id), changed, token);
        QCOMPARE(put.status, 200);
        QCOMPARE(put.message(), QStringLiteral("Documento actualizado correctamente"));
        QCOMPARE(put.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong(), id);
        // Read again after the PUT, so the POST below starts from the changed sale and has its id,
        // which is what makes that POST an update.
        QVariantMap now = stored(id);
        QCOMPARE(now.value(QStringLiteral("customer")).toString(), QStringLiteral("MARIA COMPRADORA"));
        QCOMPARE(now.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(now.value(QStringLiteral("number")).toLongLong(), 5);

        // POST with an id updates in place.
        now.insert(QStringLiteral("customer"), QStringLiteral("PEDRO"));
        const HttpResult post = f->post(QStringLiteral("/api/documents"), now, token);
        QCOMPARE(post.status, 200);
        QCOMPARE(post.message(), QStringLiteral("Documento procesado exitosamente."));
        QCOMPARE(stored(id).value(QStringLiteral("customer")).toString(), QStringLiteral("PEDRO"));
        // Still one document after a PUT and a POST: neither of them stored a second sale.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);

        // A document that does not exist: 404, and no orphan lines or payments.
        QVariantMap ghost = saleBody();
        // The body is otherwise a valid sale, so its lines and payments could be written under
        // document 4242 if the route inserted them before making sure that the document exists.
        ghost.insert(QStringLiteral("id"), 4242);
        const HttpResult putMissing = f->put(QStringLiteral("/api/documents/4242"), ghost, token);
        QCOMPARE(putMissing.status, 404);
        QCOMPARE(putMissing.message(), QStringLiteral("Documento no encontrado"));
        const HttpResult postMissing = f->post(QStringLiteral("/api/documents"), ghost, token);
        QCOMPARE(postMissing.status, 404);
        QCOMPARE(postMissing.message(), QStringLiteral("Documento no encontrado"));
        // Checked by document id and not by total, as the sale stored earlier in this test has a
        // line and a payment of its own.
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM document_items WHERE document_id = 4242")), 0);
        QCOMPARE(documentRoutesCount(QStringLiteral("SELECT COUNT(*) FROM document_payments WHERE document_id = 4242")), 0);
    }

    void deleteVoidsTheDocument()
    {
        QVERIFY(start());
        const qint64 id = createSale();
        const HttpResult r = f->del(QStringLiteral("/api/documents/%1").arg(id), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Documento eliminado correctamente"));
        QCOMPARE(r.map().value(QStringLiteral("data")), QVariant(QString()));
        // The sale can still be read after the DELETE: the row stays, with its state set to "11"
        // and marked for the deletion to be passed on.
        const QVariantMap now = stored(id);
        QCOMPARE(now.value(QStringLiteral("state_type_id")).toString(), QStringLiteral("11"));
        QCOMPARE(now.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_DELETE"));

        // Voided documents stay listed; an unknown id answers the same.
        QCOMPARE(f->get(QStringLiteral("/api/documents"), token).map().value(QStringLiteral("data")).toList().size(), 1);
        QCOMPARE(f->del(QStringLiteral("/api/documents/4242"), token).status, 200);
    }

    void listPagesFiltersAndSearches()
    {
        QVERIFY(start());
        // Three sales on F001, one of them for another customer. The counts below rest on these: 3
        // in all, 1 for the search by name, and 2 pages of at most 2.
        QVERIFY(createSale() > 0);
        QVERIFY(createSale(QStringLiteral("MARIA COMPRADORA")) > 0);
        QVERIFY(createSale() > 0);

        // A start date far in the past lets every sale through, so the filter is exercised and
        // echoed back without narrowing the result.
        const HttpResult r = f->get(
            QStringLiteral("/api/documents?Page=1&PageSize=2&series=F001&start_date=2000-01-01"), token);
        QCOMPARE(r.status, 200);
        const QVariantMap meta = r.map().value(QStringLiteral("meta")).toMap();
        // The same paging data is given twice, in the body's "meta" and as JSON in a header, and
        // the two have to agree.
        QCOMPARE(Json::decode(r.header("X-Pagination")).toMap(), meta);
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toLongLong(), 3);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toLongLong(), 2);
        QCOMPARE(meta.value(QStringLiteral("hasNextPage")).toBool(), true);
        QCOMPARE(meta.value(QStringLiteral("totalAmount")).toDouble(), 0.0);
        // The link to the next page has to keep the page size and the filters. Without them,
        // following it would list other sales than the first page did.
        QVERIFY(meta.value(QStringLiteral("nextPageUrl")).toString().contains(QStringLiteral("?Page=2&PageSize=2&series=F001")));
        const QVariantMap applied = meta.value(QStringLiteral("appliedFilters")).toMap();
        QCOMPARE(applied.value(QStringLiteral("series")).toString(), QStringLiteral("F001"));
        const QVariantMap range = applied.value(QStringLiteral("date_of_issue")).toMap();
        QCOMPARE(range.value(QStringLiteral("start")).toString(), QStringLiteral("2000-01-01"));
        // An end date that was not sent is reported as null and not left out. contains() is needed
        // because value() on a missing key also gives something for which isNull() is true.
        QVERIFY(range.contains(QStringLiteral("end")) && range.value(QStringLiteral("end")).isNull());
        const QVariantList data = r.map().value(QStringLiteral("data")).toList();
        // 2 of the 3 sales: "data" is cut to the page, while totalCount above counts every match.
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.first().toMap().value(QStringLiteral("document_items")).toList().size(), 1);

        struct Case {
            QString query;
            qint64 expected;
        };
        // Each query is sent alone and without a page size, so up to 3 matches have to fit on one
        // page of the default size.
        const QList<Case> cases{
            {QStringLiteral("value=maria"), 1},           // the customer's name, any case
            {QStringLiteral("end_date=2000-01-01"), 0},   // up to a date before every sale
            {QStringLiteral("series=B001"), 0},
            {QStringLiteral("start_created_at=2000-01-01&end_created_at=2999-01-01"), 3},
        };
        for (const Case &c : cases) {
            const HttpResult page = f->get(QStringLiteral("/api/documents?") + c.query, token);
            QCOMPARE(page.status, 200);
            QCOMPARE(page.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toLongLong(),
                     c.expected);
            QCOMPARE(page.map().value(QStringLiteral("data")).toList().size(), int(c.expected));
        }

        // Oversized pages are served at the largest page size.
        const HttpResult huge = f->get(QStringLiteral("/api/documents?PageSize=500000"), token);
        QCOMPARE(huge.status, 200);
        QCOMPARE(huge.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("pageSize")).toInt(),
                 RouteHelpers::MaxPageSize);

        // 0 is refused while a size that is too large is cut down: the first gives no page to
        // serve, the second still has a sensible answer.
        const HttpResult zero = f->get(QStringLiteral("/api/documents?PageSize=0"), token);
        QCOMPARE(zero.status, 400);
        QCOMPARE(zero.message(), QStringLiteral("Parámetro inválido: el tamaño de página debe ser mayor que 0"));
    }

    void printsOnTheLoopbackPrinter()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        usePrinter(QStringLiteral("Caja 1"), QStringLiteral("127.0.0.1"));
        // Made and put into the container before start(), so the routes work with a service that
        // prints to the listener's port and gives up quickly, not with one set for a real printer.
        auto service = std::make_shared<PrinterService>();
        service->setNetworkPort(printer.port());
        service->setTimings(shortTimings());
        Container::put<PrinterService>(service);
        QVERIFY(start());

        const qint64 id = createSale();
        const HttpResult r = f->post(QStringLiteral("/api/documents/print"), printBody(stored(id)), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Documento impreso correctamente en Caja 1"));
        // The document is named as series and number: F001 and 5, the number the sale got when it
        // was stored.
        QCOMPARE(r.map().value(QStringLiteral("data")).toString(), QStringLiteral("Impresión exitosa: F001-5"));
        // The HTTP answer can arrive before the listener has read all the bytes. QTRY keeps the
        // event loop running and looks again until the name shows up or 3 seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT(printer.received().contains(DocumentRoutesCustomer.toLatin1()), 3000);
    }

    void printFailuresAreReportedAsFailures()
    {
        // A port on which nothing listens, so a connection to it fails. It matters for the last
        // case alone; the earlier ones end before any connection is tried.
        const quint16 deadPort = closedPort();
        auto service = std::make_shared<PrinterService>();
        service->setNetworkPort(deadPort);
        service->setTimings(shortTimings());
        Container::put<PrinterService>(service);
        QVERIFY(start());
        const QVariantMap sale = stored(createSale());
        // Expected twice: with no printer saved at all, and with one that has a name but no
        // address. The second cannot be printed to, so it counts as not available.
        const QString noPrinter =
            QStringLiteral("No se encontraron impresoras disponibles en el servidor. Configure una impresora primero.");

        // No printer saved, and a name without an address.
        HttpResult r = f->post(QStringLiteral("/api/documents/print"), printBody(sale), token);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.message(), noPrinter);
        usePrinter(QStringLiteral("Caja 1"), QString());
        r = f->post(QStringLiteral("/api/documents/print"), printBody(sale), token);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.message(), noPrinter);

        // Incomplete requests and a sale without lines.
        QVariantMap noCompany = printBody(sale);
        // A null company, where the PDF test removes the establishment altogether. Both count as
        // an incomplete request, answered 400 because it is the caller's to put right, unlike the
        // 500 for a missing printer.
        noCompany.insert(QStringLiteral("company"), QVariant());
        r = f->post(QStringLiteral("/api/documents/print"), noCompany, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("Datos incompletos para imprimir"));
        // The stored sale keeps its line; only the copy in the request has none. The refusal shows
        // that the route judges the document it was sent.
        QVariantMap empty = sale;
        empty.insert(QStringLiteral("document_items"), QVariantList());
        r = f->post(QStringLiteral("/api/documents/print"), printBody(empty), token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("El documento no tiene items para imprimir"));

        // A printer nobody answers at: a failure, never "impreso".
        usePrinter(QStringLiteral("Caja 1"), QStringLiteral("127.0.0.1"));
        r = f->post(QStringLiteral("/api/documents/print"), printBody(sale), token);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        // Only the beginning is compared because the rest depends on the error of the connection.
        // The next check makes sure that the printer's name is in it.
        QVERIFY2(r.message().startsWith(QStringLiteral("Error imprimiendo en servidor local: ")), qPrintable(r.message()));
        QVERIFY(r.message().contains(QStringLiteral("Caja 1")));
        QVERIFY(!r.message().contains(QStringLiteral("impreso correctamente")));
    }

    void rendersPdfWithoutFetchingClientLogo()
    {
        // A client-sent logo address and file outside the logo folder are ignored.
        LoopbackPrinter logoHost;
        // This listener stands in for the host of the logo. It counts connections, so it can show
        // that nobody asked for the picture.
        QVERIFY(logoHost.listen());
        QVERIFY(start());
        QVariantMap company = companyRow();
        company.insert(QStringLiteral("logo"), QStringLiteral("http://127.0.0.1:%1/logo.png").arg(logoHost.port()));
        // A path that climbs out of the fixture's folder with "..", as a client could send it. The
        // PDF must come out all the same, without this file being a reason to fail.
        company.insert(QStringLiteral("logo_store"), f->root() + QStringLiteral("/../outside.png"));
        QVariantMap body = printBody(stored(createSale()));
        body.insert(QStringLiteral("company"), company);

        // The null QString stands for a request without a "format" key, which must give a PDF as
        // well. isNull() is what tells it from an empty text, which would be sent.
        for (const QString &format : {QString(), QStringLiteral("ticket")}) {
            QVariantMap request = body;
            if (!format.isNull())
                request.insert(QStringLiteral("format"), format);
            const HttpResult r = f->post(QStringLiteral("/api/documents/generate-pdf"), request, token);
            QCOMPARE(r.status, 200);
            QVERIFY(r.body.startsWith("%PDF"));
            // The shared reply writer adds a charset to any body that is not ASCII.
            QVERIFY(r.header("Content-Type").startsWith("application/pdf"));
            // The length is compared with the bytes received, so a PDF measured as text or cut
            // short would be noticed.
            QCOMPARE(r.header("Content-Length"), QByteArray::number(r.body.size()));
        }
        // A fetch started in the background might not have reached the listener yet. The wait lets
        // its event loop take such a connection before the count is read.
        QTest::qWait(50);
        QCOMPARE(logoHost.connections(), 0);

        QVariantMap empty = body;
        // The document inside the body is a copy, so it is changed and then inserted again into
        // `empty`. `body` itself stays complete for the case that follows.
        QVariantMap document = body.value(QStringLiteral("document")).toMap();
        document.insert(QStringLiteral("document_items"), QVariantList());
        empty.insert(QStringLiteral("document"), document);
        HttpResult r = f->post(QStringLiteral("/api/documents/generate-pdf"), empty, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("El documento no tiene items para generar PDF"));

        QVariantMap incomplete = body;
        incomplete.remove(QStringLiteral("establishment"));
        r = f->post(QStringLiteral("/api/documents/generate-pdf"), incomplete, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("Datos incompletos para generar PDF"));
    }

    void pdfLogoComesFromTheStoredCompanyFileInsideItsFolder()
    {
        QVERIFY(start());
        // The request stays the same throughout this test and just the company stored on the
        // server changes, so a difference in the PDF has to come from the stored one.
        const QVariantMap body = printBody(stored(createSale()));
        // The size of the PDF tells whether a logo was drawn, since an embedded picture adds
        // bytes. A failed request gives -1, which matches none of the expectations below.
        const auto pdfSize = [&] {
            const HttpResult r = f->post(QStringLiteral("/api/documents/generate-pdf"), body, token);
            return r.status == 200 ? r.body.size() : -1;
        };
        const qsizetype plain = pdfSize();
        QVERIFY(plain > 0);

        QImage logo(200, 80, QImage::Format_RGB32);
        logo.fill(Qt::darkCyan);
        const QString inside = ImageDownloadService::companyLogosDir() + QStringLiteral("/logo.png");
        // QImage::save() does not create folders, so the logo folder has to be made first.
        QVERIFY(QDir().mkpath(ImageDownloadService::companyLogosDir()));
        QVERIFY(logo.save(inside));
        const QString outside = f->root() + QStringLiteral("/outside.png");
        QVERIFY(logo.save(outside));
        // The logo addresses below point to a port where nobody answers. A logo that shows up in
        // the PDF can then only have been read from the file.
        const quint16 nobody = closedPort();

        // A stored file outside the logo folder is not read.
        Company company = Company::fromMap(companyRow());
        company.logo = QStringLiteral("http://127.0.0.1:%1/outside.png").arg(nobody);
        company.logoStore = outside;
        const auto companies = Container::find<CompanyLocalDataSource>();
        // The id is kept so that the second half changes this company instead of adding another,
        // which would leave it open which of the two the PDF uses.
        const qint64 id = companies->insertItem(company);
        // Exactly the size without a logo: the stored path is refused quietly and the PDF is still
        // made. The file does exist and is a good picture, so its place is the only thing against
        // it.
        QCOMPARE(pdfSize(), plain);

        // The stored file inside it is drawn.
        company.logo = QStringLiteral("http://127.0.0.1:%1/inside.png").arg(nobody);
        company.logoStore = inside;
        companies->updateItem(company, id);
        QVERIFY(pdfSize() > plain);
    }

    void clientModeOffersOnlyTheListFallbacks()
    {
        // The missing data source is what makes the server behave as a client in this test. It is
        // removed before start(), because the routes offered depend on it.
        Container::remove<DocumentLocalDataSource>(QString(), true);
        QVERIFY(start());
        HttpResult r = f->get(QStringLiteral("/api/documents"), token);
        QCOMPARE(r.status, 404);
        // This answer carries its text under error() and not message(), unlike the other failures
        // in this class.
        QCOMPARE(r.error(), QStringLiteral("Endpoint no disponible en modo Cliente"));
        r = f->get(QStringLiteral("/api/documents/5"), token);
        QCOMPARE(r.status, 404);
        // Reading one document has no fallback of its own, so the request ends in the server's
        // plain answer for an unknown route, a bare text and not the JSON envelope. The list, by
        // contrast, explains why it is not available.
        QCOMPARE(r.body, QByteArray("Route not found"));
    }
};

// The PDF renderer lays out text, which needs the GUI application (offscreen).
QTEST_MAIN(TestDocumentRoutes)
#include "test_document_routes.moc"
