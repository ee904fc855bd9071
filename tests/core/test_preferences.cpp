/*
 * Checks the key-value store of preferences kept in an INI file below the application's root
 * folder. Each test gets an empty temporary root from init(), writes through one Preferences
 * object and often reads through a second one on the same file, which stands for a restart. The
 * tests cover kinds, missing keys, conversions, removal, outside changes and write failures. One
 * of them also checks that clearing the preferences leaves InstallationSettings alone.
 */
#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "core/preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestPreferences : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test; destroying it deletes the folder and the files written there.
    std::unique_ptr<QTemporaryDir> m_root;

    // A second store on the same file: what the next start of the
    // application would read.
    static std::unique_ptr<Preferences> reopened()
    {
        // The path is worked out at the call, so it follows whichever root is set at that moment.
        return std::make_unique<Preferences>(AppPaths::preferencesFile());
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // The root is set before a test builds any store, so that a default-built Preferences
        // lands in the temporary folder.
        AppPaths::setRoot(m_root->path());
    }

    void cleanup()
    {
        // The root is let go first, so that AppPaths does not point at a folder that is already
        // deleted.
        AppPaths::resetRoot();
        m_root.reset();
    }

    void valuesSurviveARestartWithTheirKinds()
    {
        {
            // The inner block ends this store's life before the file is looked at, so what is read
            // below has been through the file.
            Preferences prefs;
            QVERIFY(prefs.setInt("selectedMode", 2));
            // This is 2^53 + 1, the first whole number a double cannot hold: a detour through
            // double would give back 9007199254740992.
            QVERIFY(prefs.setInt("big", 9007199254740993LL));
            QVERIFY(prefs.setBool("isServerRunning", true));
            QVERIFY(prefs.setBool("remember_me", false));
            QVERIFY(prefs.setDouble("ratio", 0.1));
            QVERIFY(prefs.setDouble("whole", 12.0));
            QVERIFY(prefs.setString("subdomain", "demo"));
            // Signs that have a meaning in INI files, a line break, quotes and non-ASCII letters
            // in one text; it must come back unchanged.
            QVERIFY(prefs.setString("tricky", "@Variant(x), a=b; c\n\"quoted\" ñ ✅"));
            QVERIFY(prefs.setString("empty", ""));
            QVERIFY(prefs.setString("pos_carts", "[{\"id\":1,\"items\":[]}]"));
            // No entry, one entry, and entries with a comma or nothing in them are the lists that
            // a joined text could confuse with one another.
            QVERIFY(prefs.setStringList("none", {}));
            QVERIFY(prefs.setStringList("one", {"solo"}));
            QVERIFY(prefs.setStringList("many", {"a, b", "c", ""}));
        }
        QVERIFY(QFile::exists(m_root->path() + "/data/preferences.ini"));

        const auto prefs = reopened();
        QCOMPARE(prefs->getInt("selectedMode"), std::optional<qint64>(2));
        QCOMPARE(prefs->getInt("big"), std::optional<qint64>(9007199254740993LL));
        QCOMPARE(prefs->getBool("isServerRunning"), std::optional<bool>(true));
        QCOMPARE(prefs->getBool("remember_me"), std::optional<bool>(false));
        QCOMPARE(prefs->getDouble("ratio"), std::optional<double>(0.1));
        QCOMPARE(prefs->getDouble("whole"), std::optional<double>(12.0));
        QCOMPARE(prefs->getString("subdomain"), std::optional<QString>("demo"));
        QCOMPARE(prefs->getString("tricky"), std::optional<QString>("@Variant(x), a=b; c\n\"quoted\" ñ ✅"));
        QCOMPARE(prefs->getString("empty"), std::optional<QString>(""));
        QCOMPARE(prefs->getString("pos_carts"), std::optional<QString>("[{\"id\":1,\"items\":[]}]"));
        // A stored empty list is a value, not a missing key.
        QCOMPARE(prefs->getStringList("none"), std::optional<QStringList>(QStringList()));
        QCOMPARE(prefs->getStringList("one"), std::optional<QStringList>(QStringList{"solo"}));
        QCOMPARE(prefs->getStringList("many"), std::optional<QStringList>(QStringList{"a, b", "c", ""}));
    }

    void missingIsNotTheDefault()
    {
        Preferences prefs;
        QVERIFY(!prefs.contains("selectedMode"));
        QCOMPARE(prefs.getInt("selectedMode"), std::nullopt);
        // The fallback is returned for this call; the getters above and below still find no stored
        // value.
        QCOMPARE(prefs.getIntOr("selectedMode", -1), -1);
        QCOMPARE(prefs.getString("subdomain"), std::nullopt);
        QCOMPARE(prefs.getStringOr("last_known_server", ""), QString());
        QCOMPARE(prefs.getBoolOr("isServerRunning", false), false);
        QCOMPARE(prefs.getStringListOr("x", {"d"}), QStringList{"d"});

        // An empty text is stored, and differs from a missing key.
        QVERIFY(prefs.setString("subdomain", ""));
        QVERIFY(prefs.contains("subdomain"));
        QCOMPARE(prefs.getString("subdomain"), std::optional<QString>(""));
    }

    void readsAcrossKindsTolerantly()
    {
        Preferences prefs;
        prefs.setInt("n", 15);
        prefs.setString("text", "abc");
        // The spaces around the number do not stop it from being read as 42 below.
        prefs.setString("numeric", " 42 ");
        prefs.setBool("flag", true);
        const auto again = reopened();
        // The same expectations run on the store that wrote the values and on one that read them
        // from the file, so a conversion cannot change after a restart.
        for (const Preferences *p : {static_cast<const Preferences *>(&prefs), static_cast<const Preferences *>(again.get())}) {
            QCOMPARE(p->getString("n"), std::optional<QString>("15"));
            QCOMPARE(p->getDouble("n"), std::optional<double>(15.0));
            QCOMPARE(p->getInt("numeric"), std::optional<qint64>(42));
            // Present but not convertible: no value, the default applies.
            QCOMPARE(p->getInt("text"), std::nullopt);
            QCOMPARE(p->getIntOr("text", 7), 7);
            QCOMPARE(p->getBool("text"), std::nullopt);
            // A stored true is not read as the number 1.
            QCOMPARE(p->getInt("flag"), std::nullopt);
            QCOMPARE(p->getStringList("text"), std::nullopt);
        }
    }

    void removeAndClear()
    {
        Preferences prefs;
        prefs.setString("token", "secret");
        prefs.setInt("selectedMode", 0);
        prefs.setString("establishmentName", "Principal");
        QVERIFY(prefs.remove("token"));
        // The first store is still alive here, so remove() must have reached the file by the time
        // it returned.
        QVERIFY(!reopened()->contains("token"));
        QVERIFY(reopened()->contains("selectedMode"));
        // Removing a key that was not there counts as success.
        QVERIFY(prefs.remove("never-set"));

        QVERIFY(prefs.clear());
        QVERIFY(prefs.keys().isEmpty());
        QVERIFY(reopened()->keys().isEmpty());
    }

    void clearingThePreferencesKeepsTheInstallationSettings()
    {
        // Both stores work below the same root, which is what makes the check worthwhile: clear()
        // on one must not reach the values of the other.
        InstallationSettings settings;
        QVERIFY(settings.setBackofficeHost("backoffice.example"));
        QVERIFY(settings.setSyncMark("items", *DateTime::utcFields(2024, 5, 1, 12)));

        Preferences prefs;
        prefs.setString("subdomain", "demo");
        QVERIFY(prefs.clear());

        QVERIFY(!reopened()->contains("subdomain"));
        // A settings object built after the clear, so the answers do not come from the members of
        // the first one.
        InstallationSettings after;
        QCOMPARE(after.backofficeHost(), QStringLiteral("backoffice.example"));
        QCOMPARE(after.syncMark("items"), DateTime::utcFields(2024, 5, 1, 12));
    }

    void reloadSeesAnotherWriter()
    {
        // Built before the other writer, so it has already looked for the key and found nothing.
        Preferences reader;
        QCOMPARE(reader.getString("last_known_server"), std::nullopt);
        // The temporary store is gone at the end of this statement, before reload() runs.
        reopened()->setString("last_known_server", "http://127.0.0.1:8080");
        QVERIFY(reader.reload());
        QCOMPARE(reader.getString("last_known_server"), std::optional<QString>("http://127.0.0.1:8080"));
    }

    void sharedInstanceFollowsTheRoot()
    {
        const auto first = Preferences::instance();
        QCOMPARE(Preferences::instance(), first);
        first->setString("subdomain", "uno");

        QTemporaryDir other;
        AppPaths::setRoot(other.path());
        // A changed root makes instance() hand out a different store, tied to the new folder's
        // file, and the key written under the first root is not in it.
        const auto second = Preferences::instance();
        QVERIFY(second != first);
        QCOMPARE(second->filePath(), other.path() + "/data/preferences.ini");
        QVERIFY(!second->contains("subdomain"));
    }

    void unwritableFileIsReportedNotThrown()
    {
        // A folder where the file should be: writing fails.
        QDir().mkpath(m_root->path() + "/blocked.ini");
        // An explicit path is used in place of the one from AppPaths; a folder of that name cannot
        // be opened as a file, and setString() answers false.
        Preferences prefs(m_root->path() + "/blocked.ini");
        QVERIFY(!prefs.setString("subdomain", "demo"));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
