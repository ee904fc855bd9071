// The product routes against a real server and database: list, read,
// create, update, delete, picture upload and picture serving.

#include "core/app_paths.h"
#include "core/container.h"
#include "server/item_routes.h"
#include "server/route_helpers.h"
#include "local/database_helper.h"
#include "local/item_local_data_source.h"
#include "local/sql.h"
#include "server_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

// Draws a solid square and encodes it in memory, so the upload tests need no picture file on disk.
// The result starts with a true PNG signature, which matters because the server judges an upload
// by its bytes. Tests keep one result and compare what is served against it byte for byte.
QByteArray itemRoutesPngBytes(int size = 4)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; the fill is what makes the encoded bytes well
    // defined.
    image.fill(QColor(0, 106, 113));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The name the server gives an uploaded picture.
const QRegularExpression ServerName(QStringLiteral("^\\d{13}-[0-9a-f]{16}\\.(png|jpg|gif|webp)$"));

// A form as a browser or Qt client writes it.
QByteArray multipartBody(const QByteArray &boundary, const QByteArray &content, const QByteArray &uniqueName = {},
                         bool closing = true)
{
    // The optional text fields come before the file part, so a server reading the form has to step
    // over them to reach the picture. The file part is declared as photo.png of type image/png
    // whatever `content` holds, which lets the tests show that the stored extension and the
    // refusals follow the bytes.
    QByteArray body;
    // Tests for null, not for empty: the default argument leaves both name fields out, while a
    // non-null empty array would still write them with empty values.
    if (!uniqueName.isNull()) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Name\"\r\n\r\n" + uniqueName + "\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"UniqueName\"\r\n\r\n" + uniqueName
            + "\r\n";
    }
    body += "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.png\"\r\n"
          "Content-Type: image/png\r\n\r\n"
        + content;
    // The line break before the last delimiter belongs to the delimiter and not to the picture.
    // Without the closing part the body ends on the last byte of `content`, and the server has to
    // take everything up to there as the file.
    if (closing)
        body += "\r\n--" + boundary + "--\r\n";
    return body;
}

// The sound body the item tests start from: a name, a sale price and one stock row of 10 in
// warehouse 1. Later tests compare against these numbers, so changing the stock here breaks their
// expectations.
QVariantMap itemBody(const QString &description, const QString &barcode = {})
{
    QVariantMap body{
        {QStringLiteral("description"), description},
        {QStringLiteral("sale_unit_price"), 3.5},
        {QStringLiteral("status"), true},
        {QStringLiteral("item_warehouses"),
         QVariantList{QVariantMap{{QStringLiteral("warehouse_id"), 1},
                                 {QStringLiteral("stock"), 10},
                                 {QStringLiteral("created_at"), QStringLiteral("2026-12-01T09:00:00.000")}}}},
    };
    // An empty barcode leaves the key out of the request instead of sending an empty text.
    if (!barcode.isEmpty())
        body.insert(QStringLiteral("barcode"), barcode);
    return body;
}

// A presentation of twelve units at `price1`, `price2` and `price3`.
QVariantMap presentation(const QVariant &price1, const QVariant &price2, const QVariant &price3)
{
    // The prices are QVariants so a caller can pass a number, a text or an explicit JSON null. The
    // other fields are valid as they stand, so a refusal can be put down to the one value a test
    // changes.
    return {{QStringLiteral("description"), QStringLiteral("Caja x 12")},
            {QStringLiteral("unit_type_id"), QStringLiteral("BX")},
            {QStringLiteral("quantity_unit"), 12},
            {QStringLiteral("warehouse_id"), 1},
            {QStringLiteral("price1"), price1},
            {QStringLiteral("price2"), price2},
            {QStringLiteral("price3"), price3},
            {QStringLiteral("price_default"), 1},
            {QStringLiteral("status"), true}};
}

// The stored prices of the product's one presentation (null as an invalid
// value).
QVariantList presentationPrices(qint64 itemId)
{
    // Reads the table directly, so the check does not depend on what the routes report. With no
    // active presentation the list comes back empty, which fails a comparison with three expected
    // prices instead of passing for three nulls.
    const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                    QStringLiteral("SELECT price1, price2, price3 FROM item_unit_types "
                                                   "WHERE item_id = ? AND status = 1"),
                                    {itemId});
    if (!row)
        return {};
    QVariantList prices;
    for (const char *key : {"price1", "price2", "price3"}) {
        const QVariant value = row->value(QString::fromLatin1(key));
        prices.append(value.isNull() ? QVariant() : QVariant(value.toDouble()));
    }
    return prices;
}

// A status of 0 means no reply could be read: the connection failed, or nothing usable arrived
// within the time limit.
struct RawResult {
    int status = 0;
    QByteArray body;
};

// One request with the path exactly as written (no client-side cleaning).
RawResult rawGet(quint16 port, const QByteArray &path)
{
    // Writes the request line by hand because a URL class may fold ".." or re-encode escapes
    // before sending, and the path tests need the server to see those exact bytes. The reply is
    // collected in short waits until it is complete, the peer closes, or five seconds pass.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        // Gives objects living in this thread their turn. A server running on the same thread
        // could not accept the connection or answer while this loop only waited on its own socket.
        QCoreApplication::processEvents();
        // Bytes that arrived during processEvents() are already buffered, and waitForReadyRead()
        // reports new data only. Asking bytesAvailable() first keeps the loop from waiting on a
        // reply it already has.
        if (socket.bytesAvailable() || socket.waitForReadyRead(50))
            data += socket.readAll();
        // Checked after the read, so the last bytes sent before the peer closed are still in
        // `data`.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            break;
        const int headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            // Header names ignore case, hence the option. With the header ending at offset 120 and
            // a Content-Length of 39, the reply is complete once 120 + 4 + 39 = 163 bytes are in.
            // Without that header the loop goes on until the peer closes or the time runs out.
            const QRegularExpression length(QStringLiteral("Content-Length: *(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
            const auto m = length.match(QString::fromLatin1(data.left(headerEnd)));
            if (m.hasMatch() && data.size() - headerEnd - 4 >= m.captured(1).toInt())
                break;
        }
    }
    RawResult out;
    // In "HTTP/1.1 404 Not Found" the version and its space take nine characters, so the code is
    // the three characters from offset 9. Empty data gives an empty text, which converts to 0.
    out.status = data.mid(9, 3).toInt();
    const int headerEnd = data.indexOf("\r\n\r\n");
    out.body = headerEnd < 0 ? QByteArray() : data.mid(headerEnd + 4);
    return out;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row of a
// data-driven one. Tests rely on that fresh start: they expect exact totals, an empty items table
// or an empty picture folder, and would fail if products or files carried over from one to the
// next.
class TestItemRoutes : public QObject
{
    Q_OBJECT

private:
    // Replaced for each test in init(). The helpers below dereference it without a check, so they
    // may be called only between init() and cleanup().
    std::unique_ptr<ServerFixture> f;
    QString token;

    // Returns the new id, or 0 when the reply has no data.id, since a missing key reads as an
    // invalid variant and converts to 0. Callers therefore check for more than 0. A bad status is
    // logged here because QCOMPARE and QVERIFY return without a value and cannot be used in a
    // function that returns one.
    qint64 create(const QVariantMap &body)
    {
        const auto r = f->post(QStringLiteral("/api/items"), body, token);
        if (r.status != 200)
            qWarning() << r.status << r.body;
        return r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
    }

    // Takes the content type apart from the body so that a test can make the two disagree, as in a
    // form sent without its boundary in the header.
    HttpResult upload(const QByteArray &body, const QByteArray &contentType)
    {
        return f->request("POST", QStringLiteral("/api/items/upload"), body, token, contentType);
    }

private slots:
    // The order counts: the routes are registered before the server starts, and the token is asked
    // for once it runs. If a check fails here, Qt Test skips the test function instead of running
    // it against a half-built fixture.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        f->addRoutes(&ItemRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    void cleanup()
    {
        // Tears the server down before the next init(). Left to the assignment there, the new
        // fixture would be built while the old one was still alive.
        f.reset();
    }

    void tokenIsRequiredExceptForPictures()
    {
        const auto r = f->get(QStringLiteral("/api/items"), QString());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.error(), QStringLiteral("Token inválido o expirado"));
        QCOMPARE(f->post(QStringLiteral("/api/items"), itemBody(QStringLiteral("X")), QString()).status, 401);
        // The form is complete and holds a real PNG, so the 401 can come only from the missing
        // token and not from one of the 400 refusals of a bad upload.
        QCOMPARE(f->request("POST", QStringLiteral("/api/items/upload"), multipartBody("b", itemRoutesPngBytes()), {},
                            "multipart/form-data; boundary=b")
                     .status,
                 401);
        // The picture route goes without a token: a missing file is its own 404.
        const auto image = f->get(QStringLiteral("/api/items/image/none.png"), QString());
        QCOMPARE(image.status, 404);
        QCOMPARE(image.error(), QStringLiteral("Image not found: none.png"));
    }

    // Six products are created: five numbered ones and one with its own text and barcode for the
    // searches. At four per page that makes two pages, of 4 and 2 products, and the counts below
    // follow from it.
    void listPagesSearchesAndFilters()
    {
        for (int i = 1; i <= 5; ++i)
            QVERIFY(create(itemBody(QStringLiteral("Producto %1").arg(i))) > 0);
        QVERIFY(create(itemBody(QStringLiteral("Gaseosa"), QStringLiteral("7750001"))) > 0);

        const auto r = f->get(QStringLiteral("/api/items?page=1&pageSize=4"), token);
        QCOMPARE(r.status, 200);
        QVERIFY(r.header("Content-Type").startsWith("application/json"));
        const QVariantMap meta = r.map().value(QStringLiteral("meta")).toMap();
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toInt(), 6);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toInt(), 2);
        QVERIFY(!meta.contains(QStringLiteral("totalAmount")));
        QVERIFY(meta.value(QStringLiteral("previousPageUrl")).isNull());
        // The X-Pagination header has to carry the same object as the reply's meta. Both are
        // parsed before comparing, so spacing and key order do not matter.
        QCOMPARE(QJsonDocument::fromJson(r.header("X-Pagination")).object(),
                 QJsonDocument::fromJson(r.body).object().value(QStringLiteral("meta")).toObject());
        QCOMPARE(r.map().value(QStringLiteral("data")).toList().size(), 4);
        const QString next = meta.value(QStringLiteral("nextPageUrl")).toString();
        // The link is a full address, host and port included, and keeps the page size. Without
        // pageSize the second page would be cut at another place.
        QCOMPARE(next, f->url(QStringLiteral("/api/items?page=2&pageSize=4")));

        // Following the link gives the last page, even when the request also
        // carried the upper-case names (which are read first).
        const auto withBoth = f->get(QStringLiteral("/api/items?Page=1&page=3&PageSize=4"), token);
        QCOMPARE(withBoth.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("currentPage")).toInt(), 1);
        const QString link =
            withBoth.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("nextPageUrl")).toString();
        // The fixture takes a path with its query, so the host part of the link is cut off. The
        // page is asked for exactly as the link spells it: a link that kept Page=1 beside page=2
        // would lead back to the first page.
        const auto second = f->get(QUrl(link).path() + QLatin1Char('?') + QUrl(link).query(), token);
        QCOMPARE(second.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("currentPage")).toInt(), 2);
        QCOMPARE(second.map().value(QStringLiteral("data")).toList().size(), 2);
        QVERIFY(second.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("nextPageUrl")).isNull());

        // Search in description and barcode, ignoring case.
        const auto byBarcode = f->get(QStringLiteral("/api/items?value=77500"), token);
        // "77500" is only the beginning of the barcode 7750001, so this also shows that part of a
        // code is enough to find the product.
        QCOMPARE(byBarcode.map().value(QStringLiteral("data")).toList().size(), 1);
        const auto byText = f->get(QStringLiteral("/api/items?value=gaseo"), token);
        const QVariantList found = byText.map().value(QStringLiteral("data")).toList();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().toMap().value(QStringLiteral("description")).toString(), QStringLiteral("Gaseosa"));
        // The total counts the products that match, 1, and not the 6 in the table. Page links
        // worked out from an unfiltered total would lead to empty pages.
        QCOMPARE(byText.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toInt(), 1);

        // A category that is not a number matches nothing; "0" does not filter.
        QCOMPARE(f->get(QStringLiteral("/api/items?category_id=abc"), token)
                     .map().value(QStringLiteral("data")).toList().size(),
                 0);
        QCOMPARE(f->get(QStringLiteral("/api/items?category_id=0"), token)
                     .map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toInt(),
                 6);
        // An unknown order column is ignored rather than reaching the query.
        QCOMPARE(f->get(QStringLiteral("/api/items?column=id;DROP"), token).status, 200);
        // Huge page sizes are served at the cap.
        QCOMPARE(f->get(QStringLiteral("/api/items?PageSize=100000"), token)
                     .map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("pageSize")).toInt(),
                 RouteHelpers::MaxPageSize);
    }

    void readRewritesThePictureAddress()
    {
        QVariantMap body = itemBody(QStringLiteral("Queso"));
        // A path as a Windows device would store it. The reply should keep just its last
        // component, 171.png, and put this server's picture address before it, so the folder of
        // another machine does not reach the client. No such picture has to exist for the address
        // to be built.
        body.insert(QStringLiteral("image_medium"), QStringLiteral("C:\\fotos\\items\\171.png"));
        const qint64 id = create(body);
        QVERIFY(id > 0);

        const auto r = f->get(QStringLiteral("/api/items/%1").arg(id), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("description")).toString(), QStringLiteral("Queso"));
        QCOMPARE(r.map().value(QStringLiteral("image_medium")).toString(),
                 QStringLiteral("http://127.0.0.1:%1/api/items/image/171.png").arg(f->port()));
        const auto listed = f->get(QStringLiteral("/api/items"), token).map().value(QStringLiteral("data")).toList();
        // The list and the single read must give the same address; a rewrite done in one of them
        // alone would show up here.
        QCOMPARE(listed.first().toMap().value(QStringLiteral("image_medium")), r.map().value(QStringLiteral("image_medium")));
        // The stored path is untouched.
        const auto stored = Container::find<ItemLocalDataSource>()->getItemWithUnitTypesById(id);
        // Read through the data source, past the route and its rewriting. If the served address
        // were written back, the row would hold a host and port that are good only for this run.
        QCOMPARE(stored->imageMedium.value_or(QString()), QStringLiteral("C:\\fotos\\items\\171.png"));

        const auto abc = f->get(QStringLiteral("/api/items/abc"), token);
        // An id that is not a number answers like a product that does not exist, with 404 and the
        // same message, and not as a malformed request.
        QCOMPARE(abc.status, 404);
        QCOMPARE(abc.error(), QStringLiteral("Item no encontrado"));
        QCOMPARE(f->get(QStringLiteral("/api/items/%1?warehouse_id=0").arg(id), token).status, 200);
    }

    // The steps build on one another: the product created first is updated by PUT, then by POST,
    // and deleted at the end, all under the same id. Moving a step changes what the later ones
    // find.
    void createUpdateAndDelete()
    {
        const auto created = f->post(QStringLiteral("/api/items"), itemBody(QStringLiteral("Arroz")), token);
        QCOMPARE(created.status, 200);
        // POST wraps the stored item in `data` beside `success` and `message`, while PUT below
        // answers the item's own fields at the top level. Clients read the two replies
        // differently, so both shapes are checked.
        QCOMPARE(created.message(), QStringLiteral("Producto procesado exitosamente."));
        QVERIFY(created.map().value(QStringLiteral("success")).toBool());
        const qint64 id = created.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(created.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("sync_status")).toString(),
                 QStringLiteral("PENDING_CREATE"));

        // PUT answers the item as sent, bare; a sale price of 0 is a price.
        QVariantMap freeOfCharge = itemBody(QStringLiteral("Arroz extra"));
        freeOfCharge.insert(QStringLiteral("sale_unit_price"), 0);
        const auto updated = f->put(QStringLiteral("/api/items/%1").arg(id), freeOfCharge, token);
        QCOMPARE(updated.status, 200);
        QCOMPARE(updated.map().value(QStringLiteral("id")).toLongLong(), id);
        QCOMPARE(updated.map().value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
        // PUT answers with what it was sent, so its reply alone does not prove that anything was
        // stored; a second read does.
        const QVariantMap afterPut = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
        QCOMPARE(afterPut.value(QStringLiteral("description")), QVariant(QStringLiteral("Arroz extra")));
        QCOMPARE(afterPut.value(QStringLiteral("sale_unit_price")).toDouble(), 0.0);

        // POST with an id updates; the largest sale price is a price.
        QVariantMap again = itemBody(QStringLiteral("Arroz premium"));
        again.insert(QStringLiteral("id"), id);
        // The upper bound is inclusive: 1000000000 is stored, while 1000000000.01 is refused in
        // the test of refused items.
        again.insert(QStringLiteral("sale_unit_price"), 1000000000);
        QCOMPARE(f->post(QStringLiteral("/api/items"), again, token).status, 200);
        const QVariantMap premium = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
        QCOMPARE(premium.value(QStringLiteral("description")), QVariant(QStringLiteral("Arroz premium")));
        QCOMPARE(premium.value(QStringLiteral("sale_unit_price")).toDouble(), 1e9);

        // Updates of a missing item write nothing.
        const auto missingPut = f->put(QStringLiteral("/api/items/999"), itemBody(QStringLiteral("Nada")), token);
        QCOMPARE(missingPut.status, 404);
        QCOMPARE(missingPut.error(), QStringLiteral("Item no encontrado"));
        QVariantMap ghost = itemBody(QStringLiteral("Nada"));
        ghost.insert(QStringLiteral("id"), 999);
        const auto missingPost = f->post(QStringLiteral("/api/items"), ghost, token);
        QCOMPARE(missingPost.status, 404);
        // The same missing product is reported in two ways: PUT gives an `error` text, POST gives
        // `success` false with a `message` naming the id.
        QCOMPARE(missingPost.map().value(QStringLiteral("success")), QVariant(false));
        QCOMPARE(missingPost.message(), QStringLiteral("No se encontró el producto con id 999"));
        QCOMPARE(f->get(QStringLiteral("/api/items/999"), token).status, 404);
        // One row is the product created above. An update that inserted when it found no row would
        // make this 2 or 3.
        QCOMPARE(Container::find<ItemLocalDataSource>()->getTotalCount(), qint64(1));

        // Bodies that are not an item object.
        const auto bad = f->request("POST", QStringLiteral("/api/items"), "[1,2]", token);
        // The text is valid JSON but an array, so it gets past the parser and must be refused for
        // its shape.
        QCOMPARE(bad.status, 400); // the caller's bad input

        // Delete: the item and a sale unit.
        const auto deleted = f->del(QStringLiteral("/api/items/%1").arg(id), token);
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.message(), QStringLiteral("Item eliminado correctamente"));
        QCOMPARE(f->get(QStringLiteral("/api/items/%1").arg(id), token).status, 404);
        // No presentation was sent in this test, so the answer does not depend on a unit with id 7
        // being there. It also shows that the longer path reaches a handler of its own and is not
        // taken for an item id.
        QCOMPARE(f->del(QStringLiteral("/api/items/unidades/7"), token).message(),
                 QStringLiteral("Item eliminado correctamente"));
    }

    // What GET answers, saved back as it is (PUT, or POST with the id),
    // keeps one stock row per warehouse and one price row per warehouse,
    // and the shop's own product code (a client device's product form
    // saves what it read).
    void savingTheItemAsReadKeepsItsRows()
    {
        QVariantMap body = itemBody(QStringLiteral("Arroz"));
        body.insert(QStringLiteral("internal_id"), QStringLiteral("ARZ-01"));
        body.insert(QStringLiteral("item_warehouse_prices"),
                    QVariantList{QVariantMap{{QStringLiteral("warehouse_id"), 1}, {QStringLiteral("price"), 3.5}}});
        const qint64 id = create(body);
        QVERIFY(id > 0);
        // Reads the rows straight from the table, where a duplicate would show even if the reply
        // merged it. The table name is joined into the text because a placeholder can stand for a
        // value only; the names passed are literals of this test.
        const auto rowsOf = [id](const QString &table) {
            return Sql::select(DatabaseHelper::instance().database(),
                               QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE item_id = ?"), {id});
        };
        // Each round saves twice, so the product is saved six times. If a save added a stock row
        // instead of updating the one it read, the table would hold 7 rows at the end, where 1 is
        // expected.
        for (int round = 0; round < 3; ++round) {
            QVariantMap read = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
            QCOMPARE(f->put(QStringLiteral("/api/items/%1").arg(id), read, token).status, 200);
            read = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
            QCOMPARE(f->post(QStringLiteral("/api/items"), read, token).status, 200);
        }
        QCOMPARE(rowsOf(QStringLiteral("item_warehouse")).size(), 1);
        QCOMPARE(rowsOf(QStringLiteral("item_warehouse")).first().value("stock").toDouble(), 10.0);
        QCOMPARE(rowsOf(QStringLiteral("item_warehouse_prices")).size(), 1);
        QCOMPARE(f->get(QStringLiteral("/api/items/%1").arg(id), token).map().value("internal_id").toString(),
                 QStringLiteral("ARZ-01"));
        // The code is checked in the column as well as in the reply, so a value the route filled
        // in while reading could not hide one lost from the table.
        QCOMPARE(Sql::select(DatabaseHelper::instance().database(), QStringLiteral("SELECT internal_id FROM items WHERE id = ?"),
                             {id})
                     .first()
                     .value("internal_id")
                     .toString(),
                 QStringLiteral("ARZ-01"));

        // A change made to what was read lands on the same row.
        QVariantMap read = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
        // toList() and toMap() return copies. The changed row has to go back into the list and the
        // list back into the body; otherwise the PUT would send the old stock of 10 again.
        QVariantList stock = read.value(QStringLiteral("item_warehouses")).toList();
        QVariantMap row = stock.first().toMap();
        row.insert(QStringLiteral("stock"), 7);
        stock[0] = row;
        read.insert(QStringLiteral("item_warehouses"), stock);
        QCOMPARE(f->put(QStringLiteral("/api/items/%1").arg(id), read, token).status, 200);
        // The new stock of 7 must replace the 10 in place. A second row for the same warehouse
        // would keep the old figure alongside the new one.
        QCOMPARE(rowsOf(QStringLiteral("item_warehouse")).size(), 1);
        QCOMPARE(rowsOf(QStringLiteral("item_warehouse")).first().value("stock").toDouble(), 7.0);
    }

    // A product the shop cannot store as sent is refused, created or
    // updated, and nothing is stored: a stock or price that overflows a
    // double (never stored as infinity), a sale price no till could sell at,
    // and, as in the product form, a product without its name or sale price.
    void refusedItemsStoreNothing_data()
    {
        // Each row names one change to an otherwise sound product: `list` says which record holds
        // the value, `key` which field is set or removed, and `error` the exact text expected. One
        // change per row makes sure that the refusal is for that field.
        QTest::addColumn<QString>("list"); // "" for the item itself
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: the key left out
        QTest::addColumn<QString>("error");
        const QString outOfRange = QStringLiteral("Número fuera de rango");
        // Sent as text because a double cannot hold -1e400: as a number it would be infinite
        // before the request was even written. The overflow has to happen in the server's own
        // conversion.
        QTest::newRow("stock") << "item_warehouses" << "stock" << QVariant("-1e400") << outOfRange;
        QTest::newRow("warehouse price") << "item_warehouse_prices" << "price" << QVariant("-1e400") << outOfRange;
        const QString notAPrice = QStringLiteral("El campo sale_unit_price debe ser un número mayor o igual a 0");
        const QString pastMax = QStringLiteral("Número fuera de rango en el campo sale_unit_price (máximo 1000000000)");
        QTest::newRow("sale price overflowing") << "" << "sale_unit_price" << QVariant("1e400") << pastMax;
        QTest::newRow("sale price past the largest") << "" << "sale_unit_price" << QVariant(1e16) << pastMax;
        // One hundredth above the limit. A double still tells 1000000000.01 from 1000000000, so
        // this row pins down the edge, which 1e16 does not.
        QTest::newRow("sale price just past the largest")
            << "" << "sale_unit_price" << QVariant(1000000000.01) << pastMax;
        QTest::newRow("sale price past the largest as text") << "" << "sale_unit_price" << QVariant("1e16") << pastMax;
        QTest::newRow("sale price not a number") << "" << "sale_unit_price" << QVariant("abc") << notAPrice;
        // A flag converts quietly to 1 in a QVariant, so it has to be refused by its type and not
        // by its value.
        QTest::newRow("sale price a flag") << "" << "sale_unit_price" << QVariant(true) << notAPrice;
        QTest::newRow("sale price negative") << "" << "sale_unit_price" << QVariant(-1) << notAPrice;
        QTest::newRow("sale price just below zero") << "" << "sale_unit_price" << QVariant("-0.01") << notAPrice;
        const QString noName = QStringLiteral("El nombre del producto es requerido.");
        const QString noPrice = QStringLiteral("El precio de venta es requerido.");
        QTest::newRow("no name") << "" << "description" << QVariant() << noName;
        // This variant is valid and holds null, so the key is sent as a JSON null. The invalid
        // QVariant() of the row above removes the key. Clients can send either, and both must get
        // the same message.
        QTest::newRow("name null") << "" << "description" << QVariant::fromValue(nullptr) << noName;
        QTest::newRow("name of blanks") << "" << "description" << QVariant(" \t ") << noName;
        QTest::newRow("no sale price") << "" << "sale_unit_price" << QVariant() << noPrice;
        QTest::newRow("sale price null") << "" << "sale_unit_price" << QVariant::fromValue(nullptr) << noPrice;
        // An empty sale price counts as missing and gets the "requerido" message. An empty price2
        // in a presentation, further down, counts as a bad number instead.
        QTest::newRow("sale price empty") << "" << "sale_unit_price" << QVariant("") << noPrice;
        // A presentation's prices, which the sale screen charges, are held
        // to the sale price's bounds.
        for (const char *key : {"price1", "price2", "price3"}) {
            // Messages about a presentation name both the field and its list, as in "price1 de
            // item_unit_types", so they differ from those about the product's own price.
            const QString field = QString::fromLatin1(key) + QStringLiteral(" de item_unit_types");
            const QString notANumber = QStringLiteral("El campo ") + field
                + QStringLiteral(" debe ser un número mayor o igual a 0");
            const QString pastTheLargest = QStringLiteral("Número fuera de rango en el campo ") + field
                + QStringLiteral(" (máximo 1000000000)");
            // addRow() formats the row name, so the three keys with three values each give nine
            // rows with distinct names, and a failure tells which price was let through.
            QTest::addRow("presentation %s -1", key) << "item_unit_types" << key << QVariant(-1) << notANumber;
            QTest::addRow("presentation %s 1e16", key) << "item_unit_types" << key << QVariant(1e16) << pastTheLargest;
            QTest::addRow("presentation %s \"abc\"", key) << "item_unit_types" << key << QVariant("abc") << notANumber;
        }
        QTest::newRow("presentation price2 empty")
            << "item_unit_types" << "price2" << QVariant("")
            << QStringLiteral("El campo price2 de item_unit_types debe ser un número mayor o igual a 0");
        QTest::newRow("presentation price3 overflowing")
            << "item_unit_types" << "price3" << QVariant("1e400")
            << QStringLiteral("Número fuera de rango en el campo price3 de item_unit_types (máximo 1000000000)");
        // A presentation names its unit (the table cannot hold one without),
        // and holds more than 0 base units (a sale of it takes that stock)
        // and no more than a shop could: "item_unit_types 2" puts the value
        // in a second presentation, after a sound one.
        const QString noUnit = QStringLiteral("El campo unit_type_id de item_unit_types es requerido");
        const QVariant null = QVariant::fromValue(nullptr);
        QTest::newRow("presentation unit null") << "item_unit_types" << "unit_type_id" << null << noUnit;
        QTest::newRow("presentation without unit") << "item_unit_types" << "unit_type_id" << QVariant() << noUnit;
        QTest::newRow("presentation unit empty") << "item_unit_types" << "unit_type_id" << QVariant("") << noUnit;
        QTest::newRow("presentation unit of blanks") << "item_unit_types" << "unit_type_id" << QVariant("  ")
                                                     << noUnit;
        QTest::newRow("second presentation without unit") << "item_unit_types 2" << "unit_type_id" << QVariant()
                                                          << noUnit;
        QTest::newRow("second presentation unit null") << "item_unit_types 2" << "unit_type_id" << null << noUnit;
        const QString noUnits =
            QStringLiteral("El campo quantity_unit de item_unit_types debe ser un número mayor que 0");
        QTest::newRow("presentation of -1 units") << "item_unit_types" << "quantity_unit" << QVariant(-1) << noUnits;
        QTest::newRow("presentation of 0 units") << "item_unit_types" << "quantity_unit" << QVariant(0) << noUnits;
        QTest::newRow("presentation of \"abc\" units") << "item_unit_types" << "quantity_unit" << QVariant("abc")
                                                        << noUnits;
        // An object where a number belongs: it converts to 0 without an error unless the type or
        // the conversion result is looked at.
        QTest::newRow("presentation of {} units") << "item_unit_types" << "quantity_unit" << QVariant(QVariantMap{})
                                                  << noUnits;
        QTest::newRow("presentation of 1e16 units")
            << "item_unit_types" << "quantity_unit" << QVariant(1e16)
            << QStringLiteral("Número fuera de rango en el campo quantity_unit de item_unit_types (máximo 1000000000)");
        QTest::newRow("second presentation of 0 units") << "item_unit_types 2" << "quantity_unit" << QVariant("0")
                                                        << noUnits;
    }
    // Runs once per row, in two halves. The changed product is first sent as a new one to an empty
    // table; then the sound product is stored and the same change is tried as an update through
    // PUT and through POST. The closing checks show that the stored rows are as they were.
    void refusedItemsStoreNothing()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        QVariantMap body = itemBody(QStringLiteral("Arroz"));
        body.insert(QStringLiteral("item_warehouse_prices"),
                    QVariantList{QVariantMap{{QStringLiteral("warehouse_id"), 1}, {QStringLiteral("price"), 3.5}}});
        body.insert(QStringLiteral("item_unit_types"), QVariantList{presentation(40, 38, 36)});
        // Takes the item by value, so `body` stays sound and can still be stored further down.
        const auto withRefused = [&](QVariantMap item) {
            const auto set = [&](QVariantMap &record) {
                if (value.isValid())
                    record.insert(key, value);
                else
                    record.remove(key);
            };
            if (list.isEmpty()) {
                set(item);
                return item;
            }
            // "item_unit_types 2" splits into the list's name and a marker. The marker's value is
            // not read; having more than one word is what asks for a second entry.
            const QStringList where = list.split(QLatin1Char(' '));
            QVariantList entries = item.value(where.first()).toList();
            QVariantMap entry = entries.first().toMap();
            set(entry);
            // `entry` is a changed copy of the first entry. Appending it gives a sound
            // presentation followed by a bad one, so a check that stopped at the first entry would
            // miss it. Otherwise the copy replaces the first.
            if (where.size() > 1)
                entries.append(entry);
            else
                entries[0] = entry;
            item.insert(where.first(), entries);
            return item;
        };
        const auto created = f->post(QStringLiteral("/api/items"), withRefused(body), token);
        QCOMPARE(created.status, 400);
        QCOMPARE(created.error(), error);
        // The database is still empty at this point, so 0 means that the refusal came before the
        // product row was written, even when the bad value sits in one of its lists.
        QCOMPARE(Sql::scalar(DatabaseHelper::instance().database(), QStringLiteral("SELECT COUNT(*) FROM items")),
                 QVariant(qlonglong(0)));

        // Storing the unchanged body also proves that the base product is acceptable, so the
        // refusals do come from the one changed value.
        const qint64 id = create(body);
        QVERIFY(id > 0);
        QVariantMap again = withRefused(body);
        const auto put = f->put(QStringLiteral("/api/items/%1").arg(id), again, token);
        QCOMPARE(put.status, 400);
        QCOMPARE(put.error(), error);
        again.insert(QStringLiteral("id"), id);
        QCOMPARE(f->post(QStringLiteral("/api/items"), again, token).status, 400);
        const QVariantMap stored = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
        // A successful update turns this into PENDING_UPDATE, so the old value shows that neither
        // attempt touched the product row.
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(Sql::scalar(DatabaseHelper::instance().database(),
                             QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ?"), {id})
                     .toDouble(),
                 10.0);
        QCOMPARE(presentationPrices(id), (QVariantList{40.0, 38.0, 36.0}));
        // This query does not filter by status, so a presentation added by a refused update would
        // show even if it were inactive. Exactly one row is expected, with its 12 units.
        QCOMPARE(Sql::select(DatabaseHelper::instance().database(),
                             QStringLiteral("SELECT unit_type_id, quantity_unit FROM item_unit_types WHERE item_id = ?"),
                             {id}),
                 (QList<QVariantMap>{{{QStringLiteral("unit_type_id"), QStringLiteral("BX")},
                                      {QStringLiteral("quantity_unit"), 12.0}}}));
    }

    // A presentation's prices at the bounds, or null, are stored as sent,
    // created and updated; so is a number of units sent as a text holding
    // one.
    void presentationPricesWithinTheBoundsAreStored()
    {
        QVariantMap body = itemBody(QStringLiteral("Arroz"));
        const QVariant null = QVariant::fromValue(nullptr);
        // One price at each bound and one null: 0 and 1000000000 are both accepted, and null means
        // no price and must not be stored as 0.
        QVariantMap box = presentation(0, 1000000000, null);
        box.insert(QStringLiteral("quantity_unit"), QStringLiteral("12"));
        body.insert(QStringLiteral("item_unit_types"), QVariantList{box});
        const qint64 id = create(body);
        QVERIFY(id > 0);
        QCOMPARE(presentationPrices(id), (QVariantList{0.0, 1e9, QVariant()}));
        const auto units = [id] {
            return Sql::scalar(DatabaseHelper::instance().database(),
                               QStringLiteral("SELECT quantity_unit FROM item_unit_types WHERE item_id = ? AND status = 1"),
                               {id});
        };
        QCOMPARE(units(), QVariant(12.0));

        QVariantMap read = f->get(QStringLiteral("/api/items/%1").arg(id), token).map();
        QVariantList presentations = read.value(QStringLiteral("item_unit_types")).toList();
        QCOMPARE(presentations.size(), 1);
        QVariantMap unit = presentations.first().toMap();
        // Each price now gets another kind of value than at creation: 0 becomes 1e9, 1e9 becomes
        // null, and null becomes 0, sent as text. Every column has then taken both bounds or a
        // null in place of an earlier value, which a save that skips nulls would fail.
        unit.insert(QStringLiteral("price1"), 1e9);
        unit.insert(QStringLiteral("price2"), null);
        unit.insert(QStringLiteral("price3"), QStringLiteral("0"));
        unit.insert(QStringLiteral("quantity_unit"), QStringLiteral("6"));
        read.insert(QStringLiteral("item_unit_types"), QVariantList{unit});
        QCOMPARE(f->put(QStringLiteral("/api/items/%1").arg(id), read, token).status, 200);
        QCOMPARE(presentationPrices(id), (QVariantList{1e9, QVariant(), 0.0}));
        QCOMPARE(units(), QVariant(6.0));
    }

    void uploadStoresAndServesThePicture()
    {
        const QByteArray png = itemRoutesPngBytes();
        // Qt clients quote the boundary.
        const auto r = upload(multipartBody("boundary_.oOo._abc", png, "foto_1.png"),
                              "multipart/form-data; boundary=\"boundary_.oOo._abc\"");
        // The quotes around the boundary are part of the header's syntax and not of the boundary.
        // If they were kept, no delimiter in the body would match and the file would not be found.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(true));
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        // The server names the file; the name the device sent is not used.
        const QString name = data.value(QStringLiteral("filename")).toString();
        QVERIFY2(ServerName.match(name).hasMatch() && name.endsWith(QStringLiteral(".png")), qPrintable(name));
        QCOMPARE(data.value(QStringLiteral("temp_path")).toString(),
                 QStringLiteral("http://127.0.0.1:%1/api/items/image/%2").arg(f->port()).arg(name));
        // contains() is needed here, since value() gives a null variant for a missing key too. The
        // client is promised the key itself, with null in it.
        QVERIFY(data.contains(QStringLiteral("temp_image")) && data.value(QStringLiteral("temp_image")).isNull());
        const QString local = data.value(QStringLiteral("local_path")).toString();
        // The folder is resolved to its canonical form before comparing, because the documents
        // folder may be reached through a symbolic link and the same place would then have two
        // spellings.
        QCOMPARE(QFileInfo(local).absolutePath(), QFileInfo(ItemRoutes::itemsFolder()).canonicalFilePath());
        QCOMPARE(QFileInfo(local).fileName(), name);

        const auto served = f->get(QStringLiteral("/api/items/image/") + name, QString());
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, png);
        // The shared reply writer adds a charset to every non-ASCII body.
        QVERIFY(served.header("Content-Type").startsWith("image/png"));
        QCOMPARE(f->get(QStringLiteral("/api/items/image/foto_1.png"), QString()).status, 404);

        // No name, no closing delimiter: a name of the server's and the rest of the body.
        const auto plain = upload(multipartBody("xyz", png, QByteArray(), false), "multipart/form-data; boundary=xyz");
        QCOMPARE(plain.status, 200);
        const QString other = plain.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("filename")).toString();
        QVERIFY2(ServerName.match(other).hasMatch(), qPrintable(other));
        // The form had no closing delimiter, so equal bytes show that the end of the picture was
        // neither cut off nor padded.
        QCOMPARE(f->get(QStringLiteral("/api/items/image/") + other, QString()).body, png);
    }

    // Two devices sending the same name never replace each other's picture,
    // and the extension follows the bytes, not the name.
    void uploadNamesComeFromTheServer()
    {
        const QByteArray png = itemRoutesPngBytes();
        // A JPEG's opening bytes followed by plain text. That is enough for the server to take it
        // as a JPEG, so the check looks at the start of the file and does not decode the picture.
        const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + "JFIF-de-prueba";
        const auto first = upload(multipartBody("b", png, "171.png"), "multipart/form-data; boundary=b");
        const auto second = upload(multipartBody("b", jpeg, "171.png"), "multipart/form-data; boundary=b");
        const auto unnamed = upload(multipartBody("b", jpeg), "multipart/form-data; boundary=b");
        QCOMPARE(first.status, 200);
        QCOMPARE(second.status, 200);
        QCOMPARE(unnamed.status, 200);
        const auto nameOf = [](const HttpResult &r) {
            return r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("filename")).toString();
        };
        QVERIFY(nameOf(first).endsWith(QStringLiteral(".png")));
        QVERIFY2(nameOf(second).endsWith(QStringLiteral(".jpg")), qPrintable(nameOf(second)));
        QVERIFY2(nameOf(unnamed).endsWith(QStringLiteral(".jpg")), qPrintable(nameOf(unnamed)));
        // A set drops repeats, so a size of 3 means the three names differ, although two uploads
        // sent the same one.
        QCOMPARE(QSet<QString>({nameOf(first), nameOf(second), nameOf(unnamed)}).size(), 3);

        const auto servedFirst = f->get(QStringLiteral("/api/items/image/") + nameOf(first), QString());
        QCOMPARE(servedFirst.body, png);
        const auto servedJpeg = f->get(QStringLiteral("/api/items/image/") + nameOf(unnamed), QString());
        QCOMPARE(servedJpeg.body, jpeg);
        QVERIFY(servedJpeg.header("Content-Type").startsWith("image/jpeg"));
        // One file for each upload: none was overwritten, and no temporary copy was left behind.
        QCOMPARE(QDir(ItemRoutes::itemsFolder()).entryList(QDir::Files).size(), 3);
    }

    void uploadRefusals_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QByteArray mp = "multipart/form-data; boundary=b";
        QTest::newRow("not multipart") << QByteArray("application/octet-stream") << itemRoutesPngBytes() << 400
                                       << QStringLiteral("Se requiere multipart/form-data");
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << multipartBody("b", itemRoutesPngBytes()) << 400
                                     << QStringLiteral("No se encontró boundary");
        // A well-formed form whose one part is a text field, so it is refused for the absent file
        // and not for its syntax.
        QTest::newRow("no file part")
            << mp << QByteArray("--b\r\nContent-Disposition: form-data; name=\"Name\"\r\n\r\nx\r\n--b--\r\n") << 400
            << QStringLiteral("No se encontró el archivo");
        QTest::newRow("script") << mp << multipartBody("b", "<script>alert(1)</script>", "x.png") << 400
                                << QStringLiteral("El archivo no es una imagen válida (PNG, JPEG, GIF o WebP)");
        // An empty file has no opening bytes to recognise, so it gets the same answer as a script
        // named like a picture.
        QTest::newRow("empty file") << mp << multipartBody("b", QByteArray(), "x.png") << 400
                                    << QStringLiteral("El archivo no es una imagen válida (PNG, JPEG, GIF o WebP)");
        // A picture over the cap inside a body the wrapper still lets through…
        QTest::newRow("picture too large")
            << mp << multipartBody("b", itemRoutesPngBytes() + QByteArray(ItemRoutes::MaxImageBytes, '\0')) << 413
            << QStringLiteral("El cuerpo de la solicitud es demasiado grande");
        // …and a body past the route's cap.
        QTest::newRow("body too large") << mp << multipartBody("b", itemRoutesPngBytes() + QByteArray(6 * 1024 * 1024, '\0'))
                                        << 413 << QStringLiteral("El cuerpo de la solicitud es demasiado grande");
    }
    // The two rows that are too large begin with real PNG bytes, so they are refused for their
    // size, with 413, and not for their kind. The folder starts empty for each row, which makes
    // the count of 0 below meaningful.
    void uploadRefusals()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const auto r = upload(body, contentType);
        QCOMPARE(r.status, status);
        QCOMPARE(r.error(), error);
        // Nothing was written.
        QCOMPARE(QDir(ItemRoutes::itemsFolder()).entryList(QDir::Files).size(), 0);
    }

    void uploadNamesStayInsideTheFolder()
    {
        const QByteArray png = itemRoutesPngBytes();
        // Each name goes into the form's UniqueName field. The uploads must succeed, not be
        // refused: since the server makes up its own name, a path, a drive letter or a wrong
        // extension in the sent one has no effect.
        const QList<QByteArray> names{"../evil.png",  "..\\evil.png", "/tmp/evil.png", "..",
                                      "a b.png",      "evil.html",    "C:evil.png",    "%2e%2e%2fevil.png"};
        for (const QByteArray &name : names) {
            const auto r = upload(multipartBody("b", png, name), "multipart/form-data; boundary=b");
            QCOMPARE(r.status, 200);
            const QString stored = r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("filename")).toString();
            QVERIFY2(ServerName.match(stored).hasMatch(), name.constData());
        }
        // The items folder lies directly under the documents folder, so "../evil.png" would have
        // landed here had the name been used.
        QVERIFY(!QFile::exists(QDir(AppPaths::documentsDir()).filePath(QStringLiteral("evil.png"))));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.png")));
    }

    void servesOnlyPicturesOfTheItemsFolder()
    {
        const QByteArray png = itemRoutesPngBytes();
        const QDir documents(AppPaths::documentsDir());
        // No upload has run in this test, so the folder may not exist yet and the files below
        // could not be opened for writing.
        QVERIFY(documents.mkpath(QStringLiteral("items")));
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write(documents.filePath(QStringLiteral("secret.png")), png);
        // Each file stands for one reason to refuse: notes.txt has the wrong extension, fake.png
        // has the right one but the wrong bytes, and link.png lies in the folder but leads to a
        // file outside it. ok.jpg is the one that must be served.
        write(documents.filePath(QStringLiteral("items/notes.txt")), "hola");
        write(documents.filePath(QStringLiteral("items/fake.png")), "not a picture");
        write(documents.filePath(QStringLiteral("items/ok.jpg")), QByteArray("\xff\xd8\xff\xe0", 4) + "jpeg");
        QVERIFY(QFile::link(documents.filePath(QStringLiteral("secret.png")),
                            documents.filePath(QStringLiteral("items/link.png"))));

        // The encoding covers the slashes too, so the whole absolute path arrives as one path
        // segment, where a join with the folder name could let it replace the folder.
        const QByteArray absolute = QUrl::toPercentEncoding(documents.filePath(QStringLiteral("secret.png")));
        // The same step upwards is spelled plainly, with escapes in both letter cases, and with a
        // backslash. In "..%252fsecret.png" the first decoding gives "..%2fsecret.png", which must
        // be taken as a literal name and not decoded again.
        const QList<QByteArray> hostile{
            "../secret.png",      "..%2fsecret.png",     "%2e%2e%2fsecret.png", "%2E%2E%2Fsecret.png",
            "..%5csecret.png",    "..\\secret.png",      "%2e%2e",              "..",
            absolute,             "x/../../secret.png",  "link.png",            "notes.txt",
            "fake.png",           "missing.png",         "%00secret.png",       "..%252fsecret.png"};
        for (const QByteArray &name : hostile) {
            const RawResult r = rawGet(f->port(), "/api/items/image/" + name);
            // Any status but 200 will do, since some of these paths may not match the picture
            // route at all. The body is compared as well, because secret.png holds these very
            // bytes and they must not appear under an error status either.
            QVERIFY2(r.status != 200, name.constData());
            QVERIFY2(r.body != png, name.constData());
        }
        const RawResult missing = rawGet(f->port(), "/api/items/image/missing.png");
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.body, QByteArray("{\"error\":\"Image not found: missing.png\"}"));

        const auto jpg = f->get(QStringLiteral("/api/items/image/ok.jpg"), QString());
        // The counterpart to the refusals: a picture in the same folder is served, so the names
        // above were turned down for what they are and not because serving fails altogether.
        QCOMPARE(jpg.status, 200);
        QVERIFY(jpg.header("Content-Type").startsWith("image/jpeg"));
    }
};

// Starts a QCoreApplication, which gives the sockets their event loop. No display is needed,
// because QImage can draw and encode without a GUI application.
QTEST_GUILESS_MAIN(TestItemRoutes)
#include "test_item_routes.moc"
