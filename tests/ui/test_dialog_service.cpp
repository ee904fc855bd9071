// The message and dialog service as controllers use it: the snackbar drop
// rule, confirmations and the numeric keypad, answered without a screen.

#include "ui/dialogs/dialog_service.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using TestSupport::await;

// Puts the real DialogService behind the calls that controllers make, with signal spies and
// connected lambdas in place of a screen. A test that needs the service gets a new one from
// makeService, which also makes it the current UiMessages, so showCustomSnackbar,
// ConfirmDialog::show and showNumericKeyboardModal reach it without being handed it. Requests come
// out as signals carrying an id, and the answer goes back with that id through answerConfirm or
// finishKeypad. The last test swaps in UiMessagesDouble, which answers from queues instead.
class TestDialogService : public QObject
{
    Q_OBJECT

    std::unique_ptr<DialogService> makeService(bool host = true)
    {
        auto service = std::make_unique<DialogService>(nullptr);
        DialogService::Timings timings;
        timings.closeWait = 1;
        timings.beforeShow = 1;
        // Much longer than the other two waits, so a second call made straight after the first
        // still falls inside the busy period.
        timings.busy = 20;
        service->setTimings(timings);
        service->setHostAttached(host);
        // Hands over a raw pointer. The caller's unique_ptr keeps ownership, so the service dies
        // with the test body.
        UiMessages::setCurrent(service.get());
        return service;
    }

private slots:
    // Qt Test runs this after every test function and data row, also when a check has ended the
    // test early. By then the local service or double is destroyed, and the pointer to it must not
    // stay current for the next test.
    void cleanup() { UiMessages::setCurrent(nullptr); }

    void snackbarDropsCallsWhileBusy()
    {
        auto service = makeService();
        QSignalSpy closed(service.get(), &DialogService::closeSnackbarsRequested);
        QSignalSpy shown(service.get(), &DialogService::snackbarRequested);
        // Held rather than awaited, so the checks below run while this snackbar is still in
        // progress.
        auto first = showCustomSnackbar(QStringLiteral("Guardado"), SnackbarType::success);
        QVERIFY(service->snackbarBusy());
        // Back to back: the second is dropped at once, not queued.
        QCOMPARE(TestSupport::outcome(showCustomSnackbar(QStringLiteral("Otro"), SnackbarType::error)), QStringLiteral("ok"));
        // Waiting for the first task to end is what takes the service out of busy; the next check
        // relies on it. The move is needed because a QCoro task cannot be copied.
        QCOMPARE(TestSupport::outcome(std::move(first)), QStringLiteral("ok"));
        QVERIFY(!service->snackbarBusy());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0), (QVariantList{QStringLiteral("Éxito"), QStringLiteral("Guardado"), 1, QStringLiteral("#4CAF50")}));
        // One close request for two calls: the dropped call did not close the snackbar that was
        // showing either.
        QCOMPARE(closed.count(), 1);
        // Once the busy period is over the next one shows.
        QCOMPARE(TestSupport::outcome(showCustomSnackbar(QStringLiteral("Sin conexión"), SnackbarType::warning)), QStringLiteral("ok"));
        QCOMPARE(shown.count(), 2);
        // Entry 1 is the warning, so the dropped "Otro" did not turn up late in between.
        QCOMPARE(shown.at(1).at(0).toString(), QStringLiteral("Advertencia"));
        QCOMPARE(shown.at(1).at(3).toString(), QStringLiteral("#FF9800"));
    }

    void snackbarWithoutScreenClearsBusy()
    {
        auto service = makeService(false);
        QSignalSpy shown(service.get(), &DialogService::snackbarRequested);
        QCOMPARE(TestSupport::outcome(showCustomSnackbar(QStringLiteral("Nadie lo ve"), SnackbarType::info)), QStringLiteral("ok"));
        // Busy has to be cleared on this path too, or the drop rule would swallow the next message
        // once a screen is there.
        QVERIFY(!service->snackbarBusy());
        QCOMPARE(shown.count(), 0);
        service->setHostAttached(true);
        QCOMPARE(TestSupport::outcome(showCustomSnackbar(QStringLiteral("Ahora sí"), SnackbarType::info)), QStringLiteral("ok"));
        // A count of 1, not 2: the message sent without a screen was not saved up and shown on
        // attaching.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Información"));
    }

    void typeNamesAndTitles()
    {
        QCOMPARE(snackbarTypeText(SnackbarType::error), QStringLiteral("SnackbarType.error"));
        QCOMPARE(snackbarTypeText(SnackbarType::info), QStringLiteral("SnackbarType.info"));
        QCOMPARE(snackbarTitle(SnackbarType::error), QStringLiteral("Error"));
        QCOMPARE(snackbarColor(SnackbarType::error), QStringLiteral("#F44336"));
        QCOMPARE(snackbarColor(SnackbarType::info), QStringLiteral("#2196F3"));
    }

    // Qt Test calls this first and then runs the test of the same name once per row.
    void confirmRunsTheActionOnlyOnYes_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << true;
        QTest::newRow("cancel") << false;
    }

    void confirmRunsTheActionOnlyOnYes()
    {
        QFETCH(bool, answer);
        auto service = makeService();
        QVariantList asked;
        connect(service.get(), &DialogService::confirmRequested, this,
                [&](int id, const QString &title, const QString &message, const QString &text, const QString &color) {
                    asked = {title, message, text, color};
                    // Answers while the request signal is still being emitted, so the service must
                    // already know the id at that moment and keep a reply that comes this early.
                    service->answerConfirm(id, answer);
                });
        int runs = 0;
        const bool result = await(ConfirmDialog::show(QStringLiteral("Cerrar Sesión"),
                                                      QStringLiteral("¿Está seguro de que desea cerrar sesión?"),
                                                      [&] { ++runs; }));
        QCOMPARE(result, answer);
        // Read as soon as show has returned, so the action must have run by then: 1 run for the
        // "confirm" row, 0 for "cancel".
        QCOMPARE(runs, answer ? 1 : 0);
        // Without a confirm text: "Sí" in the primary colour.
        QCOMPARE(asked, (QVariantList{QStringLiteral("Cerrar Sesión"), QStringLiteral("¿Está seguro de que desea cerrar sesión?"),
                                      QStringLiteral("Sí"), QStringLiteral("#006A71")}));
        QVERIFY(service->openConfirms().isEmpty());
    }

    void confirmAnsweredLaterAndOnlyOnce()
    {
        auto service = makeService();
        QSignalSpy asked(service.get(), &DialogService::confirmRequested);
        bool done = false;
        // Starts as true so that the false checked at the end can come from nowhere but the
        // answer.
        bool result = true;
        // A coroutine lambda reaches its captures through the closure object, so it is kept in a
        // named variable that outlives the task.
        auto waiter = [&]() -> QCoro::Task<void> {
            result = co_await ConfirmDialog::show(QStringLiteral("Cerrar caja"), QStringLiteral("¿Cerrar?"), {},
                                                  QStringLiteral("Cerrar"), QStringLiteral("#F44336"));
            done = true;
        };
        auto task = waiter();
        // The question is out as soon as the call returns, with no event loop turn in between.
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(3).toString(), QStringLiteral("Cerrar"));
        QCOMPARE(asked.at(0).at(4).toString(), QStringLiteral("#F44336"));
        QVERIFY(!done);
        const int id = asked.at(0).at(0).toInt();
        service->answerConfirm(id, false);
        service->answerConfirm(id, true); // the dialog closing afterwards changes nothing
        QCOMPARE(TestSupport::outcome(std::move(task)), QStringLiteral("ok"));
        QVERIFY(done);
        QCOMPARE(result, false);
    }

    void confirmWithoutScreenIsNo()
    {
        auto service = makeService(false);
        int runs = 0;
        // With nobody to ask, the call settles on no by itself instead of waiting for an answer
        // that cannot come.
        QCOMPARE(await(ConfirmDialog::show(QStringLiteral("T"), QStringLiteral("M"), [&] { ++runs; })), false);
        QCOMPARE(runs, 0);
    }

    void keypadAcceptReportsTypingAndText()
    {
        auto service = makeService();
        QStringList typed;
        int cancels = 0;
        QString done;
        connect(service.get(), &DialogService::keypadRequested, this,
                [&](int id, bool allowDecimal, const QString &title, bool allowZero) {
                    // A failing check macro in here returns from the lambda, not from the test
                    // function.
                    QVERIFY(allowDecimal);
                    QCOMPARE(title, QStringLiteral("Precio"));
                    QVERIFY(!allowZero);
                    // Each edit carries the whole text so far, not the last key, and the
                    // half-typed "7." is reported as well.
                    for (const char *text : {"7", "7.", "7.5"})
                        service->keypadEdited(id, QString::fromLatin1(text));
                    service->finishKeypad(id, true, QStringLiteral("7.5"));
                    service->finishKeypad(id, false, QString()); // the dialog closing: ignored
                });
        KeypadCallbacks callbacks;
        callbacks.onChanged = [&](const QString &text) { typed << text; };
        callbacks.onCancel = [&] { ++cancels; };
        callbacks.onDone = [&](const QString &text) { done = text; };
        const auto result = await(showNumericKeyboardModal(true, QStringLiteral("Precio"), callbacks));
        // The result is an optional because an empty one stands for cancelling, as
        // keypadCancelRunsOnce shows.
        QCOMPARE(result, std::optional<QString>(QStringLiteral("7.5")));
        QCOMPARE(typed, (QStringList{"7", "7.", "7.5"}));
        QCOMPARE(done, QStringLiteral("7.5"));
        QCOMPARE(cancels, 0);
    }

    void keypadCancelRunsOnce()
    {
        auto service = makeService();
        connect(service.get(), &DialogService::keypadRequested, this, [&](int id) {
            service->keypadEdited(id, QStringLiteral("4"));
            // The return value tells whether the call was taken: true for the first, false once
            // the keypad is closed, even for an accept.
            QVERIFY(service->finishKeypad(id, false, QString()));
            // "Cancelar" and then the dialog's own close: one cancel.
            QVERIFY(!service->finishKeypad(id, false, QString()));
            QVERIFY(!service->finishKeypad(id, true, QStringLiteral("4")));
        });
        int cancels = 0;
        bool doneRan = false;
        KeypadCallbacks callbacks;
        callbacks.onCancel = [&] { ++cancels; };
        callbacks.onDone = [&](const QString &) { doneRan = true; };
        QCOMPARE(await(showNumericKeyboardModal(true, QStringLiteral("Cantidad"), callbacks)), std::nullopt);
        QCOMPARE(cancels, 1);
        QVERIFY(!doneRan);
        QVERIFY(service->openKeypads().isEmpty());
    }

    void keypadRefusesZeroUnlessAllowed_data()
    {
        QTest::addColumn<bool>("allowZero");
        QTest::newRow("zero refused") << false;
        QTest::newRow("zero allowed") << true;
    }

    void keypadRefusesZeroUnlessAllowed()
    {
        QFETCH(bool, allowZero);
        auto service = makeService();
        connect(service.get(), &DialogService::keypadRequested, this, [&](int id) {
            // With zero refused, "0" returns false and leaves the keypad open; the next accept, "
            // 12 ", closes it and comes back trimmed as "12". With zero allowed, "0" closes it at
            // once and is the result.
            QCOMPARE(service->finishKeypad(id, true, QStringLiteral("0")), allowZero);
            if (!allowZero) {
                // A refused accept must keep the id open, otherwise the user could not correct the
                // amount.
                QCOMPARE(service->openKeypads(), QList<int>{id});
                service->finishKeypad(id, true, QStringLiteral(" 12 "));
            }
        });
        KeypadCallbacks callbacks;
        callbacks.allowZero = allowZero;
        const auto result = await(showNumericKeyboardModal(false, QStringLiteral("Monto inicial"), callbacks));
        QCOMPARE(result, std::optional<QString>(allowZero ? QStringLiteral("0") : QStringLiteral("12")));
    }

    void doubleAnswersFromQueues()
    {
        UiMessagesDouble messages;
        UiMessages::setCurrent(&messages);
        // One answer for two questions: the first takes the true and runs the action, the second
        // finds the queue empty and counts as no, so runs ends at 1.
        messages.confirmAnswers = {true};
        // The list holds the texts passed to onChanged, the second value the text the keypad
        // returns.
        messages.keypadAnswers.append({QStringList{"3"}, QStringLiteral("3")});
        int runs = 0;
        QVERIFY(await(ConfirmDialog::show(QStringLiteral("Eliminar"), QStringLiteral("¿Eliminar?"), [&] { ++runs; })));
        QVERIFY(!await(ConfirmDialog::show(QStringLiteral("Eliminar"), QStringLiteral("¿Otra vez?"), [&] { ++runs; })));
        QCOMPARE(runs, 1);
        QStringList typed;
        KeypadCallbacks callbacks;
        callbacks.onChanged = [&](const QString &text) { typed << text; };
        QCOMPARE(await(showNumericKeyboardModal(true, QStringLiteral("Cantidad"), callbacks)),
                 std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(typed, QStringList{"3"});
        QCOMPARE(TestSupport::outcome(showCustomSnackbar(QStringLiteral("Hecho"), SnackbarType::success)), QStringLiteral("ok"));
        QCOMPARE(messages.snackbars.size(), 1);
        // The question that got no for an answer is recorded too.
        QCOMPARE(messages.confirms.size(), 2);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestDialogService)
#include "test_dialog_service.moc"
