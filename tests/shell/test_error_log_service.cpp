// The error log as it leaves the application: secrets hidden in what the
// logger writes, and again in what is read, copied, saved and shared.

#include "core/app_paths.h"
#include "core/log_redaction.h"
#include "core/logger.h"
#include "shell/error_log_service.h"

#include "await_task.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A log written by an older version, before lines were cleaned.
const QString kOldLog = QStringLiteral(
    "[2026-12-01T10:00:00] ERROR: Fallo de red\n"
    "  Error:\n"
    "    Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJpZCI6IjEifQ.c2lnbmF0dXJl\n"
    "[2026-12-01T10:00:01] ERROR: Login fallido {\"email\":\"caja@tienda.pe\",\"password\":\"s3cr3t!\"}\n"
    "[2026-12-01T10:00:02] WARNING: token=abc123 refresh_token: \"xyz\"\n"
    "[2026-12-01T10:00:03] ERROR: body: {\"customer\":\"Juan\",\"total\":12.5}\n"
    "[2026-12-01T10:00:04] INFO: Sincronización terminada\n");

class RecordingPlatform : public ErrorLogPlatform
{
public:
    QString clipboard;
    QString sharedPath;
    QString sharedText;
    QString sharedContent;

    void copyToClipboard(const QString &text) override { clipboard = text; }
    QCoro::Task<void> shareFile(QString path, QString, QString text) override
    {
        sharedPath = path;
        sharedText = text;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sharedContent = QString::fromUtf8(file.readAll());
        co_return;
    }
};

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// No secret of kOldLog is left, and the ordinary text is.
void checkClean(const QString &text)
{
    for (const char *secret : {"eyJhbGci", "c2lnbmF0dXJl", "s3cr3t", "abc123", "xyz", "Juan"})
        QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    QVERIFY(text.contains(QStringLiteral("Sincronización terminada")));
    QVERIFY(text.contains(QStringLiteral("caja@tienda.pe")));
    QVERIFY(text.contains(QStringLiteral("\"password\":\"[oculto]\"")));
}

} // namespace

class TestErrorLogService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
    }

    void cleanup()
    {
        AppPaths::resetRoot();
        m_dir.reset();
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bearer") << "Authorization: Bearer abc.def-ghi" << "Authorization: Bearer [oculto]";
        QTest::newRow("basic") << "Basic dXNlcjpwYXNz" << "Basic [oculto]";
        QTest::newRow("jwt alone") << "token inválido eyJa.eyJb.sig" << "token inválido [oculto]";
        QTest::newRow("json password") << "{\"user\":\"ana\",\"password\":\"p\\\"w\"}" << "{\"user\":\"ana\",\"password\":\"[oculto]\"}";
        QTest::newRow("json token") << "{\"token\": \"t1\", \"ok\": true}" << "{\"token\": \"[oculto]\", \"ok\": true}";
        QTest::newRow("query") << "?user=ana&password=p1&x=2" << "?user=ana&password=[oculto]&x=2";
        QTest::newRow("saved password") << "saved_password=hunter2" << "saved_password=[oculto]";
        QTest::newRow("access token") << "access_token: zz9" << "access_token: [oculto]";
        QTest::newRow("spanish") << "contraseña: clave1" << "contraseña: [oculto]";
        QTest::newRow("body") << "Petición fallida, body: {\"a\":1}" << "Petición fallida, body: [oculto]";
        QTest::newRow("plain message") << "Token inválido o expirado" << "Token inválido o expirado";
        QTest::newRow("sentence after token") << "Error al refrescar token: Error HTTP 401" << "Error al refrescar token: Error HTTP 401";
        QTest::newRow("token value after colon") << "token: 9f8e7d6c" << "token: [oculto]";
        QTest::newRow("body described") << "Error HTTP 500. Body: Map (12 bytes)" << "Error HTTP 500. Body: Map (12 bytes)";
        QTest::newRow("ordinary") << "Error al crear el documento. total=12.5" << "Error al crear el documento. total=12.5";
    }

    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LogRedaction::redact(text), expected);
    }

    // What the logger writes never holds the secret.
    void loggerWritesNoSecrets()
    {
        Logger logger;
        logger.setConsoleEnabled(false);
        logger.error(QStringLiteral("Login fallido {\"password\":\"s3cr3t!\"}"),
                     QStringLiteral("Authorization: Bearer eyJx.eyJy.zz"));
        const QString written = readFile(AppPaths::errorLogFile());
        QVERIFY(written.contains(QStringLiteral("Login fallido")));
        QVERIFY(!written.contains(QStringLiteral("s3cr3t")));
        QVERIFY(!written.contains(QStringLiteral("eyJx")));
    }

    void readAndCopyHideSecrets()
    {
        auto platform = std::make_shared<RecordingPlatform>();
        ErrorLogService service(platform);
        QVERIFY(!service.read().has_value());
        writeFile(ErrorLogService::logFilePath(), kOldLog);
        const auto text = service.read();
        QVERIFY(text.has_value());
        checkClean(*text);
        service.copy(kOldLog); // even raw text is cleaned on its way out
        checkClean(platform->clipboard);
        QCOMPARE(readFile(ErrorLogService::logFilePath()), kOldLog); // the file itself is left alone
    }

    // The platform's own layer puts the text on the application clipboard.
    void systemClipboard()
    {
        ErrorLogService service;
        service.copy(kOldLog);
        checkClean(QGuiApplication::clipboard()->text());
    }

    // A copy goes straight into the downloads folder, named by the clock.
    void saveCopy()
    {
        auto platform = std::make_shared<RecordingPlatform>();
        ErrorLogService service(platform);
        service.setClock([] { return qint64(1765000000123); });
        QCOMPARE(service.saveCopy().outcome, ErrorLogService::SaveResult::Outcome::FileMissing);

        writeFile(ErrorLogService::logFilePath(), kOldLog);
        const auto result = service.saveCopy();
        QCOMPARE(result.outcome, ErrorLogService::SaveResult::Outcome::Saved);
        QCOMPARE(result.path, QDir(AppPaths::downloadsDir()).filePath("app_errors_1765000000123.log"));
        QVERIFY(result.path.startsWith(m_dir->path())); // the application root's, never the real home
        checkClean(readFile(result.path));
        QCOMPARE(readFile(ErrorLogService::logFilePath()), kOldLog);
    }

    void share()
    {
        auto platform = std::make_shared<RecordingPlatform>();
        ErrorLogService service(platform);
        QCOMPARE(TestSupport::await(service.share(QStringLiteral("Logs"))), false);
        writeFile(ErrorLogService::logFilePath(), kOldLog);
        QCOMPARE(TestSupport::await(service.share(QStringLiteral("Logs de errores de Zorvane Point of Sale"))), true);
        QVERIFY(platform->sharedPath != ErrorLogService::logFilePath());
        QCOMPARE(platform->sharedText, QStringLiteral("Logs de errores de Zorvane Point of Sale"));
        checkClean(platform->sharedContent);
    }
};

QTEST_MAIN(TestErrorLogService)
#include "test_error_log_service.moc"
