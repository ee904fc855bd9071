// A client device (no database of its own) sells, lists, reads, renders and
// prints sales documents through the shop server it signed in to: the client's
// document repository against the real routes over 127.0.0.1, checked on
// both sides (the client's result and the desktop's database).

#include "await_task.h"
#include "client_mode_fixture.h"
#include "raw_rows.h"
#include "remote/document_repository.h"

#include "core/container.h"
#include "local/database_helper.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/company.h"
#include "models/establishment.h"
#include "models/item2.h"
#include "models/serie.h"

#include <QFile>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::outcome;

namespace {

// Default issue date of a sale. The filter test puts its other two sales on May 10 and May 20, so
// that date ranges can separate the three.
const DateTime kMay1 = *DateTime::local(2024, 5, 1, 10, 0, 0);

// Asked for on each call and not kept in a static, because the fixture is rebuilt for every test.
QSqlDatabase clientModeDocumentsDb()
{
    return DatabaseHelper::instance().database();
}

QVariant clientModeDocumentsScalar(const QString &sql, const QVariantList &args = {})
{
    return Sql::scalar(clientModeDocumentsDb(), sql, args);
}

// `correlative` is the next number to hand out, not the last one used: a series added with 5
// numbers its first sale 5 and then stands at 6. The branch is 1, like that of the sales, because
// the server looks a series up by number and branch.
void addSeries(const QString &number, const QString &type, qint64 correlative)
{
    Serie serie;
    serie.establishmentId = 1;
    serie.documentTypeId = type;
    serie.number = number;
    serie.correlative = correlative;
    serie.around = 1;
    Container::find<SerieLocalDataSource>()->insertItem(serie);
}

// One line of item 1 sold by the box of three.
DocumentItem boxLine(double boxes)
{
    // `quantityUnit` is text and gives the base units in one box. The desktop multiplies by it
    // when it lowers the stock, so two boxes take 6 units.
    Presentation box;
    box.description = QStringLiteral("CAJA X3");
    box.unitTypeId = QStringLiteral("BX");
    box.quantityUnit = QStringLiteral("3");
    Item2 snapshot;
    snapshot.id = 1;
    snapshot.itemId = 1;
    snapshot.description = QStringLiteral("GASEOSA 500ML");
    snapshot.presentation = box;

    DocumentItem line;
    line.itemId = 1;
    // The snapshot travels inside a QVariant, and the reader has to take it out again as an Item2.
    line.item = QVariant::fromValue(snapshot);
    // Counted in boxes, not in base units; the unit amounts below are per box as well.
    line.quantity = boxes;
    line.unitValue = 5.0;
    line.unitPrice = 5.9;
    line.affectationIgvTypeId = QStringLiteral("10");
    // Per box, 5.00 of value plus 18% tax (0.90) makes 5.90. Two boxes give 10.00, 1.80 and 11.80,
    // the totals that clientModeDocumentsSale() puts in the header.
    line.totalBaseIgv = 5.0 * boxes;
    line.percentageIgv = 18.0;
    line.totalIgv = 0.9 * boxes;
    line.totalTaxes = 0.9 * boxes;
    line.totalValue = 5.0 * boxes;
    line.total = 5.9 * boxes;
    line.syncStatus = QStringLiteral("PENDING_CREATE");
    return line;
}

// A new sale of the signed-in administrator (back-office id 1) in branch 1,
// as the payment screen hands it over: two boxes, paid in cash.
Document clientModeDocumentsSale(const QString &series = QStringLiteral("F001"), const QString &type = QStringLiteral("01"),
              const DateTime &issued = kMay1, const QString &customer = QStringLiteral("JUAN CLIENTE"))
{
    Document d;
    // The same user whose cash session init() opens; without an open session the sale is refused.
    d.userId = 1;
    d.establishmentId = 1;
    d.stateTypeId = QStringLiteral("01");
    d.documentTypeId = type;
    d.series = series;
    // Left at zero for the server to fill in from the series; the first sale on F001 comes back as
    // 5.
    d.number = 0;
    d.customer = customer;
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.dateOfIssue = issued;
    d.dateOfDue = issued;
    d.timeOfIssue = QStringLiteral("10:00:00");
    // Creation follows the issue date, so the order of the list and the filter on `created_at` can
    // be tested with the `issued` argument alone.
    d.createdAt = issued;
    d.updatedAt = issued;
    // Fixed amounts for exactly two boxes; they have to change together with the boxLine(2) below
    // and the payment of 11.8.
    d.totalTaxed = 10.0;
    d.totalIgv = 1.8;
    d.totalTaxes = 1.8;
    d.totalValue = 10.0;
    d.total = 11.8;
    d.syncStatus = QStringLiteral("PENDING_CREATE");
    d.documentItems = {boxLine(2)};
    DocumentPayment cash;
    cash.paymentMethodTypeId = QStringLiteral("01");
    cash.payment = 11.8;
    cash.dateOfPayment = issued;
    cash.status = true;
    cash.syncStatus = QStringLiteral("PENDING_CREATE");
    d.documentPayments = {cash};
    return d;
}

// Sent by the client in the PDF and print bodies; it is not stored in the desktop's database.
Company company()
{
    Company c;
    c.name = QStringLiteral("BODEGA DEMO SAC");
    c.tradeName = QStringLiteral("Bodega Demo");
    c.number = QStringLiteral("20123456789");
    return c;
}

Establishment establishment()
{
    Establishment e;
    e.id = 1;
    e.description = QStringLiteral("Principal");
    e.address = QStringLiteral("Av. Lima 123");
    e.code = QStringLiteral("0000");
    return e;
}

// Gives labels such as "F001-5" in the order of the list, so one comparison covers both which
// documents came and how they were sorted.
QStringList seriesNumbers(const QList<Document> &documents)
{
    QStringList out;
    for (const Document &d : documents)
        out << d.series + QLatin1Char('-') + QString::number(d.number);
    return out;
}

} // namespace

// Every test starts from the same desktop state, set up in init(): F001 at 5, B001 at 20, 100
// units of item 1 and an open cash session. Tests act through `m_repo` as the client and then read
// the desktop's tables directly, which works because the server shares this process and its
// DatabaseHelper.
class TestClientModeDocuments : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;
    // Handed only to the client's provider and repository, so messages found in its file were
    // logged on the client's side.
    std::shared_ptr<Logger> m_log;
    std::shared_ptr<DocumentApiProvider> m_provider;
    std::unique_ptr<DocumentRepository> m_repo;
    qint64 m_session = 0; // the seller's open cash session at the desktop

    // Reads the file again on each call, so it includes everything logged so far. A file that
    // can't be opened gives an empty string, which makes the checks for an expected message fail.
    QString clientLog() const
    {
        QFile file(m_log->filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Returns the desktop's row id, or -1 when the repository gives no id, so callers can check
    // with `> 0`.
    qint64 create(const Document &document)
    {
        const auto id = await(m_repo->createDocument(document));
        return id.value_or(-1);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
        // The desktop's own data: the series, the stock and the seller's open session.
        addSeries(QStringLiteral("F001"), QStringLiteral("01"), 5);
        // Far from F001's 5, so a number taken from the wrong series would show at once.
        addSeries(QStringLiteral("B001"), QStringLiteral("03"), 20);
        // The id is set explicitly because the sale lines and the stock row below refer to item 1.
        Sql::exec(clientModeDocumentsDb(), QStringLiteral("INSERT INTO items (id, description, sale_unit_price, purchase_unit_price, "
                                       "created_at, updated_at) VALUES (1, 'GASEOSA 500ML', 5.9, 4.0, "
                                       "'2024-05-01T00:00:00.000', '2024-05-01T00:00:00.000')"));
        Sql::insert(clientModeDocumentsDb(), QStringLiteral("item_warehouse"),
                    {{"item_id", 1}, {"warehouse_id", 1}, {"stock", 100.0}, {"created_at", kMay1.toIsoString()}});
        // Has to be open before any sale is made. The returned id is compared later with the
        // session that the desktop links to the document.
        m_session = TestSupport::openCashRaw(1);

        // Logged to a file because clientLog() reads it back to check failures that the repository
        // reports only as an empty result.
        m_log = std::make_shared<Logger>(f->root() + QStringLiteral("/client.log"));
        m_log->setConsoleEnabled(false);
        m_provider = f->clientProvider<DocumentApiProvider>(m_log);
        m_repo = std::make_unique<DocumentRepository>(m_provider, nullptr, nullptr, m_log);
    }

    void cleanup()
    {
        // Users go before what they use: the repository holds the provider, and the provider talks
        // to the fixture's server.
        m_repo.reset();
        m_provider.reset();
        f.reset();
    }

    void saleIsNumberedByTheServerAndReadBack()
    {
        const qint64 cashId = m_session;

        const qint64 id = create(clientModeDocumentsSale());
        QVERIFY(id > 0);

        // The desktop numbered it from its series, lowered the stock by the
        // boxes' base units and linked it to the cashier's session.
        const auto row = Sql::selectOne(clientModeDocumentsDb(), QStringLiteral("SELECT * FROM documents WHERE id = ?"), {id});
        QVERIFY(row);
        QCOMPARE(row->value("series").toString(), QStringLiteral("F001"));
        // The sale was sent with number 0; 5 is where F001 stood after init().
        QCOMPARE(row->value("number").toLongLong(), 5);
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        // Still empty, as the sale exists only at the desktop and has no back-office id.
        QVERIFY(row->value("remote_id").isNull());
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT COUNT(*) FROM document_items WHERE document_id = ?"), {id}).toInt(), 1);
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT COUNT(*) FROM document_payments WHERE document_id = ?"), {id}).toInt(), 1);
        // Two boxes of three are 6 base units, and 100 - 6 = 94.
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")).toDouble(), 94.0);
        // Number 5 is used up, so the series moves on to 6 for the next sale.
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")).toLongLong(), 6);
        // Polled while events are processed, not read once, so the link may be written after the
        // reply to the client.
        QTRY_COMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT cash_id FROM cash_documents WHERE document_id = ?"), {id})
                         .toLongLong(),
                     cashId);

        // Read back by the desktop's id: the assigned number, the line with
        // its snapshot, the payment.
        const auto read = await(m_repo->getDocumentWithRelationsById(id));
        QVERIFY(read);
        QCOMPARE(read->id, std::optional<qint64>(id));
        QCOMPARE(read->number, qint64(5));
        QCOMPARE(read->customer, QStringLiteral("JUAN CLIENTE"));
        QCOMPARE(read->documentItems.size(), 1);
        QCOMPARE(read->documentItems.first().quantity, 2.0);
        // value<Item2>() gives a default Item2 if the QVariant holds another type, so the check on
        // the description also proves that the snapshot was rebuilt as the right type.
        const auto snapshot = read->documentItems.first().item.value<Item2>();
        QCOMPARE(snapshot.description, std::optional<QString>(QStringLiteral("GASEOSA 500ML")));
        QVERIFY(snapshot.presentation);
        QCOMPARE(snapshot.presentation->quantityUnit, QStringLiteral("3"));
        QCOMPARE(read->documentPayments.size(), 1);
        QCOMPARE(read->documentPayments.first().payment, 11.8);

        // The next sale on the series takes the next number.
        const qint64 second = create(clientModeDocumentsSale());
        QVERIFY(second > id);
        QCOMPARE(await(m_repo->getDocumentWithRelationsById(second))->number, qint64(6));

        // An id beyond the stored rows gives an empty result, not an exception.
        QVERIFY(!await(m_repo->getDocumentWithRelationsById(second + 100)));
    }

    // The seller has no open session at the desktop (closed there or on
    // another device): the refusal reaches the client as the same error the
    // desktop's own store gives, with the server's text, and nothing is
    // stored.
    void aSaleOutsideAnOpenSessionIsRefusedAsAtTheDesktop()
    {
        // Closes the session opened in init(); the sale itself is otherwise the valid default one.
        Sql::exec(clientModeDocumentsDb(), QStringLiteral("UPDATE cash SET state = 0"));
        // Turns the result into text that also depends on the exception's type: only
        // NoOpenCashSessionException yields the bare message, while any other exception gets the
        // prefix "other: ". The right words under the wrong type would therefore still fail. The
        // task is taken by value so that the coroutine owns it while waiting.
        const auto refusal = [](QCoro::Task<std::optional<qint64>> task) -> QCoro::Task<QString> {
            try {
                co_await task;
                co_return QStringLiteral("stored");
            } catch (const NoOpenCashSessionException &e) {
                co_return e.message();
            } catch (const std::exception &e) {
                co_return QStringLiteral("other: ") + QString::fromUtf8(e.what());
            }
        };
        QCOMPARE(QCoro::waitFor(refusal(m_repo->createDocument(clientModeDocumentsSale()))),
                 QStringLiteral("No hay una caja aperturada para este usuario. Aperture una caja para continuar."));
        // Document, stock and series are each checked, so a refusal must not leave a partial sale
        // behind or use up number 5.
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")).toDouble(), 100.0);
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT correlative FROM series WHERE number = 'F001'")).toLongLong(), 5);
    }

    void refusedSaleThrowsTheServersMessageAndStoresNothing()
    {
        // init() adds no F999, so the server's lookup by number and branch finds nothing.
        // outcome() gives the failure's message as text, or "ok" on success.
        const QString result = outcome(m_repo->createDocument(clientModeDocumentsSale(QStringLiteral("F999"))));
        QCOMPARE(result, QStringLiteral("No se encontró serie para number=F999, establishment_id=1"));
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(), 0);
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT COUNT(*) FROM document_items")).toInt(), 0);
        QCOMPARE(clientModeDocumentsScalar(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = 1")).toDouble(), 100.0);
    }

    void listFiltersGoUnderTheRouteNames_data()
    {
        // The column names and types must match the QFETCH calls in the test below, which runs
        // once per row with a fresh fixture.
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected"); // newest created first

        const QVariantMap none;
        QTest::newRow("everything") << none << QString()
                                    << QStringList{"F001-6", "B001-20", "F001-5"};
        // The sales are issued on May 1, 10 and 20, so May 5 to 15 leaves only the one in the
        // middle.
        QTest::newRow("issue dates, both ends")
            << QVariantMap{{"date_of_issue", QVariantMap{{"start", "2024-05-05"}, {"end", "2024-05-15"}}}}
            << QString() << QStringList{"B001-20"};
        QTest::newRow("issue dates, start only")
            << QVariantMap{{"date_of_issue", QVariantMap{{"start", "2024-05-05"}}}} << QString()
            << QStringList{"F001-6", "B001-20"};
        // A null bound counts as no bound: the sale of May 1 is included.
        QTest::newRow("issue dates, end only, null start")
            << QVariantMap{{"date_of_issue", QVariantMap{{"start", QVariant()}, {"end", "2024-05-15"}}}}
            << QString() << QStringList{"B001-20", "F001-5"};
        // The time of day matters at the end: the last sale is issued on May 20 at 18:00, before
        // the 23:59 limit, so it is included.
        QTest::newRow("issue dates as date-times")
            << QVariantMap{{"date_of_issue",
                            QVariantMap{{"start", QVariant::fromValue(*DateTime::local(2024, 5, 10))},
                                        {"end", QVariant::fromValue(*DateTime::local(2024, 5, 20, 23, 59))}}}}
            << QString() << QStringList{"F001-6", "B001-20"};
        QTest::newRow("creation dates")
            << QVariantMap{{"created_at", QVariantMap{{"start", "2024-05-15"}, {"end", "2024-05-31"}}}}
            << QString() << QStringList{"F001-6"};
        // Filters narrow each other: the type leaves both F001 sales, and the start date then
        // drops the one of May 1.
        QTest::newRow("type and issue start")
            << QVariantMap{{"document_type_id", "01"}, {"date_of_issue", QVariantMap{{"start", "2024-05-05"}}}}
            << QString() << QStringList{"F001-6"};
        QTest::newRow("series") << QVariantMap{{"series", "F001"}} << QString()
                                << QStringList{"F001-6", "F001-5"};
        // Lower case against the stored "MARÍA QUISPE", so the search has to ignore case and match
        // part of the name.
        QTest::newRow("customer's name as sold") << none << QStringLiteral("quispe")
                                                 << QStringList{"B001-20"};
    }

    void listFiltersGoUnderTheRouteNames()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);

        // Creation order fixes the labels the rows expect: this sale becomes F001-5, the next
        // B001-20 and the last F001-6.
        QVERIFY(create(clientModeDocumentsSale(QStringLiteral("F001"), QStringLiteral("01"), kMay1)) > 0);
        QVERIFY(create(clientModeDocumentsSale(QStringLiteral("B001"), QStringLiteral("03"), *DateTime::local(2024, 5, 10, 9, 0),
                            QStringLiteral("MARÍA QUISPE")))
                > 0);
        QVERIFY(create(clientModeDocumentsSale(QStringLiteral("F001"), QStringLiteral("01"), *DateTime::local(2024, 5, 20, 18, 0)))
                > 0);

        // Filters are kept in the repository per context, so they have to be set for the same
        // context that getPage() is called with.
        for (auto it = filters.cbegin(); it != filters.cend(); ++it)
            m_repo->setFilterForContext(it.key(), it.value(), DocumentRepository::DocumentsContext);
        // An empty search is passed as no search at all.
        const std::optional<QString> query = search.isEmpty() ? std::nullopt : std::optional<QString>(search);

        const PaginatedItems<Document> page = await(m_repo->getPage(1, 10, DocumentRepository::DocumentsContext, query));
        QCOMPARE(seriesNumbers(page.data), expected);
        // All matches fit on one page of ten, so the total must equal the number of rows expected.
        QCOMPARE(page.totalCount, qint64(expected.size()));

        // The list screen's reload delivers the same page on its stream.
        auto stream = m_repo->documentsStreamForDocument();
        // No filters are passed here: the reload uses those set above for the documents context,
        // which is why it must give the same page.
        QCOMPARE(outcome(m_repo->refreshForDocuments(1, 10, query)), QStringLiteral("ok"));
        // The latest value may be absent or carry an error, so both are ruled out before the page
        // is read.
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(seriesNumbers(stream->latest()->page->data), expected);
    }

    void pdfAndPrintBodiesReachTheDesktop()
    {
        const qint64 id = create(clientModeDocumentsSale());
        // The stored document is used, not the one sent, so the bodies carry the number that the
        // server assigned.
        const auto stored = await(m_repo->getDocumentWithRelationsById(id));
        QVERIFY(stored);

        for (const QString &format : {QStringLiteral("A4"), QStringLiteral("TICKET")}) {
            const auto pdf = await(m_repo->generatePdfOnLocalServer(company(), *stored, establishment(), format));
            QVERIFY2(pdf, qPrintable(format));
            // PDF data begins with this marker, so an error text returned as bytes would not pass.
            QVERIFY(pdf->startsWith("%PDF"));
        }

        // A document without lines is refused: no bytes, the server's reason logged.
        Document empty = *stored;
        // Cleared on a copy, because the print call below still needs the lines in `stored`.
        empty.documentItems.clear();
        QVERIFY(!await(m_repo->generatePdfOnLocalServer(company(), empty, establishment(), QStringLiteral("A4"))));
        QVERIFY(clientLog().contains(QStringLiteral("El documento no tiene items para generar PDF")));

        // No printer set up on the desktop: a failure carrying the server's
        // message, never a success; the body itself was complete.
        QVERIFY(!await(m_repo->printOnLocalServer(company(), *stored, establishment())));
        const QString log = clientLog();
        QVERIFY2(log.contains(QStringLiteral("Error enviando impresión a servidor local: No se encontraron impresoras "
                                             "disponibles en el servidor. Configure una impresora primero.")),
                 qPrintable(log));
        // The file holds the messages of the whole test, so this covers the PDF requests as well
        // as the print request.
        QVERIFY(!log.contains(QStringLiteral("Datos incompletos")));
    }
};

// With Qt GUI linked, this main creates a GUI application object and not a bare QCoreApplication;
// the server that makes the PDFs runs in this same process.
QTEST_MAIN(TestClientModeDocuments)
#include "test_client_mode_documents.moc"
