// Malformed requests to every write route of the shop server (and bad
// query parameters and path ids on its reads): bodies of the wrong kind,
// missing keys, values of the wrong kind, numbers and dates it cannot read,
// JSON nested too deep. Bad input is the caller's fault: never a 500, but a
// 4xx with a Spanish message in the route's own error form; and the server
// goes on serving.

#include "server/cash_routes.h"
#include "server/category_routes.h"
#include "server/company_routes.h"
#include "server/configuration_routes.h"
#include "server/document_routes.h"
#include "server/item_routes.h"
#include "server/person_routes.h"
#include "server/quotation_routes.h"
#include "server_fixture.h"
#include "server/user_routes.h"

#include "core/container.h"
#include "local/database_helper.h"
#include "local/serie_local_data_source.h"
#include "models/serie.h"
#include "local/sql.h"

#include <QTest>

#include <memory>
#include <tuple>

namespace {

// One call to try, without its body. Bodies are listed apart so that each one can be sent to each
// route.
struct Route {
    QByteArray method;
    QString path;
};

// This list is kept by hand: a new write route is tested only once it is added here. The paths end
// in id 1 because init() stores an item, a category and a cash session under that id, so those
// updates reach a real record instead of stopping at a missing one.
QList<Route> writeRoutes()
{
    return {
        {"POST", "/api/documents"},
        {"PUT", "/api/documents/1"},
        {"POST", "/api/documents/generate-pdf"},
        {"POST", "/api/documents/print"},
        {"POST", "/api/items"},
        {"PUT", "/api/items/1"},
        {"POST", "/api/categories"},
        {"PUT", "/api/categories/1"},
        {"POST", "/api/cash"},
        {"PUT", "/api/cash/1"},
        {"POST", "/api/persons/customers"},
        {"PUT", "/api/persons/customers/1"},
        {"POST", "/api/quotations"},
        {"POST", "/api/quotations/generate-pdf"},
        {"POST", "/api/quotations/print"},
        {"POST", "/api/users"},
        {"PUT", "/api/users/1"},
        {"PUT", "/api/companies"},
        {"POST", "/api/series"},
        {"PUT", "/api/series/1"},
        {"PUT", "/api/configurations"},
        {"PUT", "/api/configurations/inventory-configurations"},
    };
}

// One list serves all the routes, so a body mixes keys that belong to different ones. A route
// reads the keys it knows, and "total" means nothing to a category. The first text of each pair is
// the label shown in the failure report.
QList<QPair<QString, QByteArray>> badBodies()
{
    // 3000 lists inside one another, each of them closed. The text is well formed and only 6000
    // bytes long, so neither syntax nor size explains a refusal; the depth does. It is sent once
    // under a key the sale routes read and once alone.
    const QByteArray deep = QByteArray(3000, '[') + QByteArray(3000, ']');
    return {
        {"a list", "[]"},
        {"a text", "\"texto\""},
        {"a number", "42"},
        {"not JSON", "{\"total\": "},
        {"no keys", "{}"},
        {"id of the wrong kind", R"({"id": "abc"})"},
        {"values of the wrong kind",
         R"({"total": "mucho", "description": 5, "name": 7, "document_items": "x", "items": "x",
             "document_payments": 3, "payments": {}, "user_id": "yo", "establishment_id": [1]})"},
        {"lines of the wrong kind",
         R"({"document_items": [{"quantity": "dos", "item_id": "x", "item": 5}], "items": [{"quantity": "x"}],
             "item_unit_types": "x", "document": "x", "company": 3, "establishment": []})"},
        {"records of the wrong kind", R"({"document": {"document_items": "x"}, "company": {"name": 5},
             "establishment": {"id": "x"}, "quotation": {"items": 1}})"},
        {"number too large", R"({"total": 1e999, "sale_unit_price": -1e999, "beginning_balance": 1e400})"},
        {"whole number too large", R"({"id": 99999999999999999999999, "user_id": 99999999999999999999999})"},
        {"bad dates",
         R"({"date_of_issue": "31/31/2024", "date_opening": "ayer", "created_at": "x", "updated_at": 5,
             "date_of_due": "2024-13-45"})"},
        {"deep JSON", "{\"document_items\": " + deep + "}"},
        {"deep JSON alone", deep},
    };
}

// Bad paging, dates and ids for the GET routes. check() does not ask for a refusal here: a route
// may ignore a bad page size and answer 200, but it may not answer 500, and a 4xx needs its
// message.
QList<QString> badReads()
{
    return {
        "/api/documents?Page=abc&PageSize=0",
        "/api/documents?PageSize=-5",
        "/api/documents?start_date=ayer&end_date=2024-99-99",
        "/api/documents/abc",
        "/api/documents/99999999999999999999999",
        "/api/items?PageSize=-1&Page=-3",
        "/api/items/abc",
        "/api/cash?start_date=nunca&PageSize=0",
        "/api/cash/abc/with-relations",
        "/api/cash/report?cash_id=abc",
        "/api/quotations?start_date=x&PageSize=0",
        "/api/categories?PageSize=0",
        "/api/persons/customers?PageSize=0",
        "/api/users?PageSize=0",
        "/api/configurations/configuration/updated?last_sync_time=ayer",
        "/api/configurations/inventory-configurations/updated?last_sync_time=2024-99-99",
    };
}

// The route's error text, from either error form; empty when the body has
// none.
QString errorText(const HttpResult &r)
{
    const QVariantMap map = r.map();
    // The plain form has its text under "error". That key is looked at first, so a body with both
    // keys is read as the plain form.
    if (map.contains(QStringLiteral("error")))
        return map.value(QStringLiteral("error")).toString();
    // A "message" counts as an error text only next to success = false, because a successful reply
    // may carry a message as well.
    if (map.value(QStringLiteral("success")) == QVariant(false))
        return map.value(QStringLiteral("message")).toString();
    return {};
}

} // namespace

// The server and the token are made anew for each test and data row. Problems are gathered as text
// lines instead of failing at the first one, so a single run shows all the routes that misbehave.
class TestBadInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    // The administrator's token, sent with each request so that a refusal comes from the input and
    // not from a missing login or permission.
    QString token;

    // One request; a problem is added to `problems`.
    void check(const QByteArray &method, const QString &path, const QByteArray &body, const QString &what,
               QStringList &problems, int &sent)
    {
        // Counted before the request goes out, so requests that get no answer are part of the
        // total in the report.
        ++sent;
        const HttpResult r = f->request(method, path, body, token);
        // Starts the report line, for example "POST /api/items (a list): ", followed by the status
        // and the start of the body.
        const QString where = QString::fromLatin1(method) + QLatin1Char(' ') + path + QStringLiteral(" (") + what
            + QStringLiteral("): ");
        // A status of 0 means no HTTP reply came at all, for instance because the connection was
        // dropped. There is no body to examine, so the network error is reported instead.
        if (r.status == 0) {
            problems << where + QStringLiteral("sin respuesta ") + r.networkError;
            return;
        }
        // Returning here keeps a 5xx from being reported a second time for its missing message.
        // The body is cut at 200 bytes to keep the report readable.
        if (r.status >= 500) {
            problems << where + QString::number(r.status) + QLatin1Char(' ') + QString::fromUtf8(r.body.left(200));
            return;
        }
        // Only a refusal needs a text, and one made of blanks does not count. Replies below 400
        // pass as they are, since a route may accept a body whose odd keys it does not read.
        if (r.status >= 400 && errorText(r).trimmed().isEmpty())
            problems << where + QString::number(r.status) + QStringLiteral(" sin mensaje: ")
                    + QString::fromUtf8(r.body.left(200));
    }

private slots:
    void init()
    {
        // The order matters: routes are added first, then the server starts, and only then is the
        // token asked for. If a QVERIFY fails here, Qt skips the test function instead of running
        // it against a server that is not up.
        f = std::make_unique<ServerFixture>();
        for (RouteInstaller installer :
             {RouteInstaller(&DocumentRoutes::registerRoutes), RouteInstaller(&ItemRoutes::registerRoutes),
              RouteInstaller(&CategoryRoutes::registerRoutes), RouteInstaller(&CashRoutes::registerRoutes),
              RouteInstaller(&PersonRoutes::registerRoutes), RouteInstaller(&QuotationRoutes::registerRoutes),
              RouteInstaller(&UserRoutes::registerRoutes), RouteInstaller(&CompanyRoutes::registerRoutes),
              RouteInstaller(&SerieRoutes::registerRoutes), RouteInstaller(&ConfigurationRoutes::registerRoutes)})
            f->addRoutes(installer);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
        // Records for the updates to find.
        const QString at = QStringLiteral("2024-05-01T00:00:00.000");
        // The records go straight into the database and not through the API, so a broken create
        // route cannot spoil the tests of the update routes.
        QSqlDatabase db = DatabaseHelper::instance().database();
        Sql::insert(db, QStringLiteral("items"),
                    {{"id", 1}, {"description", "GASEOSA"}, {"sale_unit_price", 1.0}, {"purchase_unit_price", 1.0},
                     {"created_at", at}, {"updated_at", at}});
        Sql::insert(db, QStringLiteral("categories"),
                    {{"id", 1}, {"name", "Bebidas"}, {"created_at", at}, {"updated_at", at}});
        // The session belongs to user 1, the same user id that the sale in the last test names.
        Sql::insert(db, QStringLiteral("cash"),
                    {{"id", 1}, {"user_id", 1}, {"date_opening", "2024-05-01"}, {"time_opening", "08:00:00"},
                     {"created_at", at}, {"updated_at", at}});
    }
    void cleanup() { f.reset(); }

    // Sends each of the 14 bodies to each of the 22 write routes and then the 16 reads, 324
    // requests in all, against one running server. Damage left by an early request can therefore
    // show up in a later one; the label tells which request met it, not always which caused it.
    void malformedRequestsAreTheCallersFault()
    {
        QStringList problems;
        int sent = 0;
        for (const Route &route : writeRoutes())
            for (const auto &[what, body] : badBodies())
                check(route.method, route.path, body, what, problems, sent);
        for (const QString &path : badReads())
            check("GET", path, {}, QStringLiteral("lectura"), problems, sent);
        // The message opens with a count such as "3 de 324:" and then gives one line per problem.
        QVERIFY2(problems.isEmpty(), qPrintable(QString::number(problems.size()) + QStringLiteral(" de ")
                                                + QString::number(sent) + QStringLiteral(":\n")
                                                + problems.join(QLatin1Char('\n'))));
        // Still serving.
        QCOMPARE(f->get(QStringLiteral("/api/documents"), token).status, 200);
    }

    // Search and filter texts of every list have a bound: past it the
    // route answers 400 in its own error form before any search runs (a
    // long pattern held the server for every device, and the database
    // refused one of 50 KB with a 500); at the bound the list is served.
    void longSearchTextsAreRefusedOnEveryList_data()
    {
        // The rows are one per list and parameter, so a failure names the exact filter that lacks
        // the bound. "envelope" tells the two error forms apart: true for success and message,
        // false for a plain "error".
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<bool>("envelope");
        const QList<std::tuple<QString, bool, QStringList>> lists{
            {"/api/documents", true, {"value", "series", "number", "customer_id", "start_date", "end_created_at"}},
            {"/api/cash", true, {"value", "state", "user_id", "start_date", "end_closing_date"}},
            {"/api/quotations", true, {"value", "series", "state_type_id", "start_date"}},
            {"/api/categories", true, {"value", "column"}},
            {"/api/items", false, {"value", "category_id", "is_favorite", "column"}},
            {"/api/persons/customers", false, {"value", "column"}},
            {"/api/persons/suppliers", false, {"value"}},
            {"/api/users", false, {"value", "column"}},
        };
        // Row names join path and parameter, as in "/api/items value". A new filter on a list has
        // to be added to the table above to be covered.
        for (const auto &[path, envelope, parameters] : lists)
            for (const QString &parameter : parameters)
                QTest::addRow("%s %s", qPrintable(path), qPrintable(parameter)) << path << parameter << envelope;
    }
    void longSearchTextsAreRefusedOnEveryList()
    {
        QFETCH(QString, path);
        QFETCH(QString, parameter);
        QFETCH(bool, envelope);
        // Taken from the server's own constant, so changing the bound does not break the test,
        // while the text it expects still has to name the new number.
        const int bound = RouteWrapper::MaxQueryTextLength;
        // Builds the address with the text percent-encoded. An ñ is two bytes in UTF-8 and travels
        // as six characters, %C3%B1, so a text at the bound makes a query about six times as long
        // and must still be accepted.
        const auto query = [&](const QString &text) {
            return path + QLatin1Char('?') + parameter + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(text));
        };
        // Counted in characters, not bytes.
        const HttpResult atBound = f->get(query(QString(bound, QChar(0x00F1))), token);
        // The same meaningless text is sent to dates and ids too. At the bound it has to give a
        // served list, perhaps an empty one, and not an error.
        QCOMPARE(atBound.status, 200);
        QVERIFY(atBound.map().contains(QStringLiteral("data")));

        // One character over catches a bound that is off by one; 16 KB shows that a much longer
        // text gets the same answer and not a different failure.
        for (const int length : {bound + 1, 16 * 1024}) {
            const HttpResult r = f->get(query(QString(length, QLatin1Char('a'))), token);
            QCOMPARE(r.status, 400);
            const QString text = envelope ? r.message() : r.error();
            QVERIFY2(text.contains(QStringLiteral("demasiado largo (máximo %1 caracteres)").arg(bound)), qPrintable(text));
            // The search box has a fixed text of its own, compared whole. For the other parameters
            // only the part with the limit is checked.
            if (parameter == QLatin1String("value"))
                QCOMPARE(text, RouteWrapper::searchTooLongText());
            // In the plain form the key has to be absent: a missing key gives an invalid QVariant,
            // which is what the comparison expects there.
            QCOMPARE(r.map().value(QStringLiteral("success")), envelope ? QVariant(false) : QVariant());
        }
        // A query that does not fit the bound of a request's head is refused
        // with the head.
        QCOMPARE(f->get(query(QString(1024 * 1024, QLatin1Char('a'))), token).status, 431);
    }

    // A new sale with an empty key gets one, and the reply says which.
    void theReplyTellsWhatWasStored()
    {
        QSqlDatabase db = DatabaseHelper::instance().database();
        // The sale below names series B001, type 03 and establishment 1, so a series with those
        // same values is stored first. Its item 1 comes from init().
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("03");
        serie.number = QStringLiteral("B001");
        serie.correlative = 9;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        // The key is empty and the number is 0, so both values in the reply have to come from the
        // server and cannot be an echo of the request.
        const QByteArray body = R"({"external_id": "", "user_id": 1, "establishment_id": 1, "series": "B001",
            "number": 0, "document_type_id": "03", "state_type_id": "01", "customer": "CLIENTE",
            "currency_type_id": "PEN", "payment_method_type_id": 1, "total": 5,
            "document_items": [{"item_id": 1, "quantity": 1, "unit_price": 5, "total": 5,
                                "affectation_igv_type_id": "10", "item": {"id": 1, "description": "GASEOSA"}}],
            "document_payments": []})";
        const HttpResult r = f->request("POST", QStringLiteral("/api/documents"), body, token);
        QCOMPARE(r.status, 200);
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        // Reads back the row with the id from the reply. The result is dereferenced directly, so
        // this step depends on the reply carrying the id of a stored document.
        const QVariantMap row =
            *Sql::selectOne(db, QStringLiteral("SELECT external_id, number FROM documents WHERE id = ?"),
                            {data.value(QStringLiteral("id"))});
        // Checked before the comparison, because two empty keys would be equal and the next line
        // would pass without a key having been made.
        QVERIFY(!row.value(QStringLiteral("external_id")).toString().isEmpty());
        QCOMPARE(data.value(QStringLiteral("external_id")).toString(), row.value(QStringLiteral("external_id")).toString());
        QCOMPARE(data.value(QStringLiteral("number")).toLongLong(), row.value(QStringLiteral("number")).toLongLong());
    }
};

// The guiless main creates only a QCoreApplication, which is enough for a server and lets the test
// run on a machine without a display.
QTEST_GUILESS_MAIN(TestBadInput)
#include "test_bad_input.moc"
