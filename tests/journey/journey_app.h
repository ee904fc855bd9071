#pragma once

// Journeys: the real application driven as a person drives it.
//
// A JourneyApp is the application as `main` wires it (AppShell: the same
// start-up, routes, views and controllers), in an offscreen window, with
// its files in a temporary folder named by POS_APP_ROOT, against the
// back-office double holding the sample shop (the products of
// `backoffice-sandbox --seed --shelf`), and with a receipt printer listening
// on 127.0.0.1 (an ephemeral port). Every timer is the real one. Nothing
// leaves 127.0.0.0/8.
//
// A journey touches the application only through the window: mouse clicks
// and keys (a barcode scanner is digits then Enter a few milliseconds
// apart). It never calls a controller. It checks what the window shows
// (items found by objectName or by their text) and what the application
// stored or sent: rows of master.db, bytes the printer received, requests
// the back office received.
//
// Writing one (a QtTest slot; tests/journey/test_sale_journeys.cpp has more):
//
//     void theProductsScreenFindsAProduct()
//     {
//         JourneyApp app;                     // JourneyApp::Options: window size,
//         JOURNEY_STEP(app.start());          // device preferences, stock control
//         JOURNEY_STEP(app.startSelling());   // signed in, branch chosen, cash open
//         JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("sidebar"))));
//         JOURNEY_STEP(app.click(QStringLiteral("itemsSearch")));
//         JOURNEY_STEP(app.type(QStringLiteral("arroz")));
//         JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Arroz extra 5 kg")); },
//                                  QStringLiteral("the rice in the list")));
//         QCOMPARE(app.value(QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 12);
//     }
//
// Steps use QtTest's macros and wait with generous time-outs for what the
// window shows (QTRY_*), never for a fixed time: wrap each in JOURNEY_STEP,
// which ends the journey at the first failed step. Look up objectNames in
// the views (src/ui/**/*.qml); the item searched for must be visible, and a
// click lands wherever the item is on screen, so an item under an open
// dialog cannot be clicked (as a person could not).
//
// Qt's warnings and errors reach the application's app_errors.log as main
// sends them there, and every journey fails when that log holds one at its
// end (the shop's owner reads that log).

#include "backoffice_double.h"
#include "loopback_printer.h"
#include "memory_credentials.h"
#include "scripted_connectivity.h"

#include "shell/file_chooser.h"
#include "shell/file_sharer.h"

#include <QList>
#include <QPointer>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppShell;
class QQuickItem;
class QQuickWindow;

// Runs one step and ends the calling test function when it failed.
#define JOURNEY_STEP(step)                                                                                            \
    do {                                                                                                              \
        step;                                                                                                         \
        if (QTest::currentTestFailed())                                                                               \
            return;                                                                                                   \
    } while (false)

class JourneyApp
{
public:
    struct Options {
        // A shop PC's screen (a tablet-class window: shortest side < 900).
        QSize windowSize{1366, 768};
        // Device preferences set before the application starts, as a
        // previous session would have left them (e.g. "showVirtualKeyboard").
        QVariantMap preferences;
        // The back office's inventory configuration (the sample shop has it on).
        bool stockControl = true;
        // Receipts are printed on the loopback printer after each sale.
        bool directPrint = true;
        // Products the back office holds besides the sample shelf ("Producto
        // demo 0013" onwards, barcode "775" + the id in ten digits), for
        // journeys and benchmarks over a large catalogue.
        int extraProducts = 0;
    };

    // Generous limits for what the application does by itself.
    static constexpr int StepTimeout = 20000;
    static constexpr int StartTimeout = 120000; // sign-in, first download and splash

    JourneyApp();
    explicit JourneyApp(Options options);
    ~JourneyApp();
    JourneyApp(const JourneyApp &) = delete;
    JourneyApp &operator=(const JourneyApp &) = delete;

    // ---- life -------------------------------------------------------------------
    // The folder, the back office, the printer, the device's settings, then
    // the application's start as main runs it; ends with the first page on
    // screen.
    void start();

    // ---- the world around the application --------------------------------------
    BackofficeDouble &backoffice() { return *m_backoffice; }
    LoopbackPrinter &printer() { return *m_printer; }
    QString rootPath() const;
    // The sample shop's cashier.
    QString userEmail() const { return m_backoffice->userEmail(); }
    QString userPassword() const { return m_backoffice->userPassword(); }
    // Rows of the application's master.db, read through a connection of
    // its own, as they are stored now.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &args = {}) const;
    // The same of any database file (the shop server's, say).
    static QList<QVariantMap> rowsOf(const QString &databaseFile, const QString &sql, const QVariantList &args = {});
    // The value of a one-column query's first row (invalid when none).
    QVariant value(const QString &sql, const QVariantList &args = {}) const;

    // ---- what the window shows --------------------------------------------------
    QQuickWindow *window() const;
    // The visible items named `objectName`, open dialogs first.
    QList<QQuickItem *> findAll(const QString &objectName) const;
    // The first of them, or null.
    QQuickItem *find(const QString &objectName) const;
    // The visible items (of `within`, else the whole window) whose "text"
    // is exactly `text`, open dialogs first.
    QList<QQuickItem *> findAllText(const QString &text, QQuickItem *within = nullptr) const;
    QQuickItem *findText(const QString &text, QQuickItem *within = nullptr) const;
    // The visible items named `objectName` inside `within`.
    QList<QQuickItem *> findAllIn(QQuickItem *within, const QString &objectName) const;
    QQuickItem *findIn(QQuickItem *within, const QString &objectName) const;
    // The nearest item around `item` (itself included) whose objectName
    // starts with `prefix` ("itemCard_" for the card of a text), or null.
    static QQuickItem *ancestorNamed(QQuickItem *item, const QString &prefix);
    bool shows(const QString &objectName) const { return find(objectName) != nullptr; }
    bool showsText(const QString &text) const { return findText(text) != nullptr; }
    // The "text" of the first visible item named `objectName` ("" when none).
    QString textOf(const QString &objectName) const;
    // The texts of the items named `textName` inside each visible item
    // named `containerName`, in screen order (top to bottom, left to right).
    QStringList textsIn(const QString &containerName, const QString &textName) const;
    // The item with the keyboard focus, and whether it is (inside) `item`.
    // The sale screen's cart lines on screen, their descriptions in order.
    QStringList cartLines() const;
    QQuickItem *focusItem() const;
    bool hasFocus(QQuickItem *item) const;
    // A dialog (a popup that takes the window's input) is open.
    bool dialogOpen() const;
    // The message shown at the top of the window ("" when none).
    QString messageShown() const;

    // ---- driving it ---------------------------------------------------------------
    // Waits until the item is visible, enabled, still and drawn where it
    // stands, with no message or popup over the point, then clicks its
    // centre (or `at`, in its own coordinates).
    void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt);
    void click(const QString &objectName);
    void doubleClick(QQuickItem *item);
    void clickIn(QQuickItem *within, const QString &objectName);
    void clickText(const QString &text, QQuickItem *within = nullptr);
    // Types the text into whatever has the focus, one key per character.
    void type(const QString &text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A barcode scanner: the code's characters, then Enter, each a few
    // milliseconds after the one before.
    void scan(const QString &code);
    // A message shows for 3 s, and no other can show for 4 s after it (the
    // message service drops it): before a step whose message a journey
    // checks, waits until no message has been on screen for longer.
    void letMessagesPass();
    // Waits (generously) until `condition` holds; a failure names `what`.
    void waitFor(const std::function<bool()> &condition, const QString &what, int timeoutMs = StepTimeout);
    // The window at `size`, drawn (as after the window manager's resize).
    void resizeTo(QSize size);
    // The message at the top of the window once it has slid in and stands
    // still.
    QQuickItem *messageInPlace();

    // ---- ways every journey takes -------------------------------------------------
    // The sign-in screen: mode "Online", the shop, the sample cashier and
    // the password; ends when the branch list shows.
    void signIn();
    // A branch of the list, by its name; ends on the sale screen.
    void chooseBranch(const QString &name = QStringLiteral("Tienda Principal"));
    // The sale screen's cash gate: the cashier `userName` when the gate
    // lets the user choose one, the opening balance through the keypad, a
    // reference (none when empty), "Aperturar"; ends with the sale screen
    // ready to sell.
    void openCashSession(const QString &balance = QStringLiteral("100"),
                         const QString &reference = QStringLiteral("Turno mañana"),
                         const QString &userName = QStringLiteral("Cajero Demo"));
    // All of the above.
    void startSelling();

    // ---- at the end of a journey (added for the cash journeys) ----------------------
    // Waits until the application is at rest: no synchronisation running and
    // every request the back office received answered, several polls in a
    // row, so that no work of this application lands in the next one's files.
    void settle();

    // The device's network as the application sees it from now on: online
    // (as it starts) or offline (the back office unreachable, no
    // synchronisation starts). After start().
    void setOnline(bool online);

    // ---- the desktop around the window (quotation and product journeys) ------------
    // From now on the files the application hands to the desktop's viewer
    // and to its share are recorded instead (a journey has no desktop).
    void recordDesktopFiles();
    QStringList openedFiles() const;
    // The files shared, each with its message, in order.
    QList<std::pair<QString, QString>> sharedFiles() const;
    // The next file dialog the application opens is answered with `path`,
    // as a person choosing that file would (a file dialog cannot be driven
    // offscreen).
    void answerNextFileDialog(const QString &path);
    // The text of a PDF file (pdftotext -layout), "" when it cannot be read.
    static QString pdfText(const QString &path);

private:
    // Fails the running journey when app_errors.log holds a line of Qt's
    // (a "WARNING: Qt: ..." or an "Error de interfaz").
    void checkErrorLog();
    void press(QQuickItem *item, std::optional<QPointF> at, bool twice);
    void waitForPages();
    QQuickItem *waitForItem(const std::function<QQuickItem *()> &lookup, const QString &what);
    // Whether the application comes to rest (as settle() waits for it)
    // within `timeoutMs`; fails nothing.
    bool comesToRest(int timeoutMs);

    Options m_options;
    QByteArray m_previousRoot;
    bool m_hadRoot = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackofficeDouble> m_backoffice;
    std::unique_ptr<LoopbackPrinter> m_printer;
    std::shared_ptr<InMemoryCredentialBackend> m_secrets;
    std::unique_ptr<AppShell> m_shell;
    // The connectivity the application was wired with (setOnline).
    QPointer<ScriptedConnectivitySource> m_connectivity;
    // recordDesktopFiles / answerNextFileDialog.
    std::shared_ptr<FileOpenerDouble> m_opener;
    std::shared_ptr<FileSharerDouble> m_sharer;
    std::shared_ptr<FileChooserDouble> m_chooser;
};
