// Renders the views offscreen to PNG files, one per page, state and size:
// <page>-<state>-<W>x<H>.png. Usage:
//   screen-gallery --out <folder> [--size WxH]... [--page NAME]...
// Without --size: 400x800 (phone), 800x1200 (tablet), 1920x1080 (desktop).
// With --fail-on-warnings the run fails when a view prints a QML or
// JavaScript warning (a TypeError, a binding loop, an unknown property...);
// the platform's own messages do not count. Two states that would write the
// same picture always fail the run.

#include "ui/dialogs/dialog_service.h"
#include "local/database_helper.h"

// Real controllers over sample data in a temporary folder, as the Qt Quick
// Tests get them (QML singletons of the modules Pos.Tests.*).
#include "cash_customers_qml_setup.h"
#include "cashes_qml_setup.h"
#include "documents_qml_setup.h"
#include "frame_test_setup.h"
#include "items_qml_setup.h"
#include "payment_qml_setup.h"
#include "people_qml_setup.h"
#include "pos_cart_qml_setup.h"
#include "pos_view_qml_setup.h"
#include "quotations_qml_setup.h"
#include "settings_qml_setup.h"
#include "sign_in_test_setup.h"
#include "splash_test_setup.h"

#include "core/app_paths.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

// Names the static plugin's class so that the linker keeps it in this executable; without the
// reference the views' module could be missing at run time.
Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

// One row of the table main() walks: `page` is what --page is compared with and the first part of
// the picture's name, `file` is looked up under qrc:/gallery/, and each entry of `states` is
// handed to that page as `galleryState`.
struct Shot {
    QString page;
    QString file;
    QStringList states;
};

// Rendered in this order. Page and state are joined with a hyphen to name the picture, so a pair
// has to stay unique as joined text: a page "item" with a state "form-edit" would clash with the
// page "item-form" and its state "edit". The longer lists are split at spaces, so a state name in
// them cannot hold one, and a doubled space would add an empty state.
const QList<Shot> kShots = {
    {QStringLiteral("widgets"), QStringLiteral("WidgetsPage.qml"), {QStringLiteral("forms")}},
    {QStringLiteral("lists"), QStringLiteral("ListsPage.qml"),
     {QStringLiteral("pagination"), QStringLiteral("loading"), QStringLiteral("empty")}},
    {QStringLiteral("dialogs"), QStringLiteral("DialogsPage.qml"),
     {QStringLiteral("keypad"), QStringLiteral("keypad-zero"), QStringLiteral("confirm"), QStringLiteral("form-error"),
      QStringLiteral("snackbar-success"), QStringLiteral("snackbar-error")}},
    {QStringLiteral("extras"), QStringLiteral("ExtrasPage.qml"), {QStringLiteral("product-add"), QStringLiteral("product-add-locked"), QStringLiteral("update-question"), QStringLiteral("update-preparing"), QStringLiteral("update-downloading"), QStringLiteral("update-error"), QStringLiteral("date-range-empty"), QStringLiteral("date-range-start"), QStringLiteral("date-range-end"), QStringLiteral("date-range-both"), QStringLiteral("date-range-picker")}},
    {QStringLiteral("splash"), QStringLiteral("SplashPage.qml"), {QStringLiteral("progress"), QStringLiteral("slow"), QStringLiteral("done"), QStringLiteral("failed"), QStringLiteral("client-attempt"), QStringLiteral("client-failed"), QStringLiteral("server-picker"), QStringLiteral("server-picker-invalid")}},
    {QStringLiteral("frame"), QStringLiteral("FramePage.qml"), {QStringLiteral("main"), QStringLiteral("documents"), QStringLiteral("products"), QStringLiteral("user-menu"), QStringLiteral("syncing")}},
    {QStringLiteral("pickers"), QStringLiteral("PickersPage.qml"), {QStringLiteral("fields"), QStringLiteral("category-dialog")}},
    {QStringLiteral("settings"), QStringLiteral("SettingsPage.qml"), QStringLiteral("general printer no-printer pos screen-system contact sync-server server-stopped client-mode busy advanced advanced-empty printers-sheet printers-usb printers-scanning printers-empty add-printer server-qr").split(QLatin1Char(' '))},
    {QStringLiteral("error-logs"), QStringLiteral("ErrorLogsPage.qml"), {QStringLiteral("log"), QStringLiteral("empty"), QStringLiteral("missing"), QStringLiteral("loading")}},
    {QStringLiteral("cash-customers"), QStringLiteral("CashCustomersPage.qml"), {QStringLiteral("cash-form"), QStringLiteral("cash-form-offline"), QStringLiteral("cash-form-admin"), QStringLiteral("customer-new"), QStringLiteral("customer-inline"), QStringLiteral("customer-errors")}},
    {QStringLiteral("pos"), QStringLiteral("PosPage.qml"), QStringLiteral("empty-cart cart-lines customer-list phone-cart products category-items favorites unit-chooser shortcuts invalid-cart checking cash-gate").split(QLatin1Char(' '))},
    {QStringLiteral("payment"), QStringLiteral("PaymentPage.qml"), QStringLiteral("one-method split credit change processing post-sale pdf add-payment edit-amount date-picker no-document-types loading").split(QLatin1Char(' '))},
    {QStringLiteral("signin"), QStringLiteral("SignInPage.qml"), {QStringLiteral("online"), QStringLiteral("client"), QStringLiteral("server"), QStringLiteral("errors"), QStringLiteral("server-dialog"), QStringLiteral("server-dialog-scanning"), QStringLiteral("branches"), QStringLiteral("branches-empty"), QStringLiteral("branches-loading"), QStringLiteral("qr-camera-error"), QStringLiteral("barcode-camera-error")}},
    {QStringLiteral("quotations"), QStringLiteral("QuotationsPage.qml"), QStringLiteral("list filters empty error loading processing items more").split(QLatin1Char(' '))},
    {QStringLiteral("quotation-form"), QStringLiteral("QuotationFormPage.qml"), QStringLiteral("create edit additional customer-search catalogue catalogue-products unit-chooser price saving").split(QLatin1Char(' '))},
    {QStringLiteral("cashes"), QStringLiteral("CashesPage.qml"), QStringLiteral("admin-list admin-filters admin-empty loading report-options report-generating cashier-open cashier-closed cashier-empty cashier-edit").split(QLatin1Char(' '))},
    {QStringLiteral("categories"), QStringLiteral("CategoriesPage.qml"), QStringLiteral("list loading empty dialog-new dialog-edit").split(QLatin1Char(' '))},
    {QStringLiteral("customers"), QStringLiteral("CustomersPage.qml"), QStringLiteral("list loading empty form-new form-edit").split(QLatin1Char(' '))},
    {QStringLiteral("cart-panel"), QStringLiteral("PosCartPage.qml"), QStringLiteral("lines empty customers customers-loading customer-form rename").split(QLatin1Char(' '))},
    {QStringLiteral("documents"), QStringLiteral("DocumentsPage.qml"), QStringLiteral("list notes page-3 more filters filters-notes options share-options payments payments-none items processing loading empty error").split(QLatin1Char(' '))},
    {QStringLiteral("items"), QStringLiteral("ItemsPage.qml"), QStringLiteral("list loading empty").split(QLatin1Char(' '))},
    {QStringLiteral("item-form"), QStringLiteral("ItemFormPage.qml"), QStringLiteral("general prices stock edit errors busy image-sheet category-dialog").split(QLatin1Char(' '))},
};

// A message comes from QML or JavaScript when its origin is a QML document or
// script, or its category is the engine's own, or when a class of the QML
// engine or of Qt Quick prints it under its own name ("QQmlContext: Cannot
// set property on internal context.", "QQmlComponent: ..."): Qt prints those
// in the default category, with no file, whatever view caused them.
bool isQmlMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info output is left out whatever its origin, so a console.log() in a view never
    // counts.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    // The context's strings may be null, for instance when a message carries no source position;
    // an empty text then fails the prefix tests and the decision falls to the message itself.
    const QLatin1StringView category(context.category ? context.category : "");
    // console.warn() in a QML document prints under "qml" and in a script under "js". Only the
    // start is compared, so a category such as "qt.qml.binding" does not pass here and has to be
    // recognised by the tests below.
    if (category.startsWith(QLatin1StringView("qml")) || category.startsWith(QLatin1StringView("js")))
        return true;
    const QLatin1StringView file(context.file ? context.file : "");
    if (file.startsWith(QLatin1StringView("qrc:")) || file.startsWith(QLatin1StringView("file:"))
        || file.endsWith(QLatin1StringView(".qml")) || file.endsWith(QLatin1StringView(".js")))
        return true;
    // Matches a class name, optionally with a method, at the very start: "QQmlComponent: ..." and
    // "QQuickItem::stackBefore: ..." count, while "QFont::setPointSize: ..." does not, as "Font"
    // is none of the three prefixes.
    static const QRegularExpression engineClass(QStringLiteral("^Q(Qml|Quick|JS)\\w*(::\\w+(\\(\\))?)?: "));
    if (engineClass.match(message).hasMatch())
        return true;
    // The last test looks anywhere in the text, for messages that reach the handler with neither a
    // telling category nor a file. A position such as "ItemsPage.qml:12" is enough, and so is one
    // of the engine's usual phrases.
    static const QRegularExpression qmlText(QStringLiteral(
        "(qrc:/|file:/|\\.qml:\\d|TypeError|ReferenceError|SyntaxError|RangeError|Binding loop|Unable to assign|"
        "Cannot assign|Cannot read property|Non-existent attached object|Component is not ready|outside its creation context|is not a type|is not defined)"));
    return qmlText.match(message).hasMatch();
}

// Null until main() installs the counting handler and keeps the one it replaced.
QtMessageHandler previousHandler = nullptr;
// Sums up the whole run, over all pages, states and sizes; it is never set back between pictures.
int qmlWarnings = 0;

// Counts first and then passes the message on unchanged, so counting hides nothing from the
// output. The null check covers a message that arrives while the earlier handler is still being
// stored.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isQmlMessage(type, context, message))
        ++qmlWarnings;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Keeps the event loop turning until `done` holds or `ms` have passed, so timers, animations and
// rendering go on meanwhile. It returns nothing: a caller cannot tell a timeout from success.
// `done` is asked before the first round, so a condition that already holds costs no wait, and one
// that is always false turns the call into a pause of the full length.
void waitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// Checks the command line and the table first, then renders each chosen page in each state and
// size, with a new view for each picture. A picture that fails is counted and the run goes on, so
// one broken page does not hide the others. Returns 2 for a missing --out or a malformed size, 1
// for a folder that cannot be made, a repeated picture name or a counted failure, and 0 otherwise.
int main(int argc, char *argv[])
{
    // Has to precede the QGuiApplication, whose constructor loads the platform plugin. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pages' controllers keep their database, preferences and logs in
    // a folder of their own, never in the user's.
    QTemporaryDir appRoot;
    if (!appRoot.isValid())
        return 1;
    qputenv(AppPaths::rootEnvironmentVariable, appRoot.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    // As the application names itself (the sign-in screen shows both).
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane POS"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // A fixed style keeps the controls from following the platform's look. It must be chosen
    // before the first document that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("folder"));
    QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size, WxH (repeatable)."), QStringLiteral("WxH"));
    QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Render only this page (repeatable)."), QStringLiteral("name"));
    parser.addOption(outOption);
    parser.addOption(sizeOption);
    QCommandLineOption strictOption(QStringLiteral("fail-on-warnings"),
                                    QStringLiteral("Fail when a view prints a QML or JavaScript warning."));
    parser.addOption(pageOption);
    parser.addOption(strictOption);
    // Ends the process by itself for --help and for an unknown option, so the code below sees only
    // options declared above.
    parser.process(app);
    QTextStream err(stderr);
    if (!parser.isSet(outOption)) {
        err << "screen-gallery: --out <folder> is required\n";
        return 2;
    }
    QList<QSize> sizes;
    // A single --size replaces all three defaults instead of adding to them.
    const QStringList sizeTexts = parser.isSet(sizeOption) ? parser.values(sizeOption)
                                                           : QStringList{"400x800", "800x1200", "1920x1080"};
    // Anchored at both ends: "400x800" gives 400 and 800, while "400X800", "400x" or "400x800px"
    // is refused.
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    for (const QString &text : sizeTexts) {
        const auto match = sizePattern.match(text);
        // One malformed size stops the run before the output folder is created or a view is
        // loaded.
        if (!match.hasMatch()) {
            err << "screen-gallery: bad size " << text << "\n";
            return 2;
        }
        sizes << QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }
    QDir out(parser.value(outOption));
    // Creates the folder itself with its missing parents, and also succeeds when it is already
    // there.
    if (!out.mkpath(QStringLiteral("."))) {
        err << "screen-gallery: cannot create " << out.path() << "\n";
        return 1;
    }

    // Every picture name once: <page>-<state> can repeat across pages.
    QSet<QString> pictureNames;
    // A flag instead of an early return, so that one run names all the clashes. The check covers
    // the whole table even when --page narrows the rendering, and leaves the size out because all
    // states are rendered in the same sizes.
    bool repeated = false;
    for (const Shot &shot : kShots) {
        for (const QString &state : shot.states) {
            const QString name = shot.page + QLatin1Char('-') + state;
            if (pictureNames.contains(name)) {
                err << "screen-gallery: two states write the picture " << name << "\n";
                repeated = true;
            }
            pictureNames.insert(name);
        }
    }
    if (repeated)
        return 1;

    // A support that resets the paths falls back to the environment's root.
    AppPaths::setRoot(appRoot.path());

    // Installed before the dialog service and the first view, so their messages are counted from
    // the start.
    previousHandler = qInstallMessageHandler(countingHandler);

    // One service for all the pages, declared outside the loop so that it outlives each view using
    // it. It is made both the QML instance and the current UiMessages, so views and C++
    // controllers show their dialogs through the same object.
    DialogService dialogs(nullptr);
    DialogService::Timings timings;
    // With no waits and no slide, a dialog can be in its final place when the picture is taken
    // instead of halfway through its opening.
    timings.closeWait = 0;
    timings.beforeShow = 0;
    timings.slideIn = 0;
    timings.busy = 0;
    dialogs.setTimings(timings);
    DialogService::setQmlInstance(&dialogs);
    UiMessages::setCurrent(&dialogs);
    // Done once, ahead of the first page: QML type registrations belong to the process, so the
    // engine of each later view finds them too.
    PaymentQmlSetup::registerTypes();
    DocumentsQmlSetup::registerTypes();
    QuotationsQmlSetup::registerTypes();

    int failures = 0;
    QTextStream console(stdout);
    // An empty list stands for all the pages; otherwise a name must equal the table's `page`
    // exactly.
    const QStringList onlyPages = parser.values(pageOption);
    for (const Shot &shot : kShots) {
        if (!onlyPages.isEmpty() && !onlyPages.contains(shot.page))
            continue;
        for (const QString &state : shot.states) {
            // The number of pictures is states times sizes: the eight states of "splash" in the
            // three default sizes make 24.
            for (const QSize &size : sizes) {
                // A page's controllers may have moved the application
                // folder: the database opens afresh in the current one.
                DatabaseHelper::instance().closeDatabase();
                // A view of its own, and with it a new QML engine, for each picture, so objects
                // and singletons created by the engine do not carry over from the previous state.
                QQuickView view;
                view.engine()->addImportPath(QStringLiteral("qrc:/"));
                view.setResizeMode(QQuickView::SizeRootObjectToView);
                // Must come before setSource(), which creates the root object with these values;
                // set afterwards, the page would first be built without its state.
                view.setInitialProperties({{QStringLiteral("galleryState"), state}});
                view.resize(size);
                view.setSource(QUrl(QStringLiteral("qrc:/gallery/") + shot.file));
                // Loading from resources does not wait for a network, so the status can be judged
                // right away. A page that fails to load is counted once for each state and size
                // asked for.
                if (view.status() != QQuickView::Ready) {
                    for (const auto &error : view.errors())
                        err << error.toString() << "\n";
                    ++failures;
                    continue;
                }
                view.show();
                QQuickItem *root = view.rootObject();
                // The page tells through its `ready` property that its state is set up. Running
                // out of the five seconds is no failure: the page is pictured as it stands, and
                // one without the property takes the whole wait.
                waitUntil([root] { return root->property("ready").toBool(); }, 5000);
                // Let bindings, layouts and opening popups settle.
                waitUntil([] { return false; }, 300);
                // The page "lists" in the state "empty" at 400 by 800 gives
                // "lists-empty-400x800.png".
                const QString name = QStringLiteral("%1-%2-%3x%4.png").arg(shot.page, state).arg(size.width()).arg(size.height());
                const QImage image = view.grabWindow();
                // The format follows from the ".png" ending of the name. An empty grab and a
                // failed write are counted alike.
                if (image.isNull() || !image.save(out.filePath(name))) {
                    err << "screen-gallery: could not write " << name << "\n";
                    ++failures;
                    continue;
                }
                // Only written pictures are listed, on standard output; complaints go to standard
                // error, so a script can read the list undisturbed.
                console << out.filePath(name) << "\n";
            }
        }
    }
    // The total is printed in either mode. Under --fail-on-warnings it adds one failure however
    // many warnings there were, which is enough to change the exit code.
    if (qmlWarnings > 0) {
        err << "screen-gallery: " << qmlWarnings << " QML/JavaScript warning(s)\n";
        if (parser.isSet(strictOption))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

#include "moc_cash_customers_qml_setup.cpp"
#include "moc_cashes_qml_setup.cpp"
#include "moc_documents_qml_setup.cpp"
#include "moc_frame_test_setup.cpp"
#include "moc_quotations_qml_setup.cpp"
#include "moc_settings_qml_setup.cpp"
#include "moc_sign_in_test_setup.cpp"
#include "moc_splash_test_setup.cpp"
