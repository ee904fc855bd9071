// The documents list over the sample shop's database: the three modes, each
// filter as the list shows it, the paged table and the phone's endless list,
// and a first load that fails.
#include "ui/documents/documents_controller.h"

#include "await_task.h"
#include "documents_test_data.h"
#include "pos_fixture.h"

#include "core/container.h"
#include "core/date_time.h"
#include "remote/document_repository.h"

#include <QTest>
#include <QSignalSpy>

#include <memory>

using Sample = PosFixture::Sample;
using DocumentsTestData::Row;

namespace {

// The labels stay in list order, so each comparison also checks that the newest document comes
// first.
QStringList documentsListLabels(const DocumentsController &controller)
{
    QStringList out;
    for (const Document &document : controller.documents())
        out << DocumentsController::documentLabel(document);
    return out;
}

// Reduces picker options to their ids in the order offered. An option without an id gives an empty
// string, which makes the comparison fail.
QStringList ids(const QVariantList &options)
{
    QStringList out;
    for (const QVariant &option : options)
        out << option.toMap().value(QStringLiteral("id")).toString();
    return out;
}

} // namespace

// Each test fills the fixture's database, opens a controller on it and compares the labels shown.
// Two kinds of filter state are checked separately: the selections held by the controller's
// filters object, and the criteria in force, which the repository keeps for the documents context.
class TestDocumentsList : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fx;

    // Reads the criteria in force. They can differ from what is selected on the filters object
    // until applyFilters copies the selections over.
    QVariantMap filters() const
    {
        return Container::find<DocumentRepository>()->filtersForContext(DocumentRepository::DocumentsContext);
    }

    QStringList texts() const { return m_fx->messages().texts(); }

    // Three documents of each kind: a note, a boleta and a factura, the
    // newest first in the list.
    void addMixedDocuments()
    {
        // The issue dates rise by a day from row to row, so the list shows F001-3, B001-7, NV01-1.
        // Types, series and numbers all differ, which lets one filter single out one document.
        DocumentsTestData::addDocument({"80", "NV01", 1, Sample::ana, "Ana Torres", "01", "2026-01-02T10:00:00.000"});
        DocumentsTestData::addDocument({"03", "B001", 7, Sample::ana, "Ana Torres", "05", "2026-01-03T10:00:00.000"});
        DocumentsTestData::addDocument({"01", "F001", 3, Sample::company, "Comercial Andina S.A.C.", "05",
                                               "2026-01-04T10:00:00.000"});
    }

    // A controller started as the route starts it, its first page loaded.
    std::unique_ptr<DocumentsController> open(const QVariantMap &arguments = {})
    {
        auto controller = std::make_unique<DocumentsController>();
        controller->onInit(arguments);
        // On a time-out QTRY_VERIFY returns without a value, which does not compile in a function
        // that returns one, so it sits in a void lambda. The failure is recorded but only the
        // lambda is left: the caller still gets its controller and goes on.
        [&] { QTRY_VERIFY(!controller->isLoading()); }();
        return controller;
    }

private slots:
    void init()
    {
        DocumentsController::setDefaultTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)});
        m_fx = std::make_unique<PosFixture>();
        // Comes after the fixture, whose database receives the state types, and before a test adds
        // documents that refer to them.
        DocumentsTestData::addStateTypes();
    }

    void cleanup() { m_fx.reset(); }

    void modesFilterTheListAndTheTypeOptions_data()
    {
        // The last two columns hold the criteria the mode itself puts in force: typeFilter is the
        // one type it keeps, excluded the one it leaves out. An empty text means that the
        // criterion is not set.
        QTest::addColumn<QVariantMap>("arguments");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("typeOptions");
        QTest::addColumn<QString>("typeFilter");
        QTest::addColumn<QString>("excluded");
        QTest::newRow("all (no arguments)") << QVariantMap() << "Documentos" << QStringList{"F001-3", "B001-7", "NV01-1"}
                                            << QStringList{"01", "03", "80"} << "" << "";
        // Electronic mode works by leaving out type 80, not by naming 01 and 03, so its own type
        // filter remains empty and free for the user.
        QTest::newRow("electronic") << QVariantMap{{"mode", "electronic"}} << "C.P.E" << QStringList{"F001-3", "B001-7"}
                                    << QStringList{"01", "03"} << "" << "80";
        // Notes mode fixes the type to 80, which leaves a single option in the picker.
        QTest::newRow("notes") << QVariantMap{{"mode", "notes"}} << "N. Ventas" << QStringList{"NV01-1"}
                               << QStringList{"80"} << "80" << "";
    }

    void modesFilterTheListAndTheTypeOptions()
    {
        QFETCH(QVariantMap, arguments);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, typeOptions);
        QFETCH(QString, typeFilter);
        QFETCH(QString, excluded);
        addMixedDocuments();
        auto documents = open(arguments);
        QCOMPARE(documents->title(), title);
        QCOMPARE(documentsListLabels(*documents), shown);
        // The type options are polled because they may arrive after the list itself has finished
        // loading.
        QTRY_COMPARE(ids(documents->filters()->documentTypeOptions()), typeOptions);
        QCOMPARE(filters().value("document_type_id").toString(), typeFilter);
        QCOMPARE(filters().value("exclude_document_type_id").toString(), excluded);
        QCOMPARE(filters().value("orderBy").toString(), QStringLiteral("date_of_issue"));
        // The type picker is hidden in notes mode only, where the type is already decided.
        QCOMPARE(documents->filters()->showTypeFilter(), title != QLatin1String("N. Ventas"));
        // The state filter offers every state.
        QCOMPARE(ids(documents->filters()->stateTypeOptions()), (QStringList{"01", "05", "11"}));
    }

    void switchingModeKeepsSelectionsOutOfForceUntilApplied()
    {
        addMixedDocuments();
        auto documents = open();
        // The selection has no effect on the list until the applyFilters that follows.
        documents->filters()->setSelectedSeries(QStringLiteral("B001"));
        documents->filters()->applyFilters();
        QTRY_COMPARE(documentsListLabels(*documents), QStringList{"B001-7"});

        // The menu's "N. Ventas": the context starts again with the notes
        // filter; the old series stays selected but is not in force.
        documents->setMode(QStringLiteral("notes"));
        QTRY_COMPARE(documentsListLabels(*documents), QStringList{"NV01-1"});
        QCOMPARE(documents->filters()->selectedSeries(), QStringLiteral("B001"));
        // The selection survives on the filters object while the repository no longer has it. This
        // is the difference the test is about.
        QVERIFY(!filters().contains("series"));
        QCOMPARE(documents->filters()->selectedDocumentTypeId(), QStringLiteral("80"));
        // The series offered follow the new mode's type, so the selected B001 is no longer among
        // them.
        QTRY_COMPARE(ids(documents->filters()->seriesOptions()), QStringList{"NV01"});

        // "Buscar" puts it in force again: nothing matches.
        documents->filters()->applyFilters();
        // The notes filter and the series B001 now hold together, and B001 contains only a boleta.
        QTRY_COMPARE(documents->totalCount(), 0);
        // An empty result has zero pages, not one empty page.
        QCOMPARE(documents->totalPages(), 0);
    }

    void eachFilterNarrowsTheList_data()
    {
        // Each row sets one criterion, or a pair of dates, and leaves the others blank: an empty
        // text or customer 0 means not chosen.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("customer");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("type") << "03" << "" << "" << qint64(0) << "" << "" << "" << QStringList{"B001-7"};
        QTest::newRow("series") << "" << "F001" << "" << qint64(0) << "" << "" << "" << QStringList{"F001-3"};
        // The two extra documents have states 01 and 11, so only the boleta and the factura match.
        QTest::newRow("state") << "" << "" << "05" << qint64(0) << "" << "" << "" << QStringList{"F001-3", "B001-7"};
        // Stored documents carry the customer's local id: Ana is local 1
        // (back-office 7), and the stray row with customer 7 must not match.
        QTest::newRow("customer") << "" << "" << "" << Sample::ana << "" << "" << "" << QStringList{"B001-7", "NV01-1"};
        QTest::newRow("number") << "" << "" << "" << qint64(0) << "7" << "" << "" << QStringList{"B001-7"};
        // The end is given as midnight on 3 January, yet B001-7 from 10:00 that day is included.
        // F001-3, a day later, is not.
        QTest::newRow("both dates, the end day whole")
            << "" << "" << "" << qint64(0) << "" << "2026-01-02T00:00:00" << "2026-01-03T00:00:00"
            << QStringList{"B001-7", "NV01-1"};
        // A missing start falls back to 2020, which is why X001-1 from June 2021 appears beside
        // NV01-1.
        QTest::newRow("only the end: from 2020") << "" << "" << "" << qint64(0) << "" << "" << "2026-01-02T00:00:00"
                                                 << QStringList{"NV01-1", "X001-1"};
        // A missing end falls back to the current time, here noon on 10 January 2026. F001-3 from
        // 4 January is inside the range, Y001-1 from 2027 is not.
        QTest::newRow("only the start: until now") << "" << "" << "" << qint64(0) << "" << "2026-01-04T00:00:00" << ""
                                                   << QStringList{"F001-3"};
    }

    void eachFilterNarrowsTheList()
    {
        QFETCH(QString, type);
        QFETCH(QString, series);
        QFETCH(QString, state);
        QFETCH(qint64, customer);
        QFETCH(QString, number);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, shown);
        addMixedDocuments();
        // Before 2020 an unlimited range would show it; a later one (after
        // "now") only an open end would.
        DocumentsTestData::addDocument({"80", "X001", 1, 7, "Otro", "01", "2021-06-01T10:00:00.000"});
        // Lies after the fixed clock, so it would turn up in the row with only a start date if the
        // end were left open.
        DocumentsTestData::addDocument({"80", "Y001", 1, 2, "Varios", "11", "2027-06-01T10:00:00.000"});
        // Fixes the current time between the newest ordinary document and the one from 2027, so
        // the result does not depend on the day the test is run.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 10, 12, 0, 0); });
        auto documents = open();
        documents->filters()->setSelectedDocumentTypeId(type);
        documents->filters()->setSelectedSeries(series);
        documents->filters()->setSelectedStateTypeId(state);
        // Customer 0 is this table's mark for no choice, so no person is looked up for it.
        if (customer > 0)
            documents->filters()->setSelectedCustomer(m_fx->person(customer));
        documents->filters()->setNumberText(number);
        // An invalid QDateTime stands for a date that was not chosen.
        documents->filters()->setStartDate(start.isEmpty() ? QDateTime() : QDateTime::fromString(start, Qt::ISODate));
        documents->filters()->setEndDate(end.isEmpty() ? QDateTime() : QDateTime::fromString(end, Qt::ISODate));
        // The panel is opened first, so that the check after the search can tell that applyFilters
        // closed it.
        documents->filters()->setShowFilters(true);
        documents->filters()->applyFilters();
        QTRY_COMPARE(documentsListLabels(*documents), shown);
        QVERIFY(!documents->filters()->showFilters());

        // "Limpiar" takes every criterion away.
        documents->filters()->resetFilters();
        // Three mixed documents and the two extra ones make five. The one from 2027 counts as
        // well, so no date range is in force when neither date is chosen.
        QTRY_COMPARE(documents->totalCount(), 5);
        QVERIFY(documents->filters()->selectedSeries().isEmpty() && !documents->filters()->selectedCustomer()
                && !documents->filters()->startDate().isValid() && documents->filters()->numberText().isEmpty());
    }

    void theAllEntryOfTheCustomerPickerFiltersNothing()
    {
        addMixedDocuments();
        auto documents = open();
        documents->filters()->setSelectedCustomerRow(QVariantMap{{"id", 0}, {"name", "Todos"}});
        documents->filters()->applyFilters();
        // The criterion must be absent, not set to 0, because a filter on customer 0 would match
        // no document.
        QVERIFY(!filters().contains("customer_id"));
        QTRY_COMPARE(documents->totalCount(), 3);
    }

    void choosingATypePreselectsItsFirstSeries()
    {
        auto documents = open();
        // updateAvailableSeries chooses from the series already loaded, so the test waits for all
        // three of the sample shop before it calls it.
        QTRY_COMPARE(documents->filters()->series().size(), 3);
        // Starts from a series of another type, so that the change to B001 below cannot be
        // mistaken for the initial state.
        documents->filters()->setSelectedSeries(QStringLiteral("NV01"));
        documents->filters()->setSelectedDocumentTypeId(QStringLiteral("03"));
        // Called separately from the type setter: this is the step that narrows the options and
        // selects the first series of the type.
        documents->filters()->updateAvailableSeries(QStringLiteral("03"));
        QCOMPARE(documents->filters()->selectedSeries(), QStringLiteral("B001"));
        QCOMPARE(ids(documents->filters()->seriesOptions()), QStringList{"B001"});
        // The empty entry leaves the series as it is; a type without series empties it.
        documents->filters()->updateAvailableSeries(QString());
        QCOMPARE(documents->filters()->selectedSeries(), QStringLiteral("B001"));
        // None of the sample shop's series has type 07, so there is nothing to preselect and the
        // old choice must not remain.
        documents->filters()->updateAvailableSeries(QStringLiteral("07"));
        QCOMPARE(documents->filters()->selectedSeries(), QString());
    }

    void pagedTableAndEndlessList()
    {
        // Twenty-five notes make pages of 10, 10 and 5 rows. The padded minute gives each its own
        // time, from 10:01 to 10:25, so the order is exact and number 25 comes first.
        for (int n = 1; n <= 25; ++n)
            DocumentsTestData::addDocument(
                {"80", "NV01", n, Sample::ana, "Ana Torres", "01",
                        QStringLiteral("2026-01-01T10:%1:00.000").arg(n, 2, 10, QLatin1Char('0'))});
        auto documents = open();
        QCOMPARE(documents->totalCount(), 25);
        QCOMPARE(documents->totalPages(), 3);
        QCOMPARE(documentsListLabels(*documents).first(), QStringLiteral("NV01-25"));

        // The page selector.
        for (int ignored : {4, 0, 1}) {
            // With three pages, 4 lies past the end, 0 before the start, and 1 is the page already
            // shown. None of them may move the list.
            documents->changePage(ignored);
            QCOMPARE(documents->currentPage(), 1);
        }
        documents->changePage(3);
        // The last page holds the five oldest notes, and they replace the rows of page 1.
        QTRY_COMPARE(documentsListLabels(*documents), (QStringList{"NV01-5", "NV01-4", "NV01-3", "NV01-2", "NV01-1"}));
        QCOMPARE(documents->currentPage(), 3);
        // Applying filters on page 3 shows page 1.
        documents->filters()->applyFilters();
        // Without the return to page 1, a narrower filter could leave the user on a page that no
        // longer exists.
        QTRY_COMPARE(documentsListLabels(*documents).first(), QStringLiteral("NV01-25"));
        QCOMPARE(documents->currentPage(), 1);

        // The phone list: two asks while the first waits give one page.
        documents->setTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(1), std::chrono::milliseconds(0)});
        QVERIFY(!documents->showBackToTop());
        // The loading flag goes up at once, before the delay has passed. The second request finds
        // it set and is dropped, so the list grows from 10 rows to 20 and not to 25.
        documents->requestLoadMore();
        QVERIFY(documents->isLoadingMore());
        documents->requestLoadMore();
        QTRY_VERIFY(!documents->isLoadingMore());
        QCOMPARE(documents->documents().size(), 20);
        QCOMPARE(documents->lastLoadedPage(), 2);
        // The button was hidden while only page 1 was loaded; the appended page brings it out.
        QVERIFY(documents->showBackToTop());
        // The distance left is 1150 - 1000 = 150, which is enough to ask for the next page without
        // a button.
        documents->onScrolled(1000.0, 1150.0); // within 200 px of the end
        QTRY_COMPARE(documents->documents().size(), 25);
        // Appending moves the current page along, so the phone list and the paged table agree on
        // where the list stands.
        QCOMPARE(documents->currentPage(), 3);
        // The last page: nothing more.
        documents->requestLoadMore();
        // The request is turned down before the flag is raised, so no spinner appears at the end
        // of the list.
        QVERIFY(!documents->isLoadingMore());
        QCOMPARE(documents->documents().size(), 25);

        // Back to the top reloads page 1.
        QSignalSpy top(documents.get(), &DocumentsController::scrollToTopRequested);
        documents->refresh();
        // Refreshing drops the appended pages: 25 rows shrink back to the ten of page 1.
        QTRY_COMPARE(documents->documents().size(), 10);
        QCOMPARE(top.size(), 1);
        QVERIFY(!documents->showBackToTop());
    }

    void searchTextReloadsAfterTheDebounce()
    {
        addMixedDocuments();
        auto documents = open();
        // Unlike the filters, the search text needs no applyFilters; the change itself starts the
        // delayed reload. The word occurs only in the customer name of F001-3.
        documents->setSearchQuery(QStringLiteral("Andina"));
        QTRY_COMPARE(documentsListLabels(*documents), QStringList{"F001-3"});
        QCOMPARE(documents->currentPage(), 1);
    }

    void failedFirstLoadShowsTheEmptyStateAndTheError()
    {
        // Renaming the table makes the query fail with a real database error and keeps the
        // structure, so the second half can put it back.
        m_fx->exec(QStringLiteral("ALTER TABLE documents RENAME TO documents_gone"));
        auto documents = std::make_unique<DocumentsController>();
        // A new controller counts as loading before onInit has run. Waiting for the flag to fall,
        // here and in open(), therefore cannot succeed before the first load has ended.
        QVERIFY(documents->isLoading());
        documents->onInit();
        QTRY_VERIFY(!documents->isLoading());
        QCOMPARE(documents->rowCount(), 0);
        QVERIFY(!documents->loadError().isEmpty());
        // The snackbar repeats the stored reason behind its prefix. It is polled because it may
        // come after the loading flag has dropped.
        QTRY_VERIFY2(texts().contains(QStringLiteral("Error al cargar documentos: ") + documents->loadError()),
                     qPrintable(texts().join(" | ")));

        // The refresh button tries again.
        m_fx->exec(QStringLiteral("ALTER TABLE documents_gone RENAME TO documents"));
        // The default values of Row are enough here, as only the number of rows is checked.
        DocumentsTestData::addDocument(Row{});
        documents->refresh();
        QTRY_COMPARE(documents->rowCount(), 1);
        // A successful load must also clear the earlier error, or the screen would show rows and a
        // failure together.
        QVERIFY(documents->loadError().isEmpty());
    }

    void rowsCarryTheTextsTheCardsShow()
    {
        // The total has a single decimal and exceeds a thousand, to show the formatting: 1234.5
        // becomes "S/ 1234.50", with two decimals and no thousands separator.
        DocumentsTestData::addDocument({"03", "B001", 25, Sample::ana, "Ana Torres", "05",
                                               "2026-01-03T14:05:00.000", 1234.5, "PENDING_CREATE"});
        auto documents = open();
        // value(0) yields an invalid variant when there are no rows, and so an empty map; the
        // comparisons then fail instead of reading past the end.
        const QVariantMap row = documents->rows().value(0).toMap();
        QCOMPARE(row.value("label").toString(), QStringLiteral("B001-25"));
        QCOMPARE(row.value("typeName").toString(), QStringLiteral("Boleta"));
        QCOMPARE(row.value("total").toString(), QStringLiteral("S/ 1234.50"));
        QCOMPARE(row.value("date").toString(), QStringLiteral("03/01/2026"));
        QCOMPARE(row.value("state").toMap().value("text").toString(), QStringLiteral("ACEPTADO"));
        // The sync text comes from the document's PENDING_CREATE status and is separate from its
        // state, which is already 05, shown as ACEPTADO.
        QCOMPARE(row.value("sync").toMap().value("text").toString(), QStringLiteral("PENDIENTE ENVÍO"));
        QCOMPARE(row.value("cardColor").toString(), QStringLiteral("#006A71"));
    }
};

// Runs each slot once, or once per row where a slot of the same name ending in _data supplies a
// table.
QTEST_MAIN(TestDocumentsList)
#include "test_documents_list.moc"
