/*
 * Tests how installation settings reach a JSON file and come back, what they fall back to when the
 * file is missing, partly wrong or unreadable, and how a discovery range text becomes a list of
 * hosts. The settings object finds its file through the AppPaths root, so init() points that root
 * at a new temporary folder before a test and cleanup() undoes it. Tests check stored state in two
 * ways: by decoding the raw file with fileContent(), or by building a second InstallationSettings
 * that reads it again. writeFile() goes the other way and plants text for the settings to read.
 */
#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"

#include "map_compare.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A file that cannot be opened gives an empty map, the same as a file holding {}. Json::decode
// throws on malformed text, so call this only when the file should hold valid JSON.
QVariantMap fileContent()
{
    QFile file(AppPaths::installationSettingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Json::decode(file.readAll()).toMap();
}

void writeFile(const QByteArray &bytes)
{
    // WriteOnly truncates, so a second call replaces the earlier content. The bytes reach the disk
    // when the QFile closes at the end of the function, before the caller reads them.
    QFile file(AppPaths::installationSettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test runs each private slot as a test, except init() and cleanup(), which it runs around
// every test and every data row, and the _data slot, which supplies rows.
class TestInstallationSettings : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that cleanup() can delete the folder and init() can make a new one; no
    // settings file survives from one test to the next.
    std::unique_ptr<QTemporaryDir> m_root;

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
    }

    void cleanup()
    {
        // The address and the root are process-wide, so a value left here would leak into the next
        // test. The root is reset before the folder goes, so that it does not name a deleted path.
        BackofficeAddress::reset();
        AppPaths::resetRoot();
        m_root.reset();
    }

    void defaultsWithoutAFile()
    {
        InstallationSettings settings;
        QCOMPARE(settings.backofficeUrlTemplate(), QStringLiteral("https://{subdomain}.{host}/"));
        QCOMPARE(settings.backofficeHost(), QString());
        QCOMPARE(settings.defaultSubdomain(), QString());
        QCOMPARE(settings.discoveryRange(), QString());
        // The stored port and the port in use are separate: an unset port stays nullopt here,
        // while effectiveDiscoveryPort() fills in 8080.
        QCOMPARE(settings.discoveryPort(), std::nullopt);
        QCOMPARE(settings.effectiveDiscoveryPort(), 8080);
        QCOMPARE(settings.taxValidationUrl(), QString());
        QCOMPARE(settings.syncMark("items"), std::nullopt);
        QVERIFY(settings.syncMarkTables().isEmpty());
        // Reading creates nothing.
        QVERIFY(!QFile::exists(AppPaths::installationSettingsFile()));
    }

    void writesTheFileAsAJsonObjectAndReadsItBack()
    {
        {
            // The inner block destroys this object before the file is checked, so the values below
            // must already be on disk by then.
            InstallationSettings settings;
            QVERIFY(settings.setBackofficeUrlTemplate("http://127.0.0.1:8123/"));
            QVERIFY(settings.setBackofficeHost("backoffice.example"));
            QVERIFY(settings.setDefaultSubdomain("demo"));
            QVERIFY(settings.setDiscoveryRange("127.0.0.1"));
            QVERIFY(settings.setDiscoveryPort(18080));
            QVERIFY(settings.setTaxValidationUrl("https://validador.example"));
            // A local instant is kept as the same instant in UTC (Lima is UTC-5).
            QVERIFY(settings.setSyncMark("items", *DateTime::local(2024, 5, 1, 7, 0, 0, 250)));
            QVERIFY(settings.setSyncMark("persons", *DateTime::utcFields(2024, 4, 30, 23, 59, 59)));
        }

        // Json::decode gives integers as qlonglong, hence the cast on the port. In the items mark,
        // 07:00 at UTC-5 becomes 12:00Z and the 250 are microseconds, written .000250; a mark
        // without microseconds gets three decimals, .000.
        const QVariantMap expected{
            {"backoffice_url_template", "http://127.0.0.1:8123/"},
            {"backoffice_host", "backoffice.example"},
            {"default_subdomain", "demo"},
            {"discovery_range", "127.0.0.1"},
            {"discovery_port", qlonglong(18080)},
            {"tax_validation_url", "https://validador.example"},
            {"sync_marks",
             QVariantMap{{"items", "2024-05-01T12:00:00.000250Z"}, {"persons", "2024-04-30T23:59:59.000Z"}}},
        };
        POS_COMPARE_MAPS(fileContent(), expected);

        InstallationSettings reread;
        QCOMPARE(reread.backofficeUrlTemplate(), QStringLiteral("http://127.0.0.1:8123/"));
        QCOMPARE(reread.backofficeHost(), QStringLiteral("backoffice.example"));
        QCOMPARE(reread.defaultSubdomain(), QStringLiteral("demo"));
        QCOMPARE(reread.discoveryRange(), QStringLiteral("127.0.0.1"));
        QCOMPARE(reread.discoveryPort(), std::optional<int>(18080));
        QCOMPARE(reread.taxValidationUrl(), QStringLiteral("https://validador.example"));
        const auto mark = reread.syncMark("items");
        QVERIFY(mark);
        QVERIFY(mark->isUtc());
        // Compares instants rather than fields: the mark comes back in UTC as 12:00, the expected
        // value is local 07:00.
        QVERIFY(mark->isAtSameMomentAs(*DateTime::local(2024, 5, 1, 7, 0, 0, 250)));
        QCOMPARE(reread.syncMarkTables(), (QStringList{"items", "persons"}));
    }

    void syncMarksClearPerTableAndAll()
    {
        InstallationSettings settings;
        settings.setBackofficeHost("backoffice.example");
        settings.setSyncMark("items", *DateTime::utcFields(2024, 1, 1));
        settings.setSyncMark("categories", *DateTime::utcFields(2024, 2, 1));

        QVERIFY(settings.clearSyncMark("items"));
        // A temporary object reads the file anew, so this proves the removal was saved and not
        // just made in the memory of `settings`.
        QCOMPARE(InstallationSettings().syncMark("items"), std::nullopt);
        QCOMPARE(InstallationSettings().syncMark("categories"), DateTime::utcFields(2024, 2, 1));
        // Clearing a table without a mark counts as success, so callers need not check first.
        QVERIFY(settings.clearSyncMark("never-marked"));

        // A later mark replaces the earlier one.
        settings.setSyncMark("categories", *DateTime::utcFields(2024, 3, 1));
        QCOMPARE(InstallationSettings().syncMark("categories"), DateTime::utcFields(2024, 3, 1));

        QVERIFY(settings.clearSyncMarks());
        InstallationSettings after;
        QVERIFY(after.syncMarkTables().isEmpty());
        // The rest of the settings stays.
        QCOMPARE(after.backofficeHost(), QStringLiteral("backoffice.example"));
    }

    void emptyValuesRestoreDefaultsAndBadPortsAreRefused()
    {
        InstallationSettings settings;
        settings.setBackofficeUrlTemplate("http://127.0.0.1:1/");
        QVERIFY(settings.setBackofficeUrlTemplate(""));
        QCOMPARE(settings.backofficeUrlTemplate(), QStringLiteral("https://{subdomain}.{host}/"));
        // An empty text removes the key instead of storing "", which lets the default template
        // show through again.
        QVERIFY(!fileContent().contains("backoffice_url_template"));

        QVERIFY(settings.setDiscoveryPort(9000));
        // Ports 0 and 70000 fall outside 1 to 65535. A refused call returns false and leaves the
        // earlier 9000 in place; nullopt is the way to unset the port.
        QVERIFY(!settings.setDiscoveryPort(0));
        QVERIFY(!settings.setDiscoveryPort(70000));
        QCOMPARE(settings.discoveryPort(), std::optional<int>(9000));
        QVERIFY(settings.setDiscoveryPort(std::nullopt));
        QCOMPARE(settings.effectiveDiscoveryPort(), 8080);
    }

    void unknownKeysAreKeptAndMalformedFilesGiveDefaults()
    {
        writeFile(R"({"future_setting":{"a":[1,2.5]},"backoffice_host":"kept.example"})");
        {
            InstallationSettings settings;
            QCOMPARE(settings.backofficeHost(), QStringLiteral("kept.example"));
            // Changing one setting rewrites the file, and the keys this class does not know must
            // go through that rewrite with their types kept: 1 stays an integer and 2.5 a double.
            settings.setDefaultSubdomain("demo");
        }
        const QVariantMap expected{
            {"future_setting", QVariantMap{{"a", QVariantList{qlonglong(1), 2.5}}}},
            {"backoffice_host", "kept.example"},
            {"default_subdomain", "demo"},
        };
        POS_COMPARE_MAPS(fileContent(), expected);

        // A value of the wrong kind reads as unset.
        writeFile(R"({"backoffice_host":12,"discovery_port":"8081","sync_marks":{"items":"not a date"}})");
        // The getters do not convert: the number 12 is not read as the text "12", nor the text
        // "8081" as a port. One bad value does not stop the others from being read.
        InstallationSettings wrongKinds;
        QCOMPARE(wrongKinds.backofficeHost(), QString());
        QCOMPARE(wrongKinds.discoveryPort(), std::nullopt);
        QCOMPARE(wrongKinds.syncMark("items"), std::nullopt);

        writeFile("{not json");
        InstallationSettings broken;
        // reload() reports the parse failure as false instead of throwing, and the object stays
        // usable with its defaults.
        QVERIFY(!broken.reload());
        QCOMPARE(broken.backofficeUrlTemplate(), QStringLiteral("https://{subdomain}.{host}/"));
        // The unreadable text is kept aside before a change rewrites the file.
        broken.setBackofficeHost("new.example");
        QFile copy(AppPaths::installationSettingsFile() + ".invalid");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("{not json"));
        // Nothing of the broken text is merged: the new file holds just the key that was set.
        POS_COMPARE_MAPS(fileContent(), (QVariantMap{{"backoffice_host", "new.example"}}));
        writeFile("[1,2]");
        // [1,2] is valid JSON, but the top level has to be an object, so it is refused as well.
        QVERIFY(!broken.reload());
    }

    void appliesTemplateAndHostToTheBackofficeAddress()
    {
        InstallationSettings settings;
        settings.applyToBackofficeAddress();
        // The default template contains {host}, so without a host there is no address to build.
        QVERIFY(!BackofficeAddress::isConfigured());

        settings.setBackofficeHost("backoffice.example");
        settings.applyToBackofficeAddress();
        QVERIFY(BackofficeAddress::isConfigured());
        QCOMPARE(BackofficeAddress::baseUrlFor("demo"), QStringLiteral("https://demo.backoffice.example/"));

        settings.setBackofficeUrlTemplate("http://127.0.0.1:8123/");
        settings.applyToBackofficeAddress();
        // This template has no placeholders, so it is used as it stands: neither "demo" nor the
        // stored host appears in the result.
        QCOMPARE(BackofficeAddress::baseUrlFor("demo"), QStringLiteral("http://127.0.0.1:8123/"));
    }

    void sharedInstanceFollowsTheRoot()
    {
        InstallationSettings::instance()->setDefaultSubdomain("uno");
        QTemporaryDir other;
        AppPaths::setRoot(other.path());
        // "uno" was saved under the first root. After the switch, instance() must read from the
        // new root, where no subdomain is set.
        QCOMPARE(InstallationSettings::instance()->defaultSubdomain(), QString());
        QCOMPARE(InstallationSettings::instance()->filePath(), other.path() + "/data/installation_settings.json");
    }

    void discoveryRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // count -1: refused.
        QTest::newRow("single") << "127.0.0.1" << 1 << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("blanks") << " 127.0.0.1 " << 1 << "127.0.0.1" << "127.0.0.1";
        // A lone number after the dash replaces the last octet, and both ends count: 5 to 9 is
        // five hosts.
        QTest::newRow("last octet") << "127.0.0.5-9" << 5 << "127.0.0.5" << "127.0.0.9";
        // The range carries over into the third octet: 0.254, 0.255, 1.0, 1.1. Unlike a prefix, it
        // keeps addresses ending in 0 and 255.
        QTest::newRow("across octets") << "10.0.0.254-10.0.1.1" << 4 << "10.0.0.254" << "10.0.1.1";
        // The address may be any in the block: 77 is masked to .0. Of the 256 addresses, the
        // network and broadcast ones are dropped, leaving 254.
        QTest::newRow("/24 hosts") << "192.168.1.77/24" << 254 << "192.168.1.1" << "192.168.1.254";
        QTest::newRow("/30") << "10.1.2.0/30" << 2 << "10.1.2.1" << "10.1.2.2";
        // A /32 is a single address with nothing to drop; subtracting two here would give a
        // negative count.
        QTest::newRow("/32") << "10.1.2.3/32" << 1 << "10.1.2.3" << "10.1.2.3";
        // 1024 addresses less two is 1022, still accepted. The /21 below would give 2046, and the
        // range after it 1025.
        QTest::newRow("/22 at the cap") << "10.0.0.0/22" << 1022 << "10.0.0.1" << "10.0.3.254";
        QTest::newRow("/21 too wide") << "10.0.0.0/21" << -1 << "" << "";
        QTest::newRow("range too wide") << "10.0.0.0-10.0.4.0" << -1 << "" << "";
        QTest::newRow("backwards") << "10.0.0.9-5" << -1 << "" << "";
        QTest::newRow("empty") << "" << -1 << "" << "";
        QTest::newRow("three parts") << "10.0.0" << -1 << "" << "";
        QTest::newRow("octet 256") << "10.0.0.256" << -1 << "" << "";
        QTest::newRow("prefix 33") << "10.0.0.1/33" << -1 << "" << "";
        QTest::newRow("letters") << "a.b.c.d" << -1 << "" << "";
        // QString::toInt accepts a leading plus sign, so number conversion alone would let this
        // through.
        QTest::newRow("signed octet") << "10.0.0.+1" << -1 << "" << "";
    }

    void discoveryRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto hosts = InstallationSettings::parseDiscoveryRange(text);
        // Refused rows end here, since the checks below need a list with a first and a last host.
        if (count < 0) {
            QVERIFY(!hosts);
            return;
        }
        QVERIFY(hosts);
        QCOMPARE(hosts->size(), count);
        QCOMPARE(hosts->first(), first);
        QCOMPARE(hosts->last(), last);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include must follow
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestInstallationSettings)
#include "test_installation_settings.moc"
