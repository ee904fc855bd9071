// The quotation routes of the shop server, over real HTTP on 127.0.0.1
// with a real database; printing goes to a loopback TCP listener that
// stands in for a network receipt printer.

#include "loopback_printer.h"
#include "print_route_support.h"
#include "server/quotation_routes.h"
#include "server_fixture.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"
#include "local/quotation_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/person.h"
#include "models/quotation.h"
#include "models/serie.h"
#include "printing/printer_service.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

using namespace PrintRouteSupport;

namespace {

// The customer text carried by the quotation itself. It differs from the person stored in init(),
// so a test can tell which of the two a result came from. It is plain ASCII, so its Latin-1 bytes
// can be searched for in the printer's raw input.
const QString QuotationRoutesCustomer = QStringLiteral("JUAN CLIENTE");



// Builds the request through the Quotation model, so the JSON keys are the ones the model writes.
// The amounts agree with each other: 4 units at 5.0 make 20.0, 18 % of that is 3.6, and the total
// is 23.6, which is also 4 times the unit price of 5.9. Change one of them and the rest must
// follow.
QVariantMap quotationBody(qint64 customerId, const QString &prefix = QStringLiteral("COT1"),
                          const QString &number = QStringLiteral("0007"), bool withLines = true)
{
    Quotation q;
    q.userId = 1;
    q.establishmentId = 1;
    q.prefix = prefix;
    q.number = number;
    q.stateTypeId = QStringLiteral("01");
    q.customerId = customerId;
    q.customer = QuotationRoutesCustomer;
    q.currencyTypeId = QStringLiteral("PEN");
    q.paymentMethodTypeId = QStringLiteral("01");
    q.timeOfIssue = QStringLiteral("09:00:00");
    q.totalTaxed = 20.0;
    q.totalIgv = 3.6;
    q.totalTaxes = 3.6;
    q.totalValue = 20.0;
    q.total = 23.6;
    // Without lines the body is otherwise the same, which gives rendersPdf() a quotation that
    // fails for its missing items and nothing else.
    if (withLines) {
        QuotationItem line;
        line.itemId = 1;
        line.item = QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("description"), QStringLiteral("ARROZ 1KG")}};
        line.quantity = 4;
        line.unitValue = 5.0;
        line.unitPrice = 5.9;
        line.affectationIgvTypeId = QStringLiteral("10");
        // Not a number on purpose: documentFormFollowsTheQuotation() expects the conversion to
        // turn it into 1.
        line.priceTypeId = QStringLiteral("x");
        line.totalBaseIgv = 20.0;
        line.percentageIgv = 18.0;
        line.totalIgv = 3.6;
        line.totalTaxes = 3.6;
        line.totalValue = 20.0;
        line.total = 23.6;
        q.items.append(line);
    }
    QVariantMap map = q.toMapForApiLocal();
    // A POST without an id creates, one with an id updates. A test that wants an update of its own
    // choosing puts the key back.
    map.remove(QStringLiteral("id"));
    return map;
}



// The PDF's text as pdftotext reads it, blanks squeezed.
QString pdfText(const QByteArray &pdf)
{
    // The directory and the PDF in it go away on return. A failure on the way yields an empty
    // string, so the caller's search for a text fails instead of passing by accident.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("q.pdf")));
    // A short write counts as a failure too, since a truncated PDF could still yield part of its
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QString();
    // Closing flushes the buffered bytes; pdftotext opens the file by name and would otherwise see
    // it incomplete.
    file.close();
    QProcess process;
    // The final "-" sends the text to standard output, where it is read back below; "-layout"
    // keeps words that share a line on the page on one line of text.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    // The wait also returns false when the program could not be started, so a machine without
    // pdftotext ends up here.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    // Runs of spaces and tabs shrink to one space, so a column gap such as "DNI     44556677"
    // matches "DNI 44556677". Line breaks stay, so a searched phrase must sit on a single line.
    return QString::fromUtf8(process.readAllStandardOutput()).replace(QRegularExpression(QStringLiteral("[ \\t]+")),
                                                                      QStringLiteral(" "));
}

// Asks the database directly instead of a route, so a test can check that a refused request left
// no rows behind.
qint64 quotationRoutesCount(const QString &sql)
{
    return Sql::scalar(DatabaseHelper::instance().database(), sql).toLongLong();
}

} // namespace

// Each test runs against its own fixture: init() builds it and stores one series and one customer,
// start() brings up the server, and cleanup() tears it down. Tests that need another printer
// service, or no quotation store, change the Container between init() and start(). Requests then
// go through the fixture with the token that start() obtained.
class TestQuotationRoutes : public QObject
{
    Q_OBJECT

private:
    // Owned here, made in init() and released in cleanup(), so the server and its data last for
    // one test.
    std::unique_ptr<ServerFixture> f;
    // Set by start(); requests made before that would carry no token for the current server.
    QString token;
    // Id of the person inserted by init(), used to link quotations to a stored customer.
    qint64 customerId = 0;

    // Registers the quotation routes before the server starts, then fetches the admin token. Being
    // separate from init(), it leaves a test room to prepare the Container first. An empty token
    // counts as failure, because every later request would then be refused for a reason unrelated
    // to the test.
    bool start()
    {
        f->addRoutes(&QuotationRoutes::registerRoutes);
        if (!f->start())
            return false;
        token = f->adminToken();
        return !token.isEmpty();
    }

    // Returns the new id, or -1 when the answer is not 200. An answer without an id reads as 0, so
    // callers check for a value above zero.
    qint64 create(const QVariantMap &body)
    {
        const HttpResult r = f->post(QStringLiteral("/api/quotations"), body, token);
        if (r.status != 200)
            return -1;
        return r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
    }

    // Reads back through the route, so the values compared are those a client would get, not the
    // raw columns.
    QVariantMap stored(qint64 id)
    {
        return f->get(QStringLiteral("/api/quotations/%1").arg(id), token).map().value(QStringLiteral("data")).toMap();
    }

    // The shape shared by the print and the PDF route. The failure tests start from it and take
    // out or blank one of its three parts.
    QVariantMap printBody(const QVariantMap &quotation)
    {
        return QVariantMap{{QStringLiteral("quotation"), quotation},
                           {QStringLiteral("company"), companyRow()},
                           {QStringLiteral("establishment"), establishmentRow()}};
    }

private slots:
    // Qt Test calls this before each test function, so ids, numbering and row counts start afresh
    // every time.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("COT");
        serie.number = QStringLiteral("COT1");
        // The next number of the series. The first quotation created with prefix COT1 is therefore
        // stored as "20", whatever number its body carries.
        serie.correlative = 20;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        Person person;
        person.name = QStringLiteral("Rosa Huamán");
        person.number = QStringLiteral("44556677");
        person.identityDocumentTypeId = QStringLiteral("1");
        person.address = QStringLiteral("Jr. Los Olivos 12");
        person.type = QStringLiteral("customers");
        person.createdAt = DateTime::now();
        person.updatedAt = DateTime::now();
        try {
            customerId = Container::find<PersonLocalDataSource>()->insertItem(person);
        } catch (const std::exception &e) {
            // Reports the exception's text as a test failure; when init() fails, Qt Test skips the
            // test function itself.
            QFAIL(e.what());
        }
    }
    // Runs after a failed test as well, so its server does not live on into the next one.
    void cleanup() { f.reset(); }

    void missingTokenAnswersEnvelope401()
    {
        QVERIFY(start());
        const HttpResult r = f->get(QStringLiteral("/api/quotations"), QString());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        QCOMPARE(r.message(), QStringLiteral("Token inválido o expirado"));
    }

    void createReadUpdateDelete()
    {
        QVERIFY(start());
        const HttpResult r = f->post(QStringLiteral("/api/quotations"), quotationBody(customerId), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Cotización procesada exitosamente."));
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        const qint64 id = data.value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);
        // The status follows the write: PENDING_CREATE after the insert, PENDING_UPDATE after the
        // update further down.
        QCOMPARE(data.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));

        // Numbered from the quotation series; both read routes agree.
        const HttpResult read = f->get(QStringLiteral("/api/quotations/%1").arg(id), token);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.message(), QStringLiteral("Cotización encontrada"));
        const QVariantMap quotation = read.map().value(QStringLiteral("data")).toMap();
        // The body said "0007"; the stored number is the series' correlative of 20.
        QCOMPARE(quotation.value(QStringLiteral("number")).toString(), QStringLiteral("20"));
        QCOMPARE(quotation.value(QStringLiteral("items")).toList().size(), 1);
        QCOMPARE(f->get(QStringLiteral("/api/quotations/record/%1").arg(id), token).map(), read.map());

        // A prefix without a series keeps the number it carries.
        const qint64 other = create(quotationBody(customerId, QStringLiteral("ZZ9"), QStringLiteral("0042")));
        QCOMPARE(stored(other).value(QStringLiteral("number")).toString(), QStringLiteral("0042"));

        // An update with the id rewrites in place.
        QVariantMap changed = quotation;
        changed.insert(QStringLiteral("description"), QStringLiteral("Entrega en tienda"));
        const HttpResult update = f->post(QStringLiteral("/api/quotations"), changed, token);
        QCOMPARE(update.status, 200);
        const QVariantMap now = stored(id);
        QCOMPARE(now.value(QStringLiteral("description")).toString(), QStringLiteral("Entrega en tienda"));
        QCOMPARE(now.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));

        // An update of a quotation that does not exist: 404, nothing written.
        QVariantMap ghost = quotationBody(customerId);
        ghost.insert(QStringLiteral("id"), 4242);
        const HttpResult missing = f->post(QStringLiteral("/api/quotations"), ghost, token);
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.message(), QStringLiteral("Cotización no encontrada"));
        // The ghost body has one line, so a row here would mean the items were written before the
        // quotation was looked up.
        QCOMPARE(quotationRoutesCount(QStringLiteral("SELECT COUNT(*) FROM quotation_items WHERE quotation_id = 4242")), 0);

        // An id that is not a number gets the same 404 as an unknown one.
        for (const QString &path : {QStringLiteral("/api/quotations/4242"), QStringLiteral("/api/quotations/abc"),
                                    QStringLiteral("/api/quotations/record/4242")}) {
            const HttpResult notFound = f->get(path, token);
            QCOMPARE(notFound.status, 404);
            QCOMPARE(notFound.message(), QStringLiteral("Cotización no encontrada"));
        }

        // Valid JSON, but an array where the route needs an object.
        const HttpResult bad = f->request("POST", QStringLiteral("/api/quotations"), "[1,2]", token);
        QCOMPARE(bad.status, 400); // the caller's bad input

        // Delete voids; an unknown id answers the same.
        const HttpResult del = f->del(QStringLiteral("/api/quotations/%1").arg(id), token);
        QCOMPARE(del.status, 200);
        QCOMPARE(del.message(), QStringLiteral("Cotización eliminada correctamente"));
        // The row is still readable after the delete; only its state has moved from "01" to "11".
        QCOMPARE(stored(id).value(QStringLiteral("state_type_id")).toString(), QStringLiteral("11"));
        QCOMPARE(f->del(QStringLiteral("/api/quotations/4242"), token).status, 200);
    }

    // A total or a line quantity that overflows a double: 400, nothing stored.
    void numbersOutOfRangeStoreNothing()
    {
        QVERIFY(start());
        QVariantMap body = quotationBody(customerId);
        // Sent as text, because a double ends near 1.8e308 and could not carry this value to the
        // server.
        body.insert(QStringLiteral("total"), QStringLiteral("1e400"));
        HttpResult r = f->post(QStringLiteral("/api/quotations"), body, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("Número fuera de rango"));

        body = quotationBody(customerId);
        // Variant lists and maps are copied by value, so the changed line has to be put back into
        // the list and the list into the body. The negative sign covers the other end of the
        // range.
        QVariantList lines = body.value(QStringLiteral("items")).toList();
        QVariantMap line = lines.first().toMap();
        line.insert(QStringLiteral("quantity"), QStringLiteral("-1e400"));
        lines[0] = line;
        body.insert(QStringLiteral("items"), lines);
        r = f->post(QStringLiteral("/api/quotations"), body, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.message(), QStringLiteral("Número fuera de rango"));
        QCOMPARE(quotationRoutesCount(QStringLiteral("SELECT COUNT(*) FROM quotations")), 0);
        QCOMPARE(quotationRoutesCount(QStringLiteral("SELECT COUNT(*) FROM quotation_items")), 0);
    }

    void listFiltersAndSearches()
    {
        QVERIFY(start());
        const qint64 first = create(quotationBody(customerId));
        QVERIFY(first > 0);
        QVERIFY(create(quotationBody(customerId, QStringLiteral("ZZ9"), QStringLiteral("1"))) > 0);
        // No linked person, though the customer text is the same. This is the row that the
        // customer_id and name searches below must leave out.
        QVERIFY(create(quotationBody(0)) > 0);
        QCOMPARE(f->del(QStringLiteral("/api/quotations/%1").arg(first), token).status, 200);

        // Two of the three quotations have prefix COT1, the voided one among them. With a page
        // size of 1 that makes totalCount 2, totalPages 2 and one row in data.
        const HttpResult r = f->get(QStringLiteral("/api/quotations?series=COT1&PageSize=1&start_date=2000-01-01"), token);
        QCOMPARE(r.status, 200);
        const QVariantMap meta = r.map().value(QStringLiteral("meta")).toMap();
        // The paging data is sent twice, in the body and as JSON in a header, and both must agree.
        QCOMPARE(Json::decode(r.header("X-Pagination")).toMap(), meta);
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toLongLong(), 2);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toLongLong(), 2);
        const QVariantMap applied = meta.value(QStringLiteral("appliedFilters")).toMap();
        // The applied filters are reported under the column names: series comes back as prefix,
        // and start_date as the start of date_of_issue.
        QCOMPARE(applied.value(QStringLiteral("prefix")).toString(), QStringLiteral("COT1"));
        QCOMPARE(applied.value(QStringLiteral("date_of_issue")).toMap().value(QStringLiteral("start")).toString(),
                 QStringLiteral("2000-01-01"));
        QCOMPARE(r.map().value(QStringLiteral("data")).toList().size(), 1);

        struct Case {
            QString query;
            qint64 expected;
        };
        const QList<Case> cases{
            {QString(), 3},                                // voided ones included
            {QStringLiteral("value=rosa"), 2},             // the linked customer's name
            {QStringLiteral("state_type_id=11"), 1},       // the voided one only
            {QStringLiteral("state_type_id=01"), 2},
            {QStringLiteral("end_date=2000-01-01"), 0},
            {QStringLiteral("customer_id=%1").arg(customerId), 2},
        };
        for (const Case &c : cases) {
            const HttpResult page = f->get(QStringLiteral("/api/quotations?") + c.query, token);
            QCOMPARE(page.status, 200);
            const QVariantMap m = page.map().value(QStringLiteral("meta")).toMap();
            // QVERIFY2 names the query that failed, which a plain comparison inside the loop would
            // not show.
            QVERIFY2(m.value(QStringLiteral("totalCount")).toLongLong() == c.expected, qPrintable(c.query));
            QCOMPARE(page.map().value(QStringLiteral("data")).toList().size(), int(c.expected));
        }
        QCOMPARE(f->get(QStringLiteral("/api/quotations?PageSize=0"), token).status, 400); // the caller's bad input
    }

    // Needs no server: it calls the conversion directly. The customer id of 7 belongs to no stored
    // person.
    void documentFormFollowsTheQuotation()
    {
        Quotation q = Quotation::fromMap(quotationBody(7, QStringLiteral("COT1"), QStringLiteral("0007")));
        q.id = 3;
        // A payment method that is not a number becomes 1 in the document, just like the price
        // type "x" of the line.
        q.paymentMethodTypeId = QStringLiteral("tarjeta");
        const Document d = QuotationRoutes::documentFormOf(q);
        QCOMPARE(d.id, std::optional<qint64>(3));
        QCOMPARE(d.documentTypeId, QStringLiteral("COT"));
        QCOMPARE(d.documentTypeDescription, QStringLiteral("COTIZACIÓN"));
        QCOMPARE(d.series, QStringLiteral("COT1"));
        // The document's number is an integer, so "0007" loses its zeros.
        QCOMPARE(d.number, 7);
        QCOMPARE(d.paymentMethodTypeId, 1);
        QCOMPARE(d.customer, QuotationRoutesCustomer);
        QCOMPARE(d.total, 23.6);
        QVERIFY(!d.additionalInformation && !d.dataJson);
        QCOMPARE(d.documentItems.size(), 1);
        const DocumentItem &line = d.documentItems.first();
        QCOMPARE(line.priceTypeId, std::optional<qint64>(1));
        QCOMPARE(line.quantity, 4.0);
        QVERIFY(!line.attributes && !line.discounts && !line.charges);
        QVERIFY(!line.remoteItemId);
        QCOMPARE(line.syncStatus, QStringLiteral("SYNCED"));
    }

    void printsOnTheLoopbackPrinter()
    {
        LoopbackPrinter printer;
        // Must come before port() is read below, since the port is known once the listener is
        // open.
        QVERIFY(printer.listen());
        usePrinter(QStringLiteral("Caja 2"), QStringLiteral("127.0.0.1"));
        auto service = std::make_shared<PrinterService>();
        service->setNetworkPort(printer.port());
        service->setTimings(shortTimings());
        // The service with the test's port and short timings is in place before the server starts.
        Container::put<PrinterService>(service);
        QVERIFY(start());

        QVariantMap quotation = quotationBody(customerId);
        quotation.insert(QStringLiteral("number"), QStringLiteral("0007"));
        const HttpResult r = f->post(QStringLiteral("/api/quotations/print"), printBody(quotation), token);
        QCOMPARE(r.status, 200);
        // Compares the raw bytes, so the order of the keys counts too. The number is the one sent,
        // "0007": printing does not take one from the series.
        QCOMPARE(r.body, QByteArray("{\"success\":true,\"message\":\"Cotización impresa correctamente\","
                                    "\"data\":\"Impresión exitosa: COT1-0007\"}"));
        QVERIFY(r.header("Content-Type").startsWith("application/json"));
        // The bytes arrive over a separate socket, possibly after the HTTP answer, so the check is
        // repeated for up to three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(printer.received().contains(QuotationRoutesCustomer.toLatin1()), 3000);
        // The customer record is read from the shop's store: its identity
        // number and address print, though the device sent only its id.
        QTRY_VERIFY(printer.received().contains("DIRECCION: Jr. Los Olivos 12"));
        QVERIFY(printer.received().contains("44556677"));
    }

    void printFailures()
    {
        // A port nobody listens on makes the connection fail; 0 means that none was found.
        const quint16 deadPort = closedPort();
        QVERIFY(deadPort != 0);
        auto service = std::make_shared<PrinterService>();
        service->setNetworkPort(deadPort);
        service->setTimings(shortTimings());
        Container::put<PrinterService>(service);
        QVERIFY(start());
        const QVariantMap body = printBody(quotationBody(customerId));

        QVariantMap incomplete = body;
        incomplete.remove(QStringLiteral("quotation"));
        HttpResult r = f->post(QStringLiteral("/api/quotations/print"), incomplete, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.body, QByteArray("{\"success\":false,\"message\":\"Datos incompletos\"}"));
        // This refusal carries no Content-Type, unlike the successful print, which declares JSON.
        QVERIFY(r.header("Content-Type").isEmpty());

        // Has to run before usePrinter() below: with no printer set up the route fails before it
        // tries to connect.
        r = f->post(QStringLiteral("/api/quotations/print"), body, token);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.message(), QStringLiteral("No se encontraron impresoras disponibles en el servidor."));

        // Now a printer exists but its port is dead, so the message changes to a connection error
        // that names it.
        usePrinter(QStringLiteral("Caja 2"), QStringLiteral("127.0.0.1"));
        r = f->post(QStringLiteral("/api/quotations/print"), body, token);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(false));
        QCOMPARE(r.message(), QStringLiteral("Error imprimiendo: No se pudo conectar a la impresora: Caja 2"));
    }

    void rendersPdf()
    {
        QVERIFY(start());
        const QVariantMap body = printBody(quotationBody(customerId));
        const HttpResult r = f->post(QStringLiteral("/api/quotations/generate-pdf"), body, token);
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.startsWith("%PDF"));
        QVERIFY(r.header("Content-Type").startsWith("application/pdf"));
        QCOMPARE(r.header("Content-Length"), QByteArray::number(r.body.size()));
        // The customer's identity number and address, from the shop's store.
        const QString text = pdfText(r.body);
        // On failure the whole extracted text is shown; if it is empty, pdfText() itself did not
        // succeed.
        QVERIFY2(text.contains(QStringLiteral("DNI 44556677")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("DIRECCIÓN Jr. Los Olivos 12")), qPrintable(text));

        const HttpResult empty = f->post(QStringLiteral("/api/quotations/generate-pdf"),
                                         printBody(quotationBody(customerId, QStringLiteral("COT1"),
                                                                 QStringLiteral("1"), false)),
                                         token);
        QCOMPARE(empty.status, 500);
        QCOMPARE(empty.message(), QStringLiteral("El documento no tiene items"));

        QVariantMap incomplete = body;
        // The key stays but its value is null, which must be refused like a missing part.
        incomplete.insert(QStringLiteral("company"), QVariant());
        const HttpResult missing = f->post(QStringLiteral("/api/quotations/generate-pdf"), incomplete, token);
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.message(), QStringLiteral("Datos incompletos para generar PDF de cotización"));
    }

    void clientModeAnswersEveryMethod()
    {
        // Client mode is brought about by taking the quotation store out of the Container, and
        // that happens before the routes are registered in start().
        Container::remove<QuotationLocalDataSource>(QString(), true);
        QVERIFY(start());
        // The token is valid, so the 404 is not an authentication failure. The text is read with
        // error(), not with message() as in the other tests.
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST"), QByteArray("DELETE")}) {
            const HttpResult r = f->request(method, QStringLiteral("/api/quotations/5"), {}, token, {});
            QCOMPARE(r.status, 404);
            QCOMPARE(r.error(), QStringLiteral("Endpoint no disponible en modo cliente"));
        }
    }
};

// The PDF renderer lays out text, which needs the GUI application (offscreen).
QTEST_MAIN(TestQuotationRoutes)
#include "test_quotation_routes.moc"
