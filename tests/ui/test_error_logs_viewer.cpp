// The error-log tools of the settings screen: opening the viewer, and its
// copy, share and download actions, with the log's secrets hidden.

#include "ui/settings/configurations_controller.h"
#include "ui/settings/settings_bindings.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/router.h"
#include "shell/error_log_service.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes the place of the system clipboard and share function: what is copied or shared lands in
// plain fields. The fixture and the ErrorLogService hold the same instance, so a test can set
// failShare or read results after init.
class RecordingPlatform : public ErrorLogPlatform
{
public:
    QString clipboard;
    QString sharedContent;
    bool failShare = false;

    void copyToClipboard(const QString &text) override { clipboard = text; }
    QCoro::Task<void> shareFile(QString path, QString, QString) override
    {
        // Thrown inside a coroutine, the exception comes out where the task is awaited, not at the
        // call. Its text has to reappear in the message that fileGoneOrShareFails expects.
        if (failShare)
            throw std::runtime_error("sin aplicación para compartir");
        // Read while the share is running, so the text stays available to the test whatever
        // happens to the file afterwards.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sharedContent = QString::fromUtf8(file.readAll());
        co_return;
    }
};

// The first entry carries two secrets in different shapes, a JSON password field and a bearer
// token on a continuation line. The second has none and must come through readable.
const QString kLog = QStringLiteral("[2026-12-01T10:00:00] ERROR: Login {\"password\":\"s3cr3t\"}\n"
                                    "    Authorization: Bearer abc.def\n"
                                    "[2026-12-01T10:00:01] INFO: Venta guardada\n");

// Replaces the whole log, as WriteOnly truncates. Leaving the function closes the file, so the
// controller reads the complete text afterwards.
void writeLog(const QString &text)
{
    QFile file(ErrorLogService::logFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A file that cannot be opened reads as an empty string. Checking that a secret is absent
// therefore means something only beside a check that expected text is present.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestErrorLogsViewer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    UiMessagesDouble m_ui;
    std::unique_ptr<Router> m_router;
    std::shared_ptr<RecordingPlatform> m_platform;

    QStringList messages() const { return m_ui.texts(); }

    // The settings screen open, its controller as the route made it.
    std::shared_ptr<ConfigurationsController> openSettings()
    {
        // Goes through the router so that the route's own binding registers the controller that
        // find then returns.
        m_router->offAllNamed(QStringLiteral("/configurations"));
        auto controller = Container::find<ConfigurationsController>();
        // Drops what opening the screen may have reported, because the tests compare the complete
        // list of messages.
        m_ui.snackbars.clear();
        // Opening logged the missing tenant configuration: start from no log.
        QFile::remove(ErrorLogService::logFilePath());
        return controller;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Redirected before any path is asked for, so the log and the downloads land in the
        // temporary folder.
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        // Qt Test runs all slots on one object, so messages left by the previous test have to be
        // wiped here.
        m_ui = UiMessagesDouble();
        UiMessages::setCurrent(&m_ui);
        m_router = std::make_unique<Router>();
        Router::setCurrent(m_router.get());
        registerSettingsBindings(*m_router);
        m_platform = std::make_shared<RecordingPlatform>();
        Container::put(std::make_shared<ErrorLogService>(m_platform));
    }

    void cleanup()
    {
        // Registered objects go first, while the router, messages and root are still in place. The
        // router is unset as current before it is destroyed, and the folder goes last.
        Container::reset();
        Router::setCurrent(nullptr);
        m_router.reset();
        UiMessages::setCurrent(nullptr);
        AppPaths::resetRoot();
        m_dir.reset();
    }

    void viewerShowsTheLogWithoutSecrets()
    {
        auto c = openSettings();
        writeLog(kLog);
        QCOMPARE(TestSupport::outcome(c->errorLog()->showErrorLogsAsync()), QStringLiteral("ok"));
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/error-logs"));
        QVERIFY(c->errorLog()->errorLogs().contains(QStringLiteral("Venta guardada")));
        QVERIFY(!c->errorLog()->errorLogs().contains(QStringLiteral("s3cr3t")));
        QVERIFY(!c->errorLog()->errorLogs().contains(QStringLiteral("abc.def")));
        QVERIFY(!c->errorLog()->isLoading());

        c->errorLog()->copyErrorLogs();
        // Compared with the text on view rather than with kLog: copying must not bring back what
        // the viewer hides.
        QCOMPARE(m_platform->clipboard, c->errorLog()->errorLogs());
        QCOMPARE(messages(), QStringList{"Logs copiados al portapapeles."});

        m_ui.snackbars.clear();
        QCOMPARE(TestSupport::outcome(c->errorLog()->shareErrorLogsAsync()), QStringLiteral("ok"));
        QCOMPARE(messages(), QStringList{"Logs compartidos exitosamente."});
        // Sharing hands over a file instead of the viewer's text, so the masking is checked again
        // on that file's content.
        QVERIFY(m_platform->sharedContent.contains(QStringLiteral("Venta guardada")));
        QVERIFY(!m_platform->sharedContent.contains(QStringLiteral("s3cr3t")));

        m_ui.snackbars.clear();
        // Straight into the downloads folder (the application root's here), no question asked.
        QCOMPARE(TestSupport::outcome(c->errorLog()->downloadErrorLogsAsync()), QStringLiteral("ok"));
        QVERIFY(!c->errorLog()->isLoading());
        const QStringList downloaded = QDir(AppPaths::downloadsDir()).entryList({QStringLiteral("app_errors_*.log")});
        QCOMPARE(downloaded.size(), 1);
        // Proves that the test writes below its temporary root and not into the user's real
        // downloads folder.
        QVERIFY(AppPaths::downloadsDir().startsWith(m_dir->path()));
        const QString path = QDir(AppPaths::downloadsDir()).filePath(downloaded.first());
        // The wildcard above takes any suffix. This wants exactly thirteen digits:
        // app_errors_1234567890123.log passes, app_errors_1.log does not.
        QVERIFY(QRegularExpression(QStringLiteral("^app_errors_\\d{13}\\.log$")).match(downloaded.first()).hasMatch());
        QCOMPARE(messages(), QStringList{QStringLiteral("Logs descargados en %1.").arg(path)});
        const QString saved = readFile(path);
        QVERIFY(saved.contains(QStringLiteral("Venta guardada")));
        QVERIFY(!saved.contains(QStringLiteral("s3cr3t")));
        QCOMPARE(readFile(ErrorLogService::logFilePath()), kLog); // never changed

        // Back to the settings screen, same controller.
        c->errorLog()->closeErrorLogs();
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/configurations"));
        QCOMPARE(Container::find<ConfigurationsController>(), c);
    }

    // No log file: the viewer says so and every action has nothing to do.
    void noLogFile()
    {
        auto c = openSettings();
        QCOMPARE(TestSupport::outcome(c->errorLog()->showErrorLogsAsync()), QStringLiteral("ok"));
        // The notice sits in errorLogs itself, where the log would be, so that text is not empty.
        // The clipboard check at the end shows that copying does not take the notice for a log.
        QCOMPARE(c->errorLog()->errorLogs(), QStringLiteral("No se encontraron logs de errores."));
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/error-logs"));
        QCOMPARE(TestSupport::outcome(c->errorLog()->downloadErrorLogsAsync()), QStringLiteral("ok"));
        QCOMPARE(TestSupport::outcome(c->errorLog()->shareErrorLogsAsync()), QStringLiteral("ok"));
        c->errorLog()->copyErrorLogs();
        // Messages come in call order: download, share, copy. The extra parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        QCOMPARE(messages(), (QStringList{"No hay logs para descargar.", "No hay logs para compartir.", "No hay logs para copiar."}));
        QCOMPARE(m_ui.snackbars[0].type, SnackbarType::warning);
        QCOMPARE(m_ui.snackbars[1].type, SnackbarType::success);
        QCOMPARE(m_ui.snackbars[2].type, SnackbarType::warning);
        QVERIFY(m_platform->clipboard.isEmpty());
    }

    // The file went away after it was shown; sharing fails.
    void fileGoneOrShareFails()
    {
        auto c = openSettings();
        writeLog(kLog);
        QCOMPARE(TestSupport::outcome(c->errorLog()->showErrorLogsAsync()), QStringLiteral("ok"));
        m_ui.snackbars.clear();
        m_platform->failShare = true;
        // The task still ends with "ok": the action catches the platform's exception, turns it
        // into a message and leaves isLoading false.
        QCOMPARE(TestSupport::outcome(c->errorLog()->shareErrorLogsAsync()), QStringLiteral("ok"));
        QCOMPARE(messages(), QStringList{"Error al compartir los logs: sin aplicación para compartir"});
        QVERIFY(!c->errorLog()->isLoading());

        QVERIFY(QFile::remove(ErrorLogService::logFilePath()));
        m_ui.snackbars.clear();
        QCOMPARE(TestSupport::outcome(c->errorLog()->downloadErrorLogsAsync()), QStringLiteral("ok"));
        // failShare is still set, yet the message is about the file: its absence is noticed before
        // the platform's failure could show. The log was loaded earlier, so the "No hay logs"
        // messages of noLogFile do not apply.
        QCOMPARE(TestSupport::outcome(c->errorLog()->shareErrorLogsAsync()), QStringLiteral("ok"));
        QCOMPARE(messages(), (QStringList{"No se encontró el archivo de logs.", "No se encontró el archivo de logs."}));
        QCOMPARE(m_ui.snackbars[0].type, SnackbarType::info);
        QCOMPARE(m_ui.snackbars[1].type, SnackbarType::error);
    }
};

QTEST_MAIN(TestErrorLogsViewer)
#include "test_error_logs_viewer.moc"
