// A client device (mode 1) keeps its quotations on the shop server: its
// quotation repository and provider list, create, read, update, void and
// render quotations there, over real HTTP on 127.0.0.1.

#include "await_task.h"
#include "client_mode_fixture.h"

#include "core/container.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/company.h"
#include "models/establishment.h"
#include "models/person.h"
#include "models/serie.h"
#include "remote/quotation_repository.h"

#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::outcome;

namespace {

// Drives a quotation repository in client mode against a server whose database the test can open
// directly. A test sends its requests through the repository, then compares the replies, and where
// it matters the stored rows, with what it expects. The series and the customer that the
// quotations refer to are inserted during setup, before a repository is built. Calls are awaited
// one by one, so each step sees the effects of the one before.
const QString Customer = QStringLiteral("Rosa Huamán");

// The result is dereferenced without a check, so the arguments must name a real local date and
// time. Left out, hour and minute mean midnight, which the range starts below rely on.
DateTime day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0)
{
    return *DateTime::local(year, month, dayOfMonth, hour, minute);
}

// The amounts agree with each other: 4 units at 5.0 give a base of 20.0, 18 % of that is 3.6, and
// the total of 23.6 equals 4 times the unit price of 5.9. No id or number is set, since the server
// gives both.
Quotation quotation(qint64 customerId, const DateTime &issued, const QString &state = QStringLiteral("01"),
                    bool withLines = true)
{
    Quotation q;
    q.userId = 1;
    q.establishmentId = 1;
    q.prefix = QStringLiteral("COT1");
    q.stateTypeId = state;
    q.dateOfIssue = issued;
    q.timeOfIssue = QStringLiteral("09:00:00");
    q.customerId = customerId;
    q.currencyTypeId = QStringLiteral("PEN");
    q.paymentMethodTypeId = QStringLiteral("01");
    q.totalTaxed = 20.0;
    q.totalIgv = 3.6;
    q.totalTaxes = 3.6;
    q.totalValue = 20.0;
    q.total = 23.6;
    if (withLines) {
        QuotationItem line;
        line.itemId = 1;
        line.item = QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("description"), QStringLiteral("ARROZ 1KG")}};
        line.quantity = 4;
        line.unitValue = 5.0;
        line.unitPrice = 5.9;
        line.affectationIgvTypeId = QStringLiteral("10");
        line.priceTypeId = QStringLiteral("1");
        line.totalBaseIgv = 20.0;
        line.percentageIgv = 18.0;
        line.totalIgv = 3.6;
        line.totalTaxes = 3.6;
        line.totalValue = 20.0;
        line.total = 23.6;
        q.items.append(line);
    }
    return q;
}

// First row of the query, or an empty map when nothing matches. A missing row then reads as an
// empty string or 0 and fails a comparison with a real value.
QVariantMap clientModeQuotationsRow(const QString &sql, const QVariantList &args = {})
{
    return Sql::selectOne(DatabaseHelper::instance().database(), sql, args).value_or(QVariantMap());
}

// Sorting makes the comparison independent of the order in which the server lists rows, so
// expected lists are written by ascending id, the order of creation. A missing id becomes -1 and
// matches none of them.
QList<qint64> idsOf(const PaginatedItems<Quotation> &page)
{
    QList<qint64> ids;
    for (const Quotation &q : page.data)
        ids << q.id.value_or(-1);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Each test gets a new fixture, so the series starts at 20 again and the tests do not depend on
// each other.
class TestClientModeQuotations : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientModeFixture> f;
    std::shared_ptr<QuotationApiProvider> provider;
    std::unique_ptr<QuotationRepository> repo;
    qint64 customerId = 0;

    // Waits for the reply and turns a missing id into -1, which a check for a positive id catches.
    qint64 create(const Quotation &q)
    {
        const auto id = await(repo->createQuotation(q));
        return id.value_or(-1);
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test function, so the tests need not check the
    // fixture again.
    void init()
    {
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());

        // The server's own records: the quotation series and a customer.
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("COT");
        serie.number = QStringLiteral("COT1");
        // The next number to hand out, not the last one used: the first quotation gets 20.
        serie.correlative = 20;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        Person person;
        person.name = Customer;
        person.number = QStringLiteral("44556677");
        person.identityDocumentTypeId = QStringLiteral("1");
        person.type = QStringLiteral("customers");
        person.createdAt = DateTime::now();
        person.updatedAt = DateTime::now();
        customerId = Container::find<PersonLocalDataSource>()->insertItem(person);
        QVERIFY(customerId > 0);

        provider = f->clientProvider<QuotationApiProvider>();
        repo = std::make_unique<QuotationRepository>(provider, nullptr);
    }

    // Reverse order of init(): the repository uses the provider, and the provider talks to the
    // fixture's server.
    void cleanup()
    {
        repo.reset();
        provider.reset();
        f.reset();
    }

    // Created quotations are numbered by the server from its series; the
    // client reads one back with its lines and its customer.
    void createNumbersFromTheSeriesAndReadsWithRelations()
    {
        const qint64 first = create(quotation(customerId, day(2026, 12, 10, 9)));
        const qint64 second = create(quotation(customerId, day(2026, 12, 11, 9)));
        QVERIFY(first > 0);
        QVERIFY(second > first);

        const QVariantMap stored = clientModeQuotationsRow(QStringLiteral("SELECT * FROM quotations WHERE id = ?"), {first});
        QCOMPARE(stored.value(QStringLiteral("number")).toString(), QStringLiteral("20"));
        QCOMPARE(stored.value(QStringLiteral("prefix")).toString(), QStringLiteral("COT1"));
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(clientModeQuotationsRow(QStringLiteral("SELECT number FROM quotations WHERE id = ?"), {second})
                     .value(QStringLiteral("number")).toString(),
                 QStringLiteral("21"));
        // Two quotations took 20 and 21, so the series now stands at 22, the number for the next
        // one.
        QCOMPARE(clientModeQuotationsRow(QStringLiteral("SELECT correlative FROM series WHERE number = 'COT1'"))
                     .value(QStringLiteral("correlative")).toLongLong(),
                 22);
        QCOMPARE(clientModeQuotationsRow(QStringLiteral("SELECT COUNT(*) AS n FROM quotation_items WHERE quotation_id = ?"), {first})
                     .value(QStringLiteral("n")).toLongLong(),
                 1);

        const auto read = await(repo->getQuotationWithRelationsById(first));
        QVERIFY(read);
        QCOMPARE(read->id, std::optional<qint64>(first));
        QCOMPARE(read->number, std::optional<QString>(QStringLiteral("20")));
        QCOMPARE(read->items.size(), 1);
        QCOMPARE(read->items.first().quantity, 4.0);
        QCOMPARE(read->customerId, customerId);
        QCOMPARE(read->total, 23.6);

        // An id the server does not hold gives an empty result and not an error, so callers must
        // test it before use.
        QVERIFY(!await(repo->getQuotationWithRelationsById(4242)));
    }

    // The list's issue-date range and state reach the server under the
    // names its route reads; the search text finds the customer's name.
    void listFiltersByIssueDateStateAndSearch()
    {
        // Four quotations around the range of 1 to 14 December: one before it, one on each end
        // day, and one inside it with state 05.
        const qint64 november = create(quotation(customerId, day(2026, 11, 20, 10)));
        const qint64 early = create(quotation(customerId, day(2026, 12, 1, 8)));
        const qint64 late = create(quotation(customerId, day(2026, 12, 14, 17, 30)));
        const qint64 accepted = create(quotation(customerId, day(2026, 12, 5, 12), QStringLiteral("05")));
        QVERIFY(november > 0 && early > 0 && late > 0 && accepted > 0);
        // Filters are kept per context, so they must be set under the same one that getPage() is
        // given.
        const QString ctx = QuotationRepository::QuotationsContext;

        // Both ends of the range, as the quotations screen sets them.
        repo->setFilterForContext(QStringLiteral("date_of_issue"),
                                  QVariantMap{{QStringLiteral("start"), day(2026, 12, 1).toIsoString()},
                                              {QStringLiteral("end"), day(2026, 12, 14, 23, 59).toIsoString()}},
                                  ctx);
        // The end is 23:59 of the 14th, so the quotation issued at 17:30 that day counts; an end
        // at midnight would lose it.
        auto page = await(repo->getPage(1, 20, ctx));
        QCOMPARE(idsOf(page), (QList<qint64>{early, late, accepted}));
        QCOMPARE(page.totalCount, 3);

        // The state on top of the range.
        repo->setFilterForContext(QStringLiteral("state_type_id"), QStringLiteral("05"), ctx);
        // The range set before is still in force, as the filters of a context add up: three in the
        // range, one of them with state 05.
        page = await(repo->getPage(1, 20, ctx));
        QCOMPARE(idsOf(page), QList<qint64>{accepted});
        QCOMPARE(page.totalCount, 1);

        // Only the start of the range: from that instant on.
        repo->clearFiltersForContext(ctx);
        // Without the clearing, state 05 would still hide the quotation of the 14th. The start at
        // midnight on the 5th keeps the one issued at 12:00 that day and drops the one of the 1st.
        repo->setFilterForContext(QStringLiteral("date_of_issue"),
                                  QVariantMap{{QStringLiteral("start"), day(2026, 12, 5).toIsoString()},
                                              {QStringLiteral("end"), QVariant()}},
                                  ctx);
        page = await(repo->getPage(1, 20, ctx));
        QCOMPARE(idsOf(page), (QList<qint64>{late, accepted}));

        // The refresh of the screen delivers the same filtered page.
        auto stream = repo->getItemsStream(ctx);
        QCOMPARE(outcome(repo->refreshForQuotations(1)), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(idsOf(*stream->latest()->page), (QList<qint64>{late, accepted}));

        // The provider's own range (the filter's dates) goes as start_date/end_date too.
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = 20;
        // These dates travel in the filter object and not through a context, so the range set
        // above plays no part.
        filter.dateStart = day(2026, 11, 1);
        filter.dateEnd = day(2026, 11, 30, 23, 59);
        const auto reply = await(provider->getItemsPaginated(filter));
        QVERIFY(reply.success);
        QCOMPARE(idsOf(reply.data), QList<qint64>{november});

        // Search by the customer's name, no filters: every quotation, paged.
        repo->clearFiltersForContext(ctx);
        // Four matches at three to a page: the total counts all four while the page holds three.
        page = await(repo->getPage(1, 3, ctx, QStringLiteral("Huam")));
        QCOMPARE(page.data.size(), 3);
        QCOMPARE(page.totalCount, 4);
        page = await(repo->getPage(2, 3, ctx, QStringLiteral("Huam")));
        // The one left for page 2 has the oldest issue date and was also created first, so the
        // list runs newest first.
        QCOMPARE(idsOf(page), QList<qint64>{november});
        page = await(repo->getPage(1, 20, ctx, QStringLiteral("Nadie Así")));
        QCOMPARE(page.totalCount, 0);
    }

    // An update rewrites the stored quotation; a delete voids it; an update
    // of a quotation the server does not know is refused with its message.
    void updateVoidAndRefusal()
    {
        const qint64 id = create(quotation(customerId, day(2026, 12, 10, 9)));
        QVERIFY(id > 0);
        auto read = await(repo->getQuotationWithRelationsById(id));
        QVERIFY(read);
        read->description = QStringLiteral("Entrega en tienda");
        QCOMPARE(outcome(repo->updateQuotation(*read)), QStringLiteral("ok"));
        QVariantMap stored = clientModeQuotationsRow(QStringLiteral("SELECT * FROM quotations WHERE id = ?"), {id});
        QCOMPARE(stored.value(QStringLiteral("description")).toString(), QStringLiteral("Entrega en tienda"));
        // The row was PENDING_CREATE until now. Its number stays 20, as an update does not
        // renumber.
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(stored.value(QStringLiteral("number")).toString(), QStringLiteral("20"));

        Quotation ghost = *read;
        ghost.id = 4242;
        QCOMPARE(outcome(repo->updateQuotation(ghost)), QStringLiteral("Cotización no encontrada"));
        // The refusal must leave no lines behind under a quotation that does not exist.
        QCOMPARE(clientModeQuotationsRow(QStringLiteral("SELECT COUNT(*) AS n FROM quotation_items WHERE quotation_id = 4242"))
                     .value(QStringLiteral("n")).toLongLong(),
                 0);

        QCOMPARE(outcome(repo->deleteQuotation(id)), QStringLiteral("ok"));
        stored = clientModeQuotationsRow(QStringLiteral("SELECT * FROM quotations WHERE id = ?"), {id});
        QCOMPARE(stored.value(QStringLiteral("state_type_id")).toString(), QStringLiteral("11"));
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_DELETE"));
        // The voided quotation is still listed, under its state.
        repo->setFilterForContext(QStringLiteral("state_type_id"), QStringLiteral("11"),
                                  QuotationRepository::QuotationsContext);
        const auto voided = await(repo->getPage(1, 20, QuotationRepository::QuotationsContext));
        QCOMPARE(idsOf(voided), QList<qint64>{id});
    }

    // The server renders the quotation: the reply is the PDF itself.
    void pdfRenderedByTheServer()
    {
        const qint64 id = create(quotation(customerId, day(2026, 12, 10, 9)));
        const auto read = await(repo->getQuotationWithRelationsById(id));
        QVERIFY(read);
        Company company;
        company.name = QStringLiteral("BODEGA DEMO SAC");
        company.tradeName = QStringLiteral("Bodega Demo");
        company.number = QStringLiteral("20123456789");
        Establishment establishment;
        establishment.id = 1;
        establishment.description = QStringLiteral("Principal");
        establishment.address = QStringLiteral("Av. Lima 123");
        establishment.code = QStringLiteral("0000");

        for (const QString &format : {QStringLiteral("A4"), QStringLiteral("TICKET")}) {
            const auto pdf = await(repo->generatePdfOnLocalServer(*read, company, establishment, format));
            // The opening and closing marks show that a whole file arrived; trimmed() allows for a
            // line break after the end mark. The message names the format that failed.
            QVERIFY2(pdf && pdf->startsWith("%PDF"), qPrintable(format));
            QVERIFY(pdf->trimmed().endsWith("%%EOF"));
        }
        // Nothing to render without lines: no bytes.
        Quotation empty = *read;
        // The stored quotation still has its line, so it is the object passed in, not the row,
        // that decides what is rendered.
        empty.items.clear();
        QVERIFY(!await(repo->generatePdfOnLocalServer(empty, company, establishment, QStringLiteral("A4"))));
    }
};

// The PDF renderer lays out text, which needs the GUI application (offscreen).
QTEST_MAIN(TestClientModeQuotations)
#include "test_client_mode_quotations.moc"
