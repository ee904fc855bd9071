// Launch at login: the XDG autostart entry written, read and removed under a
// temporary XDG_CONFIG_HOME, the Run-key layer over a stand-in file, and
// WindowService driving a layer.

#include "await_task.h"
#include "shell/launch_at_login_double.h"
#include "shell/launch_at_login_windows.h"
#include "shell/launch_at_login_xdg.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestLaunchAtLoginXdg : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QMap<QString, QString> readEntry(const QString &path)
    {
        QMap<QString, QString> keys;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return keys;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (lines.value(0) != QLatin1String("[Desktop Entry]"))
            return keys;
        for (const QString &line : lines) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0)
                keys.insert(line.left(equals), line.mid(equals + 1));
        }
        return keys;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }

    void cleanup()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("autostart/zorvane-pos.desktop")));
    }

    void enableWritesAValidEntryAndDisableRemovesIt()
    {
        XdgLaunchAtLogin layer;
        layer.setup(QStringLiteral("Zorvane POS"), QStringLiteral("/opt/zorvane pos/bin/pos"));
        const QString path = m_dir.filePath(QStringLiteral("autostart/zorvane-pos.desktop"));
        QCOMPARE(layer.entryPath(), path);
        QVERIFY(!layer.isEnabled());

        QVERIFY(layer.enable());
        QVERIFY(layer.isEnabled());
        const auto keys = readEntry(path);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Zorvane POS"));
        QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("\"/opt/zorvane pos/bin/pos\""));

        // Enabling twice keeps one valid entry.
        QVERIFY(layer.enable());
        QCOMPARE(readEntry(path).value(QStringLiteral("Exec")), QStringLiteral("\"/opt/zorvane pos/bin/pos\""));

        QVERIFY(layer.disable());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!layer.isEnabled());
        // Disabling what is not there succeeds.
        QVERIFY(layer.disable());
    }

    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/pos/pos" << "\"/opt/pos/pos\"";
        QTest::newRow("space") << "/home/ana maría/pos" << "\"/home/ana maría/pos\"";
        // Inside quotes '"', '`', '$' and '\' take a backslash, which the
        // string escape then doubles.
        QTest::newRow("quote and dollar") << "/opt/a\"b$c`d" << "\"/opt/a\\\\\"b\\\\$c\\\\`d\"";
        QTest::newRow("backslash") << "/opt/back\\slash" << "\"/opt/back\\\\\\\\slash\"";
        QTest::newRow("percent") << "/opt/100%/pos" << "\"/opt/100%%/pos\"";
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        XdgLaunchAtLogin layer;
        layer.setup(QStringLiteral("Zorvane POS"), path);
        QVERIFY(layer.enable());
        QCOMPARE(readEntry(layer.entryPath()).value(QStringLiteral("Exec")), exec);
    }

    void hiddenOrDisabledEntryIsNotEnabled()
    {
        XdgLaunchAtLogin layer;
        layer.setup(QStringLiteral("Zorvane POS"), QStringLiteral("/opt/pos"));
        QVERIFY(layer.enable());
        QFile file(layer.entryPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QVERIFY(!layer.isEnabled());
    }

    void relativeXdgConfigHomeFallsBackToHome()
    {
        qputenv("XDG_CONFIG_HOME", "relative/config");
        qputenv("HOME", m_dir.path().toUtf8());
        XdgLaunchAtLogin layer;
        layer.setup(QStringLiteral("Zorvane POS"), QStringLiteral("/opt/pos"));
        QCOMPARE(layer.entryPath(), m_dir.filePath(QStringLiteral(".config/autostart/zorvane-pos.desktop")));
    }

    void runKeyLayerKeepsTheQuotedPath()
    {
        const QString file = m_dir.filePath(QStringLiteral("run.ini"));
        WindowsLaunchAtLogin layer(file);
        layer.setup(QStringLiteral("Zorvane POS"), QStringLiteral("/opt/zorvane/pos.exe"));
        QVERIFY(!layer.isEnabled());
        QVERIFY(layer.enable());
        QVERIFY(layer.isEnabled());
        QSettings stored(file, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Zorvane POS")).toString(), layer.runValue());
        QVERIFY(layer.runValue().startsWith(u'"') && layer.runValue().endsWith(u'"'));
        QVERIFY(layer.disable());
        QVERIFY(!layer.isEnabled());
    }

    void windowServiceDrivesItsLayer()
    {
        auto layer = std::make_shared<LaunchAtLoginDouble>();
        WindowService service(layer);
        service.onInit();
        QCOMPARE(layer->executablePath, QCoreApplication::applicationFilePath());
        QVERIFY(!layer->appName.isEmpty());
        QVERIFY(!TestSupport::await(service.isLaunchAtStartupEnabled()));
        QCOMPARE(TestSupport::outcome(service.enableLaunchAtStartup()), QStringLiteral("ok"));
        QVERIFY(TestSupport::await(service.isLaunchAtStartupEnabled()));
        QCOMPARE(TestSupport::outcome(service.disableLaunchAtStartup()), QStringLiteral("ok"));
        QVERIFY(!TestSupport::await(service.isLaunchAtStartupEnabled()));
        // A refused write is logged, not thrown at the settings screen.
        layer->failWrites = true;
        QCOMPARE(TestSupport::outcome(service.enableLaunchAtStartup()), QStringLiteral("ok"));
        QVERIFY(!TestSupport::await(service.isLaunchAtStartupEnabled()));
    }
};

QTEST_MAIN(TestLaunchAtLoginXdg)
#include "test_launch_at_login_xdg.moc"
