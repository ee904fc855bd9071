// The quotations list of a client device (mode 1) through the shop server
// over real HTTP on 127.0.0.1: filters and paging answered by the server,
// an annulment the server refuses shows its message instead of
// "Cotización anulada", and the quotation's PDFs are rendered by the server.
#include "ui/quotations/quotation_filters.h"
#include "ui/quotations/quotations_controller.h"

#include "await_task.h"
#include "client_mode_fixture.h"
#include "ui_messages_double.h"

#include "core/container.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/serie.h"
#include "printing/pdf_storage.h"
#include "remote/quotation_repository.h"
#include "remote/company_api_provider.h"
#include "remote/company_repository.h"
#include "remote/establishment_api_provider.h"
#include "remote/establishment_repository.h"
#include "shell/file_opener.h"

#include <QFileInfo>
#include <QProcess>

#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::outcome;

// Both ends run in this one process: the repository under test talks HTTP through the fixture's
// client provider, while the tests reach the shop's database directly to prepare rows and to look
// at what an annulment left there. init builds a new server, customers and repository for each
// test function, so a test counts just the quotations it creates.
class TestQuotationsClientMode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientModeFixture> m_server;
    std::shared_ptr<QuotationRepository> m_repo;
    // UiMessages and Router are given plain pointers to these two members, so cleanup takes them
    // back. The messages object serves all the tests, which is why its snackbars are emptied
    // there.
    UiMessagesDouble m_messages;
    Router m_router;
    qint64 m_rosa = 0;
    qint64 m_pedro = 0;

    // Returns the id of the row, which is the id quotations refer to. remoteId is a different
    // number kept on the same row, and the customer filter must not confuse the two.
    qint64 personOnServer(const QString &name, const QString &number, qint64 remoteId)
    {
        Person person;
        person.name = name;
        person.number = number;
        person.identityDocumentTypeId = QStringLiteral("1");
        person.type = QStringLiteral("customers");
        person.remoteId = remoteId;
        person.createdAt = DateTime::now();
        person.updatedAt = DateTime::now();
        return Container::find<PersonLocalDataSource>()->insertItem(person);
    }

    // The prefix has to match the series that init stores for establishment 1. Without a date an
    // unset DateTime is passed on, and a failed store comes back as -1 instead of stopping the
    // test.
    qint64 create(qint64 customerId, const QString &state = QStringLiteral("01"), const DateTime &issued = DateTime())
    {
        Quotation q;
        q.dateOfIssue = issued;
        q.userId = 1;
        q.establishmentId = 1;
        q.prefix = QStringLiteral("COT1");
        q.stateTypeId = state;
        q.timeOfIssue = QStringLiteral("09:00:00");
        q.customerId = customerId;
        q.currencyTypeId = QStringLiteral("PEN");
        q.paymentMethodTypeId = QStringLiteral("01");
        q.total = 23.6;
        return await(m_repo->createQuotation(q)).value_or(-1);
    }

    QStringList texts() const { return m_messages.texts(); }

private slots:
    void init()
    {
        m_server = std::make_unique<ClientModeFixture>();
        QVERIFY(m_server->started());
        QVERIFY(m_server->signInAsClient());
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("COT");
        serie.number = QStringLiteral("COT1");
        serie.correlative = 1;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        // Back-office ids that are no ids of the shop server's rows.
        m_rosa = personOnServer(QStringLiteral("Rosa Huamán"), QStringLiteral("44556677"), 901);
        m_pedro = personOnServer(QStringLiteral("Pedro Ñahui"), QStringLiteral("41112233"), 902);
        m_repo = std::make_shared<QuotationRepository>(m_server->clientProvider<QuotationApiProvider>(), nullptr);
        Container::put<QuotationRepository>(m_repo);
        UiMessages::setCurrent(&m_messages);
        Router::setCurrent(&m_router);
        // Static defaults, so they are set before a test builds its controller; at zero the list's
        // pauses cost the tests no time.
        QuotationsController::setDefaultTimings({std::chrono::milliseconds(0)});
    }

    void cleanup()
    {
        Router::setCurrent(nullptr);
        UiMessages::setCurrent(nullptr);
        m_messages.snackbars.clear();
        m_repo.reset();
        m_server.reset();
    }

    void filtersAndPagesFromTheServer()
    {
        // 22 quotations for Rosa and 2 for Pedro make 24: a page holds 20, so there are 2 pages
        // and loading more adds the last 4.
        for (int i = 0; i < 22; ++i)
            create(m_rosa);
        create(m_pedro);
        create(m_pedro, QStringLiteral("05"));
        QuotationsController list;
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
        QCOMPARE(list.totalCount(), 24);
        QCOMPARE(list.totalPages(), 2);
        QCOMPARE(list.filteredQuotations().size(), 20);
        QCOMPARE(outcome(list.loadMoreTask()), QStringLiteral("ok"));
        QCOMPARE(list.quotations().size(), 24);

        // The customer as the shop server knows it.
        Person pedro;
        // Both ids are given: the server has to match the quotations by its own row id, since none
        // of them has 902 as its customer id.
        pedro.id = m_pedro;
        pedro.remoteId = 902;
        pedro.name = QStringLiteral("Pedro Ñahui");
        list.filters()->setSelectedCustomer(std::optional<Person>(pedro));
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
        QCOMPARE(list.totalCount(), 2);
        QCOMPARE(list.filteredQuotations().size(), 2);

        // The customer filter stays set, so the state narrows Pedro's two quotations, one in 01
        // and one in 05, to a single row.
        list.filters()->setSelectedStateTypeId(QStringLiteral("05"));
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
        QCOMPARE(list.totalCount(), 1);
        QCOMPARE(list.filteredQuotations().first().stateTypeId, QStringLiteral("05"));
    }

    // The days of the range field arrive as local midnights; the server
    // counts the range's last day whole.
    void issueDateRangeCountsItsLastDayWhole()
    {
        // Three moments around the day limits: one within the 16th, one late on the 17th and one
        // at the very first instant of the 18th, which tells an end limit that includes the next
        // midnight from one that does not.
        const qint64 morning16 = create(m_rosa, QStringLiteral("01"), *DateTime::local(2026, 12, 16, 9, 15));
        const qint64 evening17 = create(m_rosa, QStringLiteral("01"), *DateTime::local(2026, 12, 17, 18, 40));
        const qint64 midnight18 = create(m_rosa, QStringLiteral("01"), *DateTime::local(2026, 12, 18));
        // Day numbers within December 2026, and the ids expected in ascending order.
        struct Range {
            int from;
            int to;
            QList<qint64> found;
        };
        // For 17 to 17 both fields hold 17 December 00:00, yet the quotation of 18:40 has to be
        // found, so the end must reach up to the 18th at 00:00 without including it. 15 to 15
        // covers a range with no quotations.
        const QList<Range> ranges{
            {17, 17, {evening17}},
            {16, 17, {morning16, evening17}}, // the next day's midnight stays out
            {18, 18, {midnight18}},
            {15, 15, {}},
        };
        QuotationsController list;
        for (const Range &range : ranges) {
            list.filters()->setStartDate(QDateTime(QDate(2026, 12, range.from), QTime(0, 0)));
            list.filters()->setEndDate(QDateTime(QDate(2026, 12, range.to), QTime(0, 0)));
            QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
            QList<qint64> ids;
            for (const Quotation &q : list.filteredQuotations())
                ids << q.id.value_or(0);
            // Sorted because membership is compared here, not the order the list shows.
            std::sort(ids.begin(), ids.end());
            QCOMPARE(ids, range.found);
            QCOMPARE(list.totalCount(), range.found.size());
        }
    }

    void annulmentAnsweredByTheServer()
    {
        const qint64 id = create(m_rosa);
        QuotationsController list;
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));

        m_messages.confirmAnswers = {true};
        QCOMPARE(outcome(list.actions()->anularQuotation(id)), QStringLiteral("ok"));
        QVERIFY2(texts().contains(QStringLiteral("Cotización anulada")), qPrintable(texts().join(" | ")));
        QSqlDatabase db = DatabaseHelper::instance().database();
        // Read from the table itself, so the check does not depend on what the list shows. A
        // missing row gives an empty map and thereby an empty state, which fails the comparison
        // with 11.
        const QVariantMap row = Sql::selectOne(db, QStringLiteral("SELECT state_type_id FROM quotations WHERE id = ?"), {id})
                                    .value_or(QVariantMap());
        QCOMPARE(row.value(QStringLiteral("state_type_id")).toString(), QStringLiteral("11"));

        // Refused by the server (its store fails): the server's message, and
        // no success message.
        m_messages.snackbars.clear();
        // With the table renamed, statements on quotations fail while the server still answers
        // over HTTP, so the client gets a refusal rather than a lost connection.
        Sql::exec(db, QStringLiteral("ALTER TABLE quotations RENAME TO quotations_gone"));
        m_messages.confirmAnswers = {true};
        // The task ends normally even when the server refuses: the failure reaches the user as a
        // message, not as an exception to the caller.
        QCOMPARE(outcome(list.actions()->anularQuotation(id)), QStringLiteral("ok"));
        QVERIFY(!texts().contains(QStringLiteral("Cotización anulada")));
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts().first().contains(QStringLiteral("cotizaci"), Qt::CaseInsensitive), qPrintable(texts().first()));
    }

    // On a client device the shop server renders the quotation's PDF: a
    // real file under "pdf" (A4) and "ticket", opened, whose text is that
    // quotation's own (number, customer, line).
    void pdfRenderedByTheShopServer()
    {
        QSqlDatabase db = DatabaseHelper::instance().database();
        // The rendered document needs a company and the branch of the quotation; both rows are
        // written straight into the database, the branch under the id 1 that the quotation
        // carries.
        Sql::exec(db, QStringLiteral("INSERT INTO companies (remote_id, number, name, trade_name, created_at, updated_at) "
                                     "VALUES (1, '20123456789', 'Comercial Ñandú S.A.C.', 'Ñandú', datetime('now'), "
                                     "datetime('now'))"));
        Sql::exec(db, QStringLiteral("INSERT INTO establishments (id, remote_id, description, address, code, created_at, "
                                     "updated_at) VALUES (1, 1, 'Tienda Central', 'Av. Larco 123', '0000', "
                                     "datetime('now'), datetime('now'))"));
        Container::put<CompanyRepository>(
            std::make_shared<CompanyRepository>(m_server->clientProvider<CompanyApiProvider>(), nullptr));
        Container::put<EstablishmentRepository>(
            std::make_shared<EstablishmentRepository>(m_server->clientProvider<EstablishmentApiProvider>()));
        auto opener = std::make_shared<FileOpenerDouble>();
        Container::put<FileOpener>(opener);

        // create() stores no lines, and the text checks below need one. The amounts agree: 4 at
        // 5.90 make 23.60, which is 20 taxed plus 3.60 of tax at 18 %.
        Quotation q;
        q.userId = 1;
        q.establishmentId = 1;
        q.prefix = QStringLiteral("COT1");
        q.stateTypeId = QStringLiteral("01");
        q.timeOfIssue = QStringLiteral("09:00:00");
        q.customerId = m_rosa;
        q.customer = QStringLiteral("Rosa Huamán");
        q.customerName = QStringLiteral("Rosa Huamán");
        q.currencyTypeId = QStringLiteral("PEN");
        q.paymentMethodTypeId = QStringLiteral("01");
        q.exchangeRateSale = 1;
        q.total = 23.6;
        q.totalTaxed = 20;
        q.totalIgv = 3.6;
        QuotationItem line;
        line.itemId = 1;
        line.quantity = 4;
        line.unitPrice = 5.9;
        line.total = 23.6;
        line.affectationIgvTypeId = QStringLiteral("10");
        line.priceTypeId = QStringLiteral("01");
        Item2 snapshot;
        snapshot.id = 1;
        snapshot.itemId = 1;
        snapshot.description = QStringLiteral("Queso andino 500 g");
        snapshot.unitTypeId = QStringLiteral("NIU");
        line.item = QVariant::fromValue(snapshot);
        q.items = {line};
        const qint64 id = await(m_repo->createQuotation(q)).value_or(-1);
        QVERIFY(id > 0);
        // The number was not set above; it is assigned when the quotation is stored, so it has to
        // be read back to know the file names.
        const std::optional<Quotation> stored = await(m_repo->getQuotationWithRelationsById(id));
        QVERIFY(stored && stored->number);
        const QString number = *stored->number;

        QuotationsController list;
        // The dash as output file sends pdftotext's text to standard output. simplified() turns
        // runs of spaces and line breaks into single spaces, so wide gaps in the layout do not
        // hide a phrase. If the tool cannot start, the text is empty and the checks on it fail.
        const auto pdfText = [](const QString &path) {
            QProcess process;
            process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
            process.waitForFinished(30000);
            return QString::fromUtf8(process.readAllStandardOutput()).simplified();
        };
        const QList<QPair<QString, QString>> formats{
            {QStringLiteral("a4"), PdfStorage::folder(QStringLiteral("pdf")) + QStringLiteral("/COT1-") + number + QStringLiteral(".pdf")},
            {QStringLiteral("ticket"),
             PdfStorage::folder(QStringLiteral("ticket")) + QStringLiteral("/COT1-") + number + QStringLiteral("-ticket.pdf")}};
        for (const auto &[format, path] : formats) {
            QCOMPARE(outcome(list.files()->generatePdf(id, QStringLiteral("COT1"), number, format, true)), QStringLiteral("ok"));
            // QFileInfo gives size 0 for a file that does not exist, so this covers both a missing
            // and an empty file; the messages shown so far help to explain a failure.
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(format + QStringLiteral(": ") + texts().join(" | ")));
            QCOMPARE(QDir::fromNativeSeparators(opener->opened.last()), path);
            const QString text = pdfText(path);
            QVERIFY2(text.contains(QStringLiteral("COT1")) && text.contains(number), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Rosa Huamán"), Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Queso andino"), Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("23.60")), qPrintable(text));
        }
        QCOMPARE(opener->opened.size(), 2);
        QVERIFY(!texts().join(" ").contains(QStringLiteral("Error")));
    }
};

// The class is declared in a .cpp file, so moc's output has to be included below for its
// meta-object code to be built.
QTEST_MAIN(TestQuotationsClientMode)
#include "test_quotations_client_mode.moc"
