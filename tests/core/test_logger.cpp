/*
 * Tests the text the logger appends to its error file, and that logging neither loses earlier
 * entries nor fails its caller. init() fixes the clock and points the AppPaths root at a temporary
 * folder, so whole entries can be compared as exact text; cleanup() restores both. Most checks
 * write through a Logger and read the file back, while the last test covers turning exceptions
 * into text without a file.
 */
#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Gives an empty string when the file cannot be opened, so a log that was never written fails the
// comparison in the test.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run, which is why init() has to delete the log: entries from an
    // earlier test would break the exact comparisons.
    QTemporaryDir m_root;

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        AppPaths::setRoot(m_root.path());
        QFile::remove(AppPaths::errorLogFile());
        // The last argument is in microseconds: 123000 appears as .123 in the timestamp.
        DateTime::setClock([] { return *DateTime::local(2024, 5, 1, 10, 20, 30, 123000); });
    }

    void cleanup()
    {
        DateTime::resetClock();
        AppPaths::resetRoot();
    }

    void entryCarriesTimestampLevelMessageErrorAndStack()
    {
        Logger logger;
        logger.setConsoleEnabled(false);
        // The arguments are message, error and stack. The two stack lines are split and indented
        // separately, so the entry stays readable and its header is the only line starting at the
        // margin.
        logger.error(QStringLiteral("[DocumentRepository] Error al guardar documento"),
                     QStringLiteral("database is locked"),
                     QStringLiteral("#0 save()\n#1 pay()"));

        QCOMPARE(readAll(AppPaths::errorLogFile()),
                 QStringLiteral("[2024-05-01T10:20:30.123] ERROR: [DocumentRepository] Error al guardar documento\n"
                                "  Error:\n"
                                "    database is locked\n"
                                "  Stack trace:\n"
                                "    #0 save()\n"
                                "    #1 pay()\n"));
    }

    void levels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        // The level travels as an int and is cast back in levels(), where it picks the function to
        // call; the name is the word expected in the header.
        QTest::newRow("fatal") << int(Logger::Level::Fatal) << "FATAL";
        QTest::newRow("error") << int(Logger::Level::Error) << "ERROR";
        QTest::newRow("warning") << int(Logger::Level::Warning) << "WARNING";
        QTest::newRow("info") << int(Logger::Level::Info) << "INFO";
    }

    void levels()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        Logger logger;
        logger.setConsoleEnabled(false);
        // Through the named function as callers use it, not only log().
        switch (Logger::Level(level)) {
        case Logger::Level::Fatal:
            logger.fatal(QStringLiteral("Error fatal en inicialización"));
            break;
        case Logger::Level::Error:
            logger.error(QStringLiteral("Error fatal en inicialización"));
            break;
        case Logger::Level::Warning:
            logger.warning(QStringLiteral("Error fatal en inicialización"));
            break;
        case Logger::Level::Info:
            logger.info(QStringLiteral("Error fatal en inicialización"));
            break;
        }
        // Without error and stack the entry is the header line alone.
        QCOMPARE(readAll(AppPaths::errorLogFile()),
                 "[2024-05-01T10:20:30.123] " + name + ": Error fatal en inicialización\n");
    }

    void appendsAcrossLoggersAndKeepsUtf8()
    {
        QFile seed(AppPaths::errorLogFile());
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("earlier run\n");
        // Closing flushes the seed text, so it is on disk before the loggers append to the file.
        seed.close();

        Logger first;
        first.setConsoleEnabled(false);
        first.info(QStringLiteral("✅ Conexión en segundo plano a la impresora exitosa."));
        // The first logger is still alive here. Both write to the same path, so neither may
        // truncate it or hold it locked.
        Logger second;
        second.setConsoleEnabled(false);
        second.warning(QStringLiteral("⚠️ Año"));

        QFile file(AppPaths::errorLogFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Raw bytes are compared, so a wrong encoding cannot be hidden by decoding it the same
        // way.
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("earlier run\n"));
        QVERIFY(bytes.contains(QStringLiteral("INFO: ✅ Conexión en segundo plano a la impresora exitosa.\n").toUtf8()));
        QVERIFY(bytes.endsWith(QStringLiteral("WARNING: ⚠️ Año\n").toUtf8()));
    }

    void sharedLoggerFollowsTheRootAndCreatesTheFolder()
    {
        QTemporaryDir other;
        // The folder "nested" does not exist yet, so the logger has to create it and "documents"
        // before it can write.
        AppPaths::setRoot(other.path() + "/nested");
        Logger::shared()->setConsoleEnabled(false);
        Logger::shared()->error(QStringLiteral("Platform Error"));
        // The shared logger outlives this test. Its console output is switched back on before the
        // checks, because a failed check returns at once and would skip it.
        Logger::shared()->setConsoleEnabled(true);
        QCOMPARE(Logger::shared()->filePath(), other.path() + "/nested/documents/app_errors.log");
        QVERIFY(readAll(Logger::shared()->filePath()).contains("ERROR: Platform Error"));
        // The shared logger must not keep using the path of the root that init() set.
        QVERIFY(!QFile::exists(m_root.path() + "/documents/app_errors.log"));
    }

    void unwritableFileNeverFailsTheCaller()
    {
        // The log path is a folder: opening it fails, the call still returns.
        Logger logger(m_root.path());
        logger.setConsoleEnabled(false);
        logger.fatal(QStringLiteral("nothing to write to"), QStringLiteral("e"), QStringLiteral("s"));
        // Reaching this line is the main check; it also confirms that the folder was not replaced
        // by a file.
        QVERIFY(QFileInfo(m_root.path()).isDir());
    }

    void describesExceptions()
    {
        QCOMPARE(Logger::describe(std::make_exception_ptr(std::runtime_error("conexión rechazada"))),
                 QStringLiteral("conexión rechazada"));
        // A thrown value that is not a std::exception has no what(), so a fixed text stands in. A
        // null pointer means no exception and gives an empty string.
        QCOMPARE(Logger::describe(std::make_exception_ptr(42)), QStringLiteral("Error desconocido"));
        QCOMPARE(Logger::describe(nullptr), QString());
        try {
            throw std::logic_error("roto");
        } catch (...) {
            // Must be called inside a catch block, as the current exception exists just while it
            // is being handled.
            QCOMPARE(Logger::describeCurrentException(), QStringLiteral("roto"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "test_logger.moc"
