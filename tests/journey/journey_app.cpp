/*
 * Runs the real application window inside a test and uses it as a person would. start() builds a
 * temporary root folder, a sample back office, a loopback printer and in-memory secrets, then
 * starts AppShell on them. Visible items are found by object name or text, and presses and keys
 * are sent once the page is still; the results are read from the window or straight from the
 * SQLite file. Most helpers report a failure through Qt Test's macros, which leave just the helper
 * itself, so callers look at QTest::currentTestFailed() before going on. The destructor takes
 * everything down in a fixed order, so that the next journey starts clean.
 */
#include "journey_app.h"

#include "ui/app/app_shell.h"

#include "await_task.h"
#include "online_wiring.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "printing/printer_device.h"
#include "printing/printer_service.h"
#include "remote/sync_service.h"
#include "shell/startup_sequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTranslator>
#include <QTest>

#include <algorithm>

namespace {

// testMessages is the handler found at the start, the test's own output, and may be null;
// appMessages is the one installed by the application's logging.
QtMessageHandler testMessages = nullptr;
QtMessageHandler appMessages = nullptr;

// Every message goes where the application sends it (Qt's warnings and
// errors into app_errors.log) and, when main's handler keeps it from the
// console, to the test's output too.
void journeyMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    appMessages(type, context, message);
    // Debug and info messages are not repeated here; they go to the application's handler alone.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && testMessages)
        testMessages(type, context, message);
}

// What main sets up for the whole process before its window: names,
// version, the Basic style, Qt's messages into the error log and Qt's own
// texts in Spanish. Once.
void prepareProcess()
{
    // A second pass would find journeyMessages installed and store it as testMessages, and the
    // handler would then call itself without end.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Installing null returns the handler in force. It is put back at once, so that
    // installLogging() starts from the state it would have found.
    testMessages = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testMessages);
    StartupSequence::installLogging();
    // This returns the handler that installLogging() has just set, so the order of these two calls
    // matters.
    appMessages = qInstallMessageHandler(journeyMessages);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane POS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(POS_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Static because the application keeps a pointer to the translator without owning it.
    static QTranslator qtSpanish;
    if (qtSpanish.load(QStringLiteral("qt_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtSpanish);
}

bool inOverlay(const QQuickItem *item)
{
    // The overlay's class is private to Qt Quick Controls, so it is recognised by name on the way
    // up through the parents.
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (qstrcmp(p->metaObject()->className(), "QQuickOverlay") == 0)
            return true;
    return false;
}

double effectiveOpacity(const QQuickItem *item)
{
    // Opacity multiplies down the tree: an item at 0.5 inside a parent at 0.5 shows at 0.25.
    double opacity = 1;
    for (const QQuickItem *p = item; p; p = p->parentItem())
        opacity *= p->opacity();
    return opacity;
}

// On screen: visible, not transparent, its centre inside the window and
// inside every clipping item around it.
bool onScreen(const QQuickItem *item)
{
    if (!item->isVisible() || effectiveOpacity(item) <= 0.01 || item->width() <= 0 || item->height() <= 0)
        return false;
    // The centre decides: a row scrolled half out of its list counts as long as its middle still
    // shows.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QQuickWindow *window = item->window();
    if (!window || !QRectF(QPointF(0, 0), window->size()).contains(centre))
        return false;
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip() && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(centre))
            return false;
    }
    return true;
}

// The item a press at `scenePoint` reaches first: the topmost visible and
// enabled item there that takes mouse presses, children before their
// parent and the later painted first. The popup layer itself lets presses
// through (its popups take them).
QQuickItem *pressTakerAt(QQuickItem *item, const QPointF &scenePoint)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    // Without clipping, children may lie outside their parent, so a point outside the item ends
    // the search only when the item clips.
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem *> children = item->childItems();
    // The stable sort keeps siblings of equal z in painting order, and the loop walks it
    // backwards. Children A, B, C with z 0, 1, 0 are sorted to A, C, B and tried as B, C, A.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if (QQuickItem *taker = pressTakerAt(*child, scenePoint))
            return taker;
    if ((item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(local) && !item->inherits("QQuickOverlay"))
        return item;
    return nullptr;
}

// The window's layer `item` is drawn in: the pages, the popups, the
// messages above them.
QQuickItem *layerOf(QQuickItem *item)
{
    // Climbs until the parent is the window's content item. An item that does not hang below it,
    // or the content item itself, gives null.
    const QQuickItem *root = item->window() ? item->window()->contentItem() : nullptr;
    while (item && item->parentItem() != root)
        item = item->parentItem();
    return item;
}

// Something of another layer (a message, a popup) lies over `point` of
// `item` and would take the press there.
bool coveredAt(QQuickItem *item, const QPointF &scenePoint)
{
    QQuickItem *taker = pressTakerAt(item->window()->contentItem(), scenePoint);
    // The press may land on a part of the item, such as a mouse area inside a button, or on a
    // parent that handles it, such as the button around a label; neither counts as covering.
    if (!taker || taker == item || item->isAncestorOf(taker) || taker->isAncestorOf(item))
        return false;
    // A neighbour within the same layer is not counted, for example a mouse area laid beside a
    // label to take its presses.
    return layerOf(taker) != layerOf(item);
}

// A page is on its way in or out: a StackView runs a transition (its
// animators move the page without changing its position until they end).
bool pageMoving(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    // StackView's C++ type is private too, so the check goes by inherited class name and the busy
    // property.
    if (item->inherits("QQuickStackView") && item->property("busy").toBool())
        return true;
    for (QQuickItem *child : item->childItems())
        if (pageMoving(child))
            return true;
    return false;
}

// Gathers matching items below and including `item`. An invisible item ends its branch, while one
// that is merely off screen does not, because its children may still be on screen. A null item
// gives nothing, so a failed lookup can be passed in.
void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &wanted, QList<QQuickItem *> &out)
{
    if (!item || !item->isVisible())
        return;
    if (wanted(item) && onScreen(item))
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, wanted, out);
}

// Open dialogs first, then the page; each in screen order.
void order(QList<QQuickItem *> &items)
{
    std::stable_sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        const bool da = inOverlay(a);
        const bool db = inOverlay(b);
        if (da != db)
            return da;
        const QPointF pa = a->mapToScene(QPointF(0, 0));
        const QPointF pb = b->mapToScene(QPointF(0, 0));
        // qFuzzyCompare is unreliable near zero, hence the + 1 on both sides. Items whose tops
        // differ by mere rounding count as one row and are sorted from left to right.
        if (!qFuzzyCompare(pa.y() + 1, pb.y() + 1))
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
}

// Names an item for the failure messages by class, object name and text, as far as it has them.
QString describe(const QQuickItem *item)
{
    if (!item)
        return QStringLiteral("(nothing)");
    QString text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        text += QStringLiteral(" \"") + item->objectName() + QLatin1Char('"');
    const QVariant t = item->property("text");
    if (t.isValid())
        text += QStringLiteral(" text=\"") + t.toString() + QLatin1Char('"');
    return text;
}

} // namespace

JourneyApp::JourneyApp() : JourneyApp(Options{}) {}

// Stores the options and nothing more; the folder, the servers and the window come with start().
JourneyApp::JourneyApp(Options options) : m_options(std::move(options)) {}

// The window goes first, then the checks of its log, then the services, the printer and the back
// office it talked to, and the folder last. Moving a step can make the application use something
// already destroyed or lose the log before it is read.
JourneyApp::~JourneyApp()
{
    // What the window showed and what the application logged help to read
    // a failed journey.
    if (QTest::currentTestFailed() && window()) {
        const QString shot = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("journey-%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())));
        if (window()->grabWindow().save(shot))
            qWarning().noquote() << "the window at the failure:" << shot << "; messages:" << messageShown();
    }
    // What the application still has under way (a synchronisation a till's
    // sale started as the journey ended, say) ends here, against this
    // journey's back office and in this journey's folder. Left running, it
    // resumes in the next journey's application and writes into that one's
    // folder: a master.db made there before its sign-in made the sign-in
    // look the cashier up in that empty file.
    if (m_shell && m_backoffice && !comesToRest(StartTimeout))
        qWarning("the application was still at work %d ms after the journey", StartTimeout);
    // Destroyed before the log is checked, so that warnings raised while the window closes count
    // as well.
    m_shell.reset();
    // A journey that has already failed is not searched for log errors. The check can itself fail
    // the test, which is why the next condition asks again.
    if (!QTest::currentTestFailed() && m_dir)
        checkErrorLog();
    if (QTest::currentTestFailed() && m_dir) {
        // Read while the root still points at this journey's folder; the last 6000 bytes are
        // shown.
        QFile log(AppPaths::errorLogFile());
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray all = log.readAll();
            qWarning().noquote() << "app_errors.log (end):\n" << QString::fromUtf8(all.right(6000));
        }
    }
    Container::reset();
    // The database is closed before the folder that holds its file is deleted.
    DatabaseHelper::instance().closeDatabase();
    BackofficeAddress::reset();
    TestSupport::wirePlatformConnectivity();
    m_printer.reset();
    m_backoffice.reset();
    if (m_dir) {
        // A variable that was set to nothing and one that was not set are different states, so
        // m_hadRoot decides between putting back and unsetting.
        if (m_hadRoot)
            qputenv(AppPaths::rootEnvironmentVariable, m_previousRoot);
        else
            qunsetenv(AppPaths::rootEnvironmentVariable);
        AppPaths::resetRoot();
    }
    // Last, because it deletes the folder with the database, the settings and the log in it.
    m_dir.reset();
}

// Fails the journey when Qt's warnings or interface errors were logged while it ran, even though
// its own steps passed. Equal messages are counted together so that a repeated warning does not
// flood the report.
void JourneyApp::checkErrorLog()
{
    QFile log(AppPaths::errorLogFile());
    if (!log.open(QIODevice::ReadOnly))
        return; // nothing was logged
    // Each message (without its time) and how many times it was logged.
    QList<std::pair<QString, int>> messages;
    int total = 0;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Other entries of the application's log are passed over, since a journey may cause them
        // on purpose.
        if (!line.contains("] WARNING: Qt: ") && !line.contains("] ERROR: Error de interfaz"))
            continue;
        ++total;
        // Cuts the line after the first "] ", so two entries that differ just in their time
        // compare equal. The filter above has made sure that "] " is there.
        const QString message = QString::fromUtf8(line.mid(line.indexOf("] ") + 2));
        // A plain list with a linear search keeps the messages in the order they first appeared.
        const auto same = std::find_if(messages.begin(), messages.end(), [&](const auto &m) { return m.first == message; });
        if (same == messages.end())
            messages.append({message, 1});
        else
            ++same->second;
    }
    if (total == 0)
        return;
    QString text = QStringLiteral("app_errors.log holds %1 line(s) of Qt's:").arg(total);
    // The message is filled in by the last arg(), so a "%1" inside it is not taken for a place to
    // fill.
    for (const auto &[message, count] : messages)
        text += QStringLiteral("\n  %1 x %2").arg(count).arg(message);
    QTest::qFail(text.toUtf8().constData(), __FILE__, __LINE__);
}

QString JourneyApp::rootPath() const
{
    return m_dir ? m_dir->path() : QString();
}

// Prepares everything the application reads while starting, and then starts it: folder,
// connectivity, secrets, back office, printer, settings, preferences. The order matters because
// the settings need the back office's address and the printer's port, and the shell needs all of
// them. A failed check leaves the method early, so the caller must test for failure before driving
// the window.
void JourneyApp::start()
{
    prepareProcess();
    Logger::shared()->setConsoleEnabled(false);

    // The application's folder, as tools/run-app names it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Remembered for the destructor, which puts the variable back as it was.
    m_hadRoot = qEnvironmentVariableIsSet(AppPaths::rootEnvironmentVariable);
    m_previousRoot = qgetenv(AppPaths::rootEnvironmentVariable);
    qputenv(AppPaths::rootEnvironmentVariable, m_dir->path().toLocal8Bit());
    // The variable is changed first and the root reset after it; Preferences and
    // InstallationSettings are asked for later, so they open files in the new folder.
    AppPaths::resetRoot();
    Container::reset();
    // Online, as TestSupport::wireOnline wires it, with the source kept for
    // setOnline.
    DependencyInjection::setConnectivitySource([this] {
        // The source is handed over to the caller of this function. The plain pointer is borrowed
        // for setOnline() and owns nothing.
        auto source = std::make_unique<ScriptedConnectivitySource>(true);
        m_connectivity = source.get();
        return source;
    });
    // The system keyring of a desktop; a test keeps its secrets in memory.
    m_secrets = std::make_shared<InMemoryCredentialBackend>();
    TestSupport::useMemoryCredentials(m_secrets);

    // The sample back office.
    m_backoffice = std::make_unique<BackofficeDouble>();
    // Must be running before baseUrl() is written into the settings below.
    QVERIFY(m_backoffice->start(0));
    m_backoffice->seedSampleTenant();
    m_backoffice->seedSampleCatalogue();
    if (m_options.extraProducts > 0)
        m_backoffice->seedItems(m_options.extraProducts);
    if (!m_options.stockControl) {
        // Takes the seeded record, changes one field and seeds it again, so that the other
        // inventory settings keep their sample values.
        QVariantMap inventory = m_backoffice->records(QStringLiteral("configurations/inventory-configurations")).value(0);
        inventory.insert(QStringLiteral("stock_control"), false);
        m_backoffice->seed(QStringLiteral("configurations/inventory-configurations"), {inventory});
    }

    // The shop's receipt printer.
    m_printer = std::make_unique<LoopbackPrinter>();
    // Listens before its port is read, because that port goes into the installation's settings.
    QVERIFY(m_printer->listen());

    // The installation's settings, as tools/run-app writes them, and the
    // device's preferences.
    auto settings = InstallationSettings::instance();
    QVERIFY(settings->setBackofficeUrlTemplate(m_backoffice->baseUrl()));
    QVERIFY(settings->setBackofficeHost(QStringLiteral("127.0.0.1")));
    QVERIFY(settings->setDefaultSubdomain(QStringLiteral("tienda-demo")));
    QVERIFY(settings->setDiscoveryRange(QStringLiteral("127.0.0.1")));
    QVERIFY(settings->setPrinterPort(m_printer->port()));
    auto preferences = Preferences::instance();
    PrinterService::saveSelectedPrinter(*preferences, PrinterDevice(QStringLiteral("Caja 1"), QStringLiteral("127.0.0.1"),
                                                                    QStringLiteral("network")));
    preferences->setBool(QStringLiteral("directPrintEnabled"), m_options.directPrint);
    for (auto it = m_options.preferences.cbegin(); it != m_options.preferences.cend(); ++it) {
        // The kind of the option's variant chooses the setter: QVariant(2) is stored as an integer
        // and QVariant(true) as a bool. A kind not listed is stored as its text.
        switch (it.value().typeId()) {
        case QMetaType::Bool:
            preferences->setBool(it.key(), it.value().toBool());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            preferences->setInt(it.key(), it.value().toLongLong());
            break;
        case QMetaType::Double:
            preferences->setDouble(it.key(), it.value().toDouble());
            break;
        default:
            preferences->setString(it.key(), it.value().toString());
        }
    }

    // The application, as main starts it.
    m_shell = std::make_unique<AppShell>();
    // Starting is asynchronous; await() keeps the test here until it has ended and gives its
    // result.
    const bool started = TestSupport::await(m_shell->start(m_options.windowSize));
    QVERIFY2(started, "the application window could not be built");
    // Frames are drawn once the window is exposed, and press() counts frames before it clicks.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

// ---- the database ---------------------------------------------------------------------

QList<QVariantMap> JourneyApp::rows(const QString &sql, const QVariantList &args) const
{
    return rowsOf(AppPaths::databaseFile(), sql, args);
}

// Reads any SQLite file through a connection of its own, apart from the application's. A file that
// cannot be opened or a query that fails gives an empty list, just as a query without rows does;
// the warning in the output tells them apart.
QList<QVariantMap> JourneyApp::rowsOf(const QString &databaseFile, const QString &sql, const QVariantList &args)
{
    // A new connection name for each read, because addDatabase() would replace a connection that
    // has the same name.
    static int serial = 0;
    const QString name = QStringLiteral("journey-read-%1").arg(++serial);
    QList<QVariantMap> out;
    {
        // The inner block destroys the database handle and the query before removeDatabase(),
        // which complains about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        // Read-only, so a check can neither change the application's data nor create a missing
        // file. If the application holds a lock, the read waits up to 5000 ms for it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            qWarning() << "cannot open" << databaseFile << db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.prepare(sql);
            // Values are bound by position, in the order of the question marks in the SQL.
            for (const QVariant &arg : args)
                query.addBindValue(arg);
            if (!query.exec())
                qWarning() << "query failed:" << sql << query.lastError().text();
            while (query.next()) {
                QVariantMap row;
                const QSqlRecord record = query.record();
                // Rows are keyed by column name, so two columns of the same name need an alias to
                // be kept apart.
                for (int i = 0; i < record.count(); ++i)
                    row.insert(record.fieldName(i), record.value(i));
                out.append(row);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Meant for queries with one column and one row. The row is a map sorted by column name, so
// "SELECT b, a" would give a. No row gives an invalid QVariant.
QVariant JourneyApp::value(const QString &sql, const QVariantList &args) const
{
    const QList<QVariantMap> all = rows(sql, args);
    if (all.isEmpty() || all.first().isEmpty())
        return {};
    // The first column: a single-column query's only key.
    return all.first().first();
}

// ---- what the window shows ---------------------------------------------------------------

QQuickWindow *JourneyApp::window() const
{
    // Null before start() and once the shell is gone; the lookups below treat that as an empty
    // screen.
    return m_shell ? m_shell->window() : nullptr;
}

// Returns what a person could see now, in the order set by order(); items scrolled away or hidden
// are left out.
QList<QQuickItem *> JourneyApp::findAllIn(QQuickItem *within, const QString &objectName) const
{
    QList<QQuickItem *> out;
    collect(within, [&](QQuickItem *item) { return item->objectName() == objectName; }, out);
    order(out);
    return out;
}

QQuickItem *JourneyApp::findIn(QQuickItem *within, const QString &objectName) const
{
    // With the same name in a dialog and on the page behind it, the dialog's item comes first and
    // is the one returned.
    const auto all = findAllIn(within, objectName);
    return all.isEmpty() ? nullptr : all.first();
}

QList<QQuickItem *> JourneyApp::findAll(const QString &objectName) const
{
    return window() ? findAllIn(window()->contentItem(), objectName) : QList<QQuickItem *>();
}

QQuickItem *JourneyApp::find(const QString &objectName) const
{
    const auto all = findAll(objectName);
    return all.isEmpty() ? nullptr : all.first();
}

// Matches the whole text exactly, not a part of it. A null `within` means the whole window, so a
// container that was not found must be caught before the call or the search becomes wider than
// intended.
QList<QQuickItem *> JourneyApp::findAllText(const QString &text, QQuickItem *within) const
{
    QList<QQuickItem *> out;
    if (!within)
        within = window() ? window()->contentItem() : nullptr;
    collect(within, [&](QQuickItem *item) {
        const QVariant t = item->property("text");
        return t.isValid() && t.typeId() == QMetaType::QString && t.toString() == text;
    }, out);
    order(out);
    return out;
}

QQuickItem *JourneyApp::findText(const QString &text, QQuickItem *within) const
{
    const auto all = findAllText(text, within);
    return all.isEmpty() ? nullptr : all.first();
}

// Starts with the item itself and climbs, so it leads from a label to the row or card around it
// whose name has the prefix.
QQuickItem *JourneyApp::ancestorNamed(QQuickItem *item, const QString &prefix)
{
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (p->objectName().startsWith(prefix))
            return p;
    return nullptr;
}

// An absent item and an item with no text both give an empty string; use shows() or find() to tell
// them apart.
QString JourneyApp::textOf(const QString &objectName) const
{
    QQuickItem *item = find(objectName);
    return item ? item->property("text").toString() : QString();
}

// Takes the first matching text of each container on screen. A container without one is skipped,
// so positions in the result can differ from positions in the list of containers.
QStringList JourneyApp::textsIn(const QString &containerName, const QString &textName) const
{
    QStringList out;
    for (QQuickItem *container : findAll(containerName)) {
        if (QQuickItem *text = findIn(container, textName))
            out << text->property("text").toString();
    }
    return out;
}

QQuickItem *JourneyApp::focusItem() const
{
    return window() ? window()->activeFocusItem() : nullptr;
}

// True as well when the focus is on something inside the item, as with a field whose inner text
// input takes the keys.
bool JourneyApp::hasFocus(QQuickItem *item) const
{
    if (!item)
        return false;
    for (QQuickItem *p = focusItem(); p; p = p->parentItem())
        if (p == item)
            return true;
    return false;
}

bool JourneyApp::dialogOpen() const
{
    if (!window())
        return false;
    // Looks at the children of the overlay layer, so menus and other popups count as open dialogs
    // while they are visible, including during their closing animation.
    for (QQuickItem *child : window()->contentItem()->childItems()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickOverlay") != 0)
            continue;
        for (QQuickItem *popup : child->childItems())
            if (popup->isVisible())
                return true;
    }
    return false;
}

// Covers the lines on screen; a line scrolled out of the cart's list is not in the result.
QStringList JourneyApp::cartLines() const
{
    QStringList lines;
    for (QQuickItem *text : findAll(QStringLiteral("cartLineDescription")))
        lines << text->property("text").toString();
    return lines;
}

QString JourneyApp::messageShown() const
{
    return shows(QStringLiteral("snackbar")) ? textOf(QStringLiteral("snackbarMessage")) : QString();
}

// ---- driving it ---------------------------------------------------------------------------

void JourneyApp::waitForPages()
{
    // Keys typed into a page that is still sliding in would reach a page
    // that does not take them yet (a person waits for it too).
    waitFor([&] { return !window() || !pageMoving(window()->contentItem()); }, QStringLiteral("the page to settle"));
}

void JourneyApp::waitFor(const std::function<bool()> &condition, const QString &what, int timeoutMs)
{
    // Polls the condition while events keep running. On a timeout the macro records the failure
    // and returns from this method alone, so callers find out through QTest::currentTestFailed()
    // or a null item.
    QTRY_VERIFY2_WITH_TIMEOUT(condition(), qPrintable(QStringLiteral("waiting for ") + what), timeoutMs);
}

// Keeps the result of the last lookup. A null result means that the wait has already failed the
// test, so callers just skip their next step.
QQuickItem *JourneyApp::waitForItem(const std::function<QQuickItem *()> &lookup, const QString &what)
{
    QQuickItem *found = nullptr;
    waitFor([&] { return (found = lookup()) != nullptr; }, what);
    return found;
}

void JourneyApp::click(QQuickItem *target, std::optional<QPointF> at)
{
    press(target, at, false);
}

// The one place where mouse presses are sent; the click methods end here. `at` is in the item's
// own coordinates, and without it the centre is pressed.
void JourneyApp::press(QQuickItem *target, std::optional<QPointF> at, bool twice)
{
    QVERIFY(window());
    // The waiting below runs events, which may delete the item; the guarded pointer then turns
    // null.
    QPointer<QQuickItem> item(target);
    QVERIFY2(item, "nothing to click");
    // Described now, since the item may be gone when the message is needed.
    const QString what = describe(item);
    // Enabled, on screen, no page moving, drawn where it stands (a frame has
    // been drawn since its place was read, and it is still there), and
    // nothing of another layer over it: a person presses what was drawn,
    // and waits for a message that lies over the button to go.
    QQuickWindow *shown = window();
    int frames = 0;
    // The function refers to the local `frames`, so it must be disconnected before this method
    // returns, after a failed wait too.
    const auto counter = QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [&] { ++frames; });
    QRectF last;
    int framesThen = -1;
    waitFor([&] {
        // Any of these throws away the frame count, so a new frame is needed after the item has
        // come back or the page has stopped.
        if (!item || !item->isEnabled() || !onScreen(item) || pageMoving(shown->contentItem())) {
            framesThen = -1;
            return false;
        }
        const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (coveredAt(item, item->mapToScene(at ? *at : QPointF(item->width() / 2, item->height() / 2))))
            return false;
        // Remembers the place and the frame number, and starts over when the item has moved. If it
        // is first seen at frame 7, the press waits for frame 8 with the place unchanged.
        if (framesThen < 0 || now != last) {
            last = now;
            framesThen = frames;
        }
        if (frames > framesThen)
            return true;
        // A window with nothing to change draws no frames, so one is asked for; otherwise the
        // count could stand still until the timeout.
        shown->update();
        return false;
    }, QStringLiteral("%1 to be clickable").arg(what));
    QObject::disconnect(counter);
    if (QTest::currentTestFailed() || !item)
        return;
    // The point is worked out again from the item's present place and not from the rectangle
    // remembered during the wait.
    const QPoint point = item->mapToScene(at ? *at : QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (twice)
        QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, point);
    else
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point);
}

void JourneyApp::doubleClick(QQuickItem *target)
{
    press(target, std::nullopt, true);
}

void JourneyApp::resizeTo(QSize size)
{
    QQuickWindow *shown = window();
    shown->resize(size);
    // Counted from after the resize, because the window can report its new size before its
    // contents have been laid out and drawn in it.
    int frames = 0;
    const auto counter = QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [&] { ++frames; });
    shown->requestUpdate();
    waitFor([&] { return shown->size() == size && frames >= 2; },
            QStringLiteral("the window drawn at %1x%2").arg(size.width()).arg(size.height()));
    QObject::disconnect(counter);
}

QQuickItem *JourneyApp::messageInPlace()
{
    QQuickItem *card = find(QStringLiteral("snackbar"));
    if (!card) {
        QTest::qFail("no message on screen", __FILE__, __LINE__);
        return nullptr;
    }
    // A start value outside the window, so the first look is not taken for a card at rest. The
    // message is in place when two looks in a row find it at the same spot below the top edge.
    QPointF last(-1, -1);
    waitFor([&] {
        const QPointF now = card->mapToScene(QPointF(0, 0));
        const bool still = now == last;
        last = now;
        return still && now.y() > 0;
    }, QStringLiteral("the message in place"));
    return card;
}

void JourneyApp::letMessagesPass()
{
    // No message on screen for longer than the message service stays busy
    // after showing one (3.2 s on screen, busy 4 s from showing).
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer overall;
    overall.start();
    // The quiet clock starts again whenever a message is seen. The second clock limits the whole
    // wait, so a message that stays fails the journey instead of hanging it.
    while (quiet.elapsed() < 4500) {
        if (!messageShown().isEmpty())
            quiet.restart();
        QVERIFY2(overall.elapsed() < StartTimeout, "a message stays on screen");
        QTest::qWait(50);
    }
}

// Waits until an item of that name is on screen and presses the first one in screen order; press()
// then waits for it to be ready.
void JourneyApp::click(const QString &objectName)
{
    QQuickItem *item = waitForItem([&] { return find(objectName); }, QStringLiteral("\"%1\" on screen").arg(objectName));
    if (item)
        click(item);
}

void JourneyApp::clickIn(QQuickItem *within, const QString &objectName)
{
    // The container may be deleted during the wait. The lookup then finds nothing and the wait
    // runs out, without touching the deleted item.
    QPointer<QQuickItem> scope(within);
    QVERIFY2(scope, qPrintable(QStringLiteral("no container to look for \"%1\" in").arg(objectName)));
    QQuickItem *item = waitForItem([&] { return scope ? findIn(scope, objectName) : nullptr; },
                                   QStringLiteral("\"%1\" on screen").arg(objectName));
    if (item)
        click(item);
}

void JourneyApp::clickText(const QString &text, QQuickItem *within)
{
    QPointer<QQuickItem> scope(within);
    // Remembers that a container was given. If it is deleted during the wait, the guarded pointer
    // turns null, and findText() would take that as the whole window.
    const bool scoped = within != nullptr;
    QQuickItem *item = waitForItem([&] { return scoped && !scope ? nullptr : findText(text, scope); },
                                   QStringLiteral("the text \"%1\" on screen").arg(text));
    if (item)
        click(item);
}

// Sends the keys to the window, which passes them to the item with the focus, so the field has to
// be clicked first.
void JourneyApp::type(const QString &text)
{
    QVERIFY(window());
    waitForPages();
    for (const QChar ch : text) {
        // Printable ASCII runs from 0x20 to 0x7e. A letter such as "ñ" (0xF1) takes the other way,
        // as a key event that carries the text.
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f)
            QTest::keyClick(window(), char(ch.unicode()));
        else // keyClick takes ASCII only
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void JourneyApp::key(int key, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(window());
    waitForPages();
    QTest::keyClick(window(), Qt::Key(key), modifiers);
}

// Types like a barcode scanner: quickly, 4 ms apart, with Return at the end. It clicks no field,
// so the code goes wherever the focus is. Codes must be ASCII, as each character is passed on as a
// char.
void JourneyApp::scan(const QString &code)
{
    QVERIFY(window());
    waitForPages();
    for (const QChar ch : code) {
        QTest::keyClick(window(), char(ch.unicode()));
        QTest::qWait(4);
    }
    QTest::keyClick(window(), Qt::Key_Return);
}

// ---- ways every journey takes -------------------------------------------------------------

void JourneyApp::signIn()
{
    waitFor([&] { return shows(QStringLiteral("signInView")); }, QStringLiteral("the sign-in screen"), StartTimeout);
    if (QTest::currentTestFailed())
        return;
    // "Online": this device keeps its own database and talks to the back office.
    click(QStringLiteral("modeMenuButton"));
    click(QStringLiteral("modeItem0"));
    // An open menu lies over the fields and would take their presses.
    waitFor([&] { return !dialogOpen(); }, QStringLiteral("the mode menu to close"));
    // Selects whatever the field already holds before typing, so that the new text replaces it and
    // is not added to it.
    const auto fill = [&](const QString &fieldName, const QString &text) {
        clickIn(find(fieldName), QStringLiteral("inputField"));
        key(Qt::Key_A, Qt::ControlModifier);
        type(text);
    };
    fill(QStringLiteral("customerField"), QStringLiteral("tienda-demo"));
    fill(QStringLiteral("usernameField"), userEmail());
    fill(QStringLiteral("passwordField"), userPassword());
    if (QTest::currentTestFailed())
        return;
    // The focus is still in the password field, the last one filled, and Return there submits the
    // form.
    key(Qt::Key_Return);
    // Either screen ends the wait. The longer limit is for the first download, which happens
    // before one of them appears.
    waitFor([&] { return shows(QStringLiteral("establishmentsListView")) || shows(QStringLiteral("posView")); },
            QStringLiteral("the branch list after the first download"), StartTimeout);
}

void JourneyApp::chooseBranch(const QString &name)
{
    QQuickItem *list = waitForItem([&] { return find(QStringLiteral("establishmentsListView")); },
                                   QStringLiteral("the branch list"));
    if (!list)
        return;
    clickText(name, list);
    // The sale view alone is not enough: while "cashChecking" is shown, the cash form may still be
    // about to open.
    waitFor([&] { return shows(QStringLiteral("posView")) && !shows(QStringLiteral("cashChecking")); },
            QStringLiteral("the sale screen"), StartTimeout);
}

// Needs the cash form that opens on the sale screen. It fills in the cashier if there is a choice,
// the opening balance and, if given, the reference, and leaves with the search field ready for a
// scan.
void JourneyApp::openCashSession(const QString &balance, const QString &reference, const QString &userName)
{
    QQuickItem *form = waitForItem([&] { return find(QStringLiteral("cashFormModal")); },
                                   QStringLiteral("the cash-opening form"));
    if (!form)
        return;
    // An administrator chooses the cashier; a cashier sees the name fixed.
    if (QQuickItem *picker = findIn(form, QStringLiteral("cashUserPicker"))) {
        // The prompt is there while no cashier is chosen; a name that is already selected is left
        // as it is.
        if (findText(QStringLiteral("Seleccione un usuario"), picker)) {
            click(picker);
            clickText(userName);
        }
    }
    click(QStringLiteral("cashBalanceField"));
    // Typing waits for the keypad, since the balance is entered through it, and Return closes it
    // again. The next field is used once it is gone.
    waitFor([&] { return shows(QStringLiteral("numericKeyboard")); }, QStringLiteral("the keypad"));
    type(balance);
    key(Qt::Key_Return);
    waitFor([&] { return !shows(QStringLiteral("numericKeyboard")); }, QStringLiteral("the keypad to close"));
    if (!reference.isEmpty()) {
        clickIn(find(QStringLiteral("cashReferenceField")), QStringLiteral("inputField"));
        type(reference);
    }
    click(QStringLiteral("cashFormSave"));
    // The sale screen takes the scans: its search field has the focus.
    waitFor([&] {
        return !shows(QStringLiteral("cashFormModal")) && !shows(QStringLiteral("cashChecking"))
               && hasFocus(find(QStringLiteral("posSearchField")));
    }, QStringLiteral("the sale screen ready to sell"), StartTimeout);
}

void JourneyApp::setOnline(bool online)
{
    // The pointer is set when the application asks for its connectivity source, so this works from
    // then on and not before start().
    QVERIFY2(m_connectivity, "no connectivity wired yet");
    m_connectivity->report({online ? QStringLiteral("wifi") : QStringLiteral("none")});
}

// The usual way to a screen ready for selling. Each step expects the screen that the one before it
// leaves, so the order is fixed.
void JourneyApp::startSelling()
{
    JOURNEY_STEP(signIn());
    JOURNEY_STEP(chooseBranch());
    JOURNEY_STEP(openCashSession());
}

// ---- at the end of a journey ---------------------------------------------------------------

void JourneyApp::settle()
{
    // Before start() there is no back office and nothing to wait for.
    if (!m_backoffice)
        return;
    QVERIFY2(comesToRest(StartTimeout), "waiting for the application at rest");
}

// Tells by its result whether rest was reached and does not fail the test, because the destructor
// wants just a warning where settle() wants a failure. The back office must exist, as its list of
// requests is read.
bool JourneyApp::comesToRest(int timeoutMs)
{
    // No synchronisation running and every request the back office
    // received answered, for a quarter of a second: what an answer resumes
    // has run by then, or has asked again.
    QElapsedTimer quiet;
    return QTest::qWaitFor([&] {
        // Looked up on each pass, because the service may be registered or removed while waiting;
        // without one, no synchronisation counts as running.
        const auto sync = Container::findOrNull<SyncService>();
        bool now = !sync || !sync->isSyncing();
        // A status of 0 marks a request that has not been answered yet.
        for (const auto &request : m_backoffice->requests())
            now = now && request.status != 0;
        // Any activity stops the clock, and the next quiet look starts it from zero: 200 ms of
        // quiet, a request, and then a full 250 ms are needed again.
        if (!now)
            quiet.invalidate();
        else if (!quiet.isValid())
            quiet.start();
        return quiet.isValid() && quiet.elapsed() >= 250;
    }, timeoutMs);
}

// ---- the desktop around the window ----------------------------------------------------------

void JourneyApp::recordDesktopFiles()
{
    // Each recorder is made once and kept, so a second call does not lose what was recorded.
    // start() resets the container, so this belongs after it.
    if (!m_opener) {
        m_opener = std::make_shared<FileOpenerDouble>();
        Container::putPermanent<FileOpener>(m_opener);
    }
    if (!m_sharer) {
        m_sharer = std::make_shared<FileSharerDouble>();
        Container::putPermanent<FileSharer>(m_sharer);
    }
}

QStringList JourneyApp::openedFiles() const
{
    return m_opener ? m_opener->opened : QStringList();
}

QList<std::pair<QString, QString>> JourneyApp::sharedFiles() const
{
    return m_sharer ? m_sharer->shared : QList<std::pair<QString, QString>>();
}

// Queues an answer for a file dialog and must be called before the step that opens it. Several
// calls add their answers in order.
void JourneyApp::answerNextFileDialog(const QString &path)
{
    if (!m_chooser) {
        m_chooser = std::make_shared<FileChooserDouble>();
        Container::putPermanent<FileChooser>(m_chooser);
    }
    m_chooser->answers.append(path);
}

QString JourneyApp::pdfText(const QString &path)
{
    QProcess process;
    // Needs the pdftotext tool on the path. "-layout" keeps columns side by side as on the page,
    // and the final "-" sends the text to standard output instead of a file.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A tool that cannot be started or takes longer than 60 seconds gives an empty text, which the
    // caller's comparison then shows.
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}
