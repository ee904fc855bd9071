/*
 * Checks which root folder AppPaths settles on and which folders and files it derives from it. The
 * root given to setRoot wins over the environment variable, and with neither the platform's own
 * folders are used. Both overrides belong to the whole process, so each test sets what it needs
 * and cleanup takes both away again. The tests work in temporary folders.
 */
#include "core/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot after every test function, a failed one included, so an override
    // cannot leak into the next test.
    void cleanup()
    {
        AppPaths::resetRoot();
        qunsetenv(AppPaths::rootEnvironmentVariable);
    }

    void everyPathLivesUnderTheRootOverride()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        AppPaths::setRoot(root.path());

        // The expected root goes through absolutePath as well, so both sides of the comparisons
        // are written the same way.
        const QString base = QDir(root.path()).absolutePath();
        const struct {
            QString path;
            QString expected;
        } cases[] = {
            {AppPaths::documentsDir(), base + "/documents"},
            {AppPaths::temporaryDir(), base + "/tmp"},
            {AppPaths::downloadsDir(), base + "/downloads"},
            {AppPaths::dataDir(), base + "/data"},
            {AppPaths::errorLogFile(), base + "/documents/app_errors.log"},
            {AppPaths::databaseFile(), base + "/documents/master.db"},
            {AppPaths::preferencesFile(), base + "/data/preferences.ini"},
            {AppPaths::installationSettingsFile(), base + "/data/installation_settings.json"},
            {AppPaths::signingKeyFile(), base + "/data/server_signing_key"},
        };
        for (const auto &c : cases)
            QCOMPARE(c.path, c.expected);

        // The folders exist once asked for, so files can be written at once.
        for (const QString &dir : {AppPaths::documentsDir(), AppPaths::temporaryDir(), AppPaths::downloadsDir(),
                                   AppPaths::dataDir()})
            QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
    }

    void setterWinsOverTheEnvironmentAndResetFallsBack()
    {
        QTemporaryDir fromEnv;
        QTemporaryDir fromSetter;
        qputenv(AppPaths::rootEnvironmentVariable, fromEnv.path().toUtf8());
        QCOMPARE(AppPaths::root(), QDir(fromEnv.path()).absolutePath());
        QVERIFY(AppPaths::databaseFile().startsWith(fromEnv.path()));

        AppPaths::setRoot(fromSetter.path());
        QVERIFY(AppPaths::databaseFile().startsWith(fromSetter.path()));

        AppPaths::resetRoot();
        QVERIFY(AppPaths::databaseFile().startsWith(fromEnv.path()));
    }

    void relativeRootIsMadeAbsolute()
    {
        QTemporaryDir root;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(root.path());
        AppPaths::setRoot(QStringLiteral("sandbox"));
        const QString documents = AppPaths::documentsDir();
        // The working folder is put back before the comparison, because a failing QCOMPARE returns
        // at once and later tests would run inside a deleted folder.
        QDir::setCurrent(previous);
        QCOMPARE(documents, QDir(root.path()).absoluteFilePath("sandbox/documents"));
    }

    void withoutOverrideTheApplicationFolderOfThePlatformIsUsed()
    {
        // Point the platform's folders at a temporary home so that nothing
        // real is created.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/share").toUtf8());
        // On Linux a user-dirs.dirs file under this folder can move the Documents folder; a folder
        // without one leaves the default name under HOME.
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());

        // An empty root means that no override is active, which relies on cleanup having run after
        // the earlier tests.
        QCOMPARE(AppPaths::root(), QString());
        const QString documents = AppPaths::documentsDir();
        const QString data = AppPaths::dataDir();

        qputenv("HOME", oldHome);
        // A null value means the variable was not set before, so it is removed again rather than
        // set to an empty text.
        oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);

        QCOMPARE(documents, home.path() + "/Documents/ZorvanePos");
        QCOMPARE(data, home.path() + "/share/ZorvanePos");
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
