// A quotation's life through the real application window offscreen: the
// cashier signs in, opens the quotations, creates one on the form, edits
// it, prints it on the shop's loopback printer, opens its PDF (rendered
// with pdftotext), annuls it, and the next synchronisation sends the
// annulment to the back office.
#include "ui/quotations/quotation_form_controller.h"
#include "ui/quotations/quotations_controller.h"

#include "sale_end_to_end_steps.h"

#include "printing/pdf_storage.h"
#include "remote/item_repository.h"
#include "remote/quotation_repository.h"
#include "remote/sync_service.h"
#include "shell/file_opener.h"

#include <QProcess>

using namespace SaleSteps;

// Drives the application's own controllers through one quotation's stages and checks each in up to
// three places: the route and list on the window, the rows of the local database, and what the
// printer, file opener and back-office doubles received. The single test runs its stages in a
// fixed order, because each one acts on the first quotation of the list as the previous stage left
// it. QtTest macros return only from the function they stand in, so the test looks at
// currentTestFailed() or at a null form after the helpers before going on.
class QuotationsEndToEndTest : public QObject
{
    Q_OBJECT

    Application m_app;

    // The final "-" makes pdftotext write to its standard output, which is read back here. If the
    // program can't start or needs more than 30 seconds the result is an empty string, so the
    // caller's check for the customer's name fails.
    static QString pdfText(const QString &path)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!process.waitForFinished(30000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The form open on the window: waits for its controller and its start.
    void openedForm(std::shared_ptr<QuotationFormController> &form)
    {
        // Cleared first and assigned only at the end: if a wait below fails, the macro leaves this
        // function and the caller sees a null form instead of a stale one.
        form.reset();
        QTRY_VERIFY(m_app.showsRoute(QuotationFormController::Route));
        auto found = Container::find<QuotationFormController>();
        QTRY_VERIFY(!found->isLoading());
        QTRY_VERIFY(found->catalogue()->totalItems() > 0);
        form = found;
    }

    // An empty row gives 0, since the missing value converts to 0.
    static qint64 itemWithDescription(QSqlDatabase db, const QString &description)
    {
        return rowOf(db, QStringLiteral("SELECT id FROM items WHERE description = ?"), {description})
            .value(QStringLiteral("id"))
            .toLongLong();
    }

    // Takes the same two steps as the cashier: the request opens the add dialog, then the
    // confirmation passes the quantity with the price the dialog proposes.
    void addLine(QuotationFormController &form, qint64 itemId, double quantity)
    {
        auto item = TestSupport::await(Container::find<ItemRepository>()->getItemWithUnitTypesById(itemId));
        QVERIFY(item.has_value());
        QCOMPARE(TestSupport::outcome(form.catalogue()->requestAddItemTask(*item)), QStringLiteral("ok"));
        QVERIFY(form.catalogue()->addDialogOpen());
        form.catalogue()->confirmAdd(quantity, form.catalogue()->addDialogPrice());
    }

    // Answers the next confirmation of the window's dialogs.
    void confirmNext(bool answer)
    {
        // The handle exists only once connect() has returned, yet the lambda needs it to
        // disconnect itself; sharing it through a pointer lets the lambda see the value assigned
        // later.
        auto connection = std::make_shared<QMetaObject::Connection>();
        DialogService *dialogs = m_app.dialogs.get();
        *connection = connect(dialogs, &DialogService::confirmRequested, this,
                              [dialogs, connection, answer](int id, const QString &, const QString &, const QString &,
                                                            const QString &, const QString &, const QString &) {
                                  // Disconnected before answering, so one call answers one
                                  // confirmation and a later dialog is left alone.
                                  QObject::disconnect(*connection);
                                  // Queued, so the answer arrives from the event loop after the
                                  // emission of confirmRequested has returned, not in the middle
                                  // of it.
                                  QMetaObject::invokeMethod(
                                      dialogs, [dialogs, id, answer] { dialogs->answerConfirm(id, answer); },
                                      Qt::QueuedConnection);
                              });
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init()
    {
        m_app.setUp();
        // Set before either screen is opened; the values are shared by the whole class, so
        // cleanup() puts back default ones.
        QuotationsController::setDefaultTimings({std::chrono::milliseconds(0)});
        QuotationFormController::setDefaultTimings({std::chrono::milliseconds(0)});
    }
    void cleanup()
    {
        m_app.tearDown();
        QuotationsController::setDefaultTimings({});
        QuotationFormController::setDefaultTimings({});
    }

    void aQuotationIsCreatedEditedPrintedAndAnnulled()
    {
        m_app.signInOnline();
        if (QTest::currentTestFailed())
            return;
        QSqlDatabase db = DatabaseHelper::instance().database();
        Sql::exec(db, QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, correlative, "
                                     "created_at, updated_at) VALUES (1, 'COT', 'COT', 1, datetime('now'), "
                                     "datetime('now'))"));
        // The test keeps its own pointer to the double, to read from it later the path of the PDF
        // that was opened.
        auto opener = std::make_shared<FileOpenerDouble>();
        Container::putPermanent<FileOpener>(opener);

        m_app.router->toNamed(QuotationsController::Route);
        QTRY_VERIFY(m_app.showsRoute(QuotationsController::Route));
        auto list = Container::find<QuotationsController>();
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->totalCount(), 0);

        // Created: two products for a customer.
        list->actions()->goToCreateQuotation();
        std::shared_ptr<QuotationFormController> form;
        openedForm(form);
        if (!form)
            return;
        QVERIFY(!form->isEditMode());
        addLine(*form, itemWithDescription(db, QStringLiteral("Arroz extra 5 kg")), 2);
        addLine(*form, itemWithDescription(db, QStringLiteral("Jugo de naranja 1 L")), 3);
        if (QTest::currentTestFailed())
            return;
        // Counts lines, not units: quantities 2 and 3 give 2, not 5.
        QCOMPARE(form->lines()->lineCount(), 2);
        const QVariantMap row = rowOf(db, QStringLiteral("SELECT id, remote_id, name, number FROM persons "
                                                         "WHERE name = 'María Quispe Huamán'"));
        QVERIFY(!row.isEmpty());
        form->customer()->selectCustomer(QVariantMap{{"id", row.value("id")},
                                         {"remoteId", row.value("remote_id")},
                                         {"name", row.value("name")},
                                         {"number", row.value("number")}});
        form->header()->setObservation(QStringLiteral("Entrega en tienda"));
        // Read before saving, while the form still holds the cart, to compare with the stored
        // total.
        const double total = form->lines()->total();
        form->saveQuotation();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.showsRoute(QuotationsController::Route), 20000);
        QTRY_COMPARE(list->totalCount(), 1);
        form.reset();
        Quotation stored = list->filteredQuotations().first();
        QCOMPARE(stored.total, total);
        QCOMPARE(stored.prefix.value_or(QString()), QStringLiteral("COT"));
        QCOMPARE(stored.customer, QStringLiteral("María Quispe Huamán"));
        const QString number = stored.number.value_or(QString());
        QVERIFY(!number.isEmpty());
        // The save synchronised it while online.
        QTRY_COMPARE(m_app.backoffice->records(QStringLiteral("quotations")).size(), 1);

        // Edited: one line less.
        list->actions()->handleQuotationAction(*list->filteredQuotations().first().id, QStringLiteral("edit"));
        openedForm(form);
        if (!form)
            return;
        QVERIFY(form->isEditMode());
        QCOMPARE(form->lines()->lineCount(), 2);
        form->lines()->removeFromCart(form->lines()->cart().items.first().id);
        const double edited = form->lines()->total();
        form->saveQuotation();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.showsRoute(QuotationsController::Route), 20000);
        // The list still has one quotation after an edit, so the changed total is what shows that
        // it has reloaded.
        QTRY_COMPARE(list->filteredQuotations().first().total, edited);
        form.reset();
        // Two lines were stored and one was removed, so 1 must remain: 2 would mean the removed
        // line stayed, 3 that the edit appended its line to the old ones.
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM quotation_items")).toInt(), 1);

        // Printed on the shop's printer.
        const int before = m_app.printer->connections();
        list->actions()->handleQuotationAction(*list->filteredQuotations().first().id, QStringLiteral("print"));
        // Waits for a new connection and for every connection to be closed, so the job has been
        // sent whole before its bytes are searched.
        QTRY_VERIFY_WITH_TIMEOUT(m_app.printer->connections() > before
                                     && m_app.printer->closedCount() == m_app.printer->connections(),
                                 20000);
        // The number is padded with zeros to eight digits: 1 is printed as "COT - 00000001".
        QTRY_VERIFY(m_app.printer->received().contains(
            QStringLiteral("COT - %1").arg(number.toLongLong(), 8, 10, QLatin1Char('0')).toUtf8()));

        // Its PDF.
        list->actions()->handleQuotationAction(*list->filteredQuotations().first().id, QStringLiteral("pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(opener->opened.size(), 1, 20000);
        QTRY_VERIFY(!list->isProcessing());
        const QString text = pdfText(opener->opened.first());
        QVERIFY2(text.contains(QStringLiteral("María Quispe Huamán")), qPrintable(text.left(400)));
        QVERIFY(text.contains(number));

        // Annulled after the confirmation; the next synchronisation sends it.
        m_app.backoffice->clearRequests();
        // No WHERE is needed, as the table holds a single quotation. Its remote id ends the path
        // of the DELETE expected below: 7 would give "synchronizations/quotations/7".
        const qint64 remoteId = Sql::scalar(db, QStringLiteral("SELECT remote_id FROM quotations")).toLongLong();
        QVERIFY(remoteId > 0);
        auto sync = Container::find<SyncService>();
        // Lets a synchronisation already under way finish first, so that it doesn't overlap the
        // one the annulment starts.
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 20000);
        // Must come before the action: a confirmation requested before the connection exists would
        // go unanswered.
        confirmNext(true);
        list->actions()->handleQuotationAction(*list->filteredQuotations().first().id, QStringLiteral("anular"));
        QTRY_COMPARE_WITH_TIMEOUT(Sql::scalar(db, QStringLiteral("SELECT state_type_id FROM quotations")).toString(),
                                  QStringLiteral("11"), 20000);
        // Online: the annulment starts a synchronisation of quotations.
        QTRY_COMPARE_WITH_TIMEOUT(m_app.backoffice
                         ->requests(QStringLiteral("DELETE"),
                                    QStringLiteral("synchronizations/quotations/") + QString::number(remoteId))
                         .size(),
                     1, 20000);
        // The DELETE is seen while the synchronisation may still be running; the status below is
        // read once, without retries, so the end is awaited first.
        QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing(), 20000);
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT sync_status FROM quotations")).toString(),
                 QStringLiteral("SYNCED"));
    }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(QuotationsEndToEndTest)
#include "test_quotations_end_to_end.moc"
