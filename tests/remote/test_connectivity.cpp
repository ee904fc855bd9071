// The online flag: driven by a scripted connectivity source (the platform
// layer), with the 2 s settling signal that announcements use.

#include "remote/connectivity_service.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Answers the first check after a delay with `initial`; `change` reports
// later changes as the platform would.
class ScriptedSource : public ConnectivitySource
{
public:
    QStringList initial;
    std::chrono::milliseconds answerDelay{0};
    int checks = 0;

    QCoro::Task<QStringList> checkConnectivity() override
    {
        ++checks;
        const QStringList kinds = initial;
        if (answerDelay > 0ms)
            co_await QCoro::sleepFor(answerDelay);
        co_return kinds;
    }
    void change(const QStringList &kinds) { emit connectivityChanged(kinds); }
};

struct Fixture {
    ScriptedSource *source;
    std::unique_ptr<ConnectivityService> service;
};

Fixture makeService(QStringList initial, std::chrono::milliseconds answerDelay = 0ms,
                    std::chrono::milliseconds debounce = ConnectivityService::defaultDebounce)
{
    auto source = std::make_unique<ScriptedSource>();
    source->initial = std::move(initial);
    source->answerDelay = answerDelay;
    ScriptedSource *raw = source.get();
    return {raw, std::make_unique<ConnectivityService>(std::move(source), debounce)};
}

} // namespace

class TestConnectivity : public QObject
{
    Q_OBJECT

private slots:
    void onlineWhenAnyKindIsNotNone_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("online");
        QTest::newRow("none only") << QStringList{QStringLiteral("none")} << false;
        QTest::newRow("nothing reported") << QStringList{} << false;
        QTest::newRow("none and wifi") << QStringList{QStringLiteral("none"), QStringLiteral("wifi")} << true;
        QTest::newRow("ethernet") << QStringList{QStringLiteral("ethernet")} << true;
        QTest::newRow("vpn") << QStringList{QStringLiteral("vpn")} << true;
    }
    void onlineWhenAnyKindIsNotNone()
    {
        QFETCH(QStringList, kinds);
        QFETCH(bool, online);
        QCOMPARE(ConnectivityService::isOnline(kinds), online);

        // The same rule for the first answer and for later changes.
        auto [source, service] = makeService(kinds);
        service->onInit();
        QTRY_COMPARE(source->checks, 1);
        QTRY_COMPARE(service->isConnected(), online);
        source->change({QStringLiteral("none")});
        QCOMPARE(service->isConnected(), false);
        source->change(kinds);
        QCOMPARE(service->isConnected(), online);
    }

    void flagIsFalseUntilTheFirstAnswerEvenWhenConnected()
    {
        auto [source, service] = makeService({QStringLiteral("wifi")}, 150ms);
        QVERIFY(!service->isConnected());
        QSignalSpy changed(service.get(), &ConnectivityService::isConnectedChanged);
        service->onInit();
        QVERIFY(!service->isConnected());
        QTRY_VERIFY(service->isConnected());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);

        // Starting again asks nothing more.
        service->onInit();
        QCOMPARE(source->checks, 1);
    }

    void aChangeBeforeTheFirstAnswerIsNotOverwrittenByIt()
    {
        auto [source, service] = makeService({QStringLiteral("none")}, 150ms);
        service->onInit();
        source->change({QStringLiteral("ethernet")});
        QVERIFY(service->isConnected());
        QTest::qWait(300); // the late, older answer arrives meanwhile
        QCOMPARE(source->checks, 1);
        QVERIFY(service->isConnected());
    }

    void changesAreFollowedAtOnceAndSettleAfterTheQuietInterval()
    {
        auto [source, service] = makeService({QStringLiteral("wifi")}, 0ms, 300ms);
        QSignalSpy changed(service.get(), &ConnectivityService::isConnectedChanged);
        QSignalSpy settled(service.get(), &ConnectivityService::isConnectedSettled);
        service->onInit();
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(settled.at(0).at(0).toBool(), true);

        // Off and back on within the interval: the flag follows each change
        // at once, and only the value that stayed is delivered, once.
        source->change({QStringLiteral("none")});
        QCOMPARE(service->isConnected(), false);
        source->change({QStringLiteral("wifi")});
        QCOMPARE(service->isConnected(), true);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(settled.size(), 1);
        QTRY_COMPARE(settled.size(), 2);
        QCOMPARE(settled.at(1).at(0).toBool(), true);

        // A report that changes nothing restarts nothing.
        source->change({QStringLiteral("wifi"), QStringLiteral("none")});
        QTest::qWait(450);
        QCOMPARE(settled.size(), 2);

        // Going offline and staying there is delivered.
        source->change({QStringLiteral("none")});
        QTRY_COMPARE(settled.size(), 3);
        QCOMPARE(settled.at(2).at(0).toBool(), false);
    }

    void theDefaultQuietIntervalIsTwoSeconds()
    {
        QCOMPARE(ConnectivityService::defaultDebounce, 2000ms);
    }

    // What the platform source reports from its backend's answer and the
    // links it sees: a backend that still says "reachable" once the last
    // link has lost its carrier (as the usual desktop backend does) is not
    // believed.
    void platformKindsFollowTheLinks_data()
    {
        using R = QNetworkInformation::Reachability;
        using M = QNetworkInformation::TransportMedium;
        QTest::addColumn<R>("reachability");
        QTest::addColumn<M>("medium");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("kinds");
        const QStringList none{QStringLiteral("none")};
        const QStringList ethernet{QStringLiteral("ethernet")};
        QTest::newRow("reachable, a link up") << R::Online << M::WiFi << ethernet << QStringList{"wifi"};
        QTest::newRow("reachable, medium unknown") << R::Online << M::Unknown << ethernet << QStringList{"other"};
        QTest::newRow("reachable, the last link gone") << R::Online << M::Ethernet << none << none;
        QTest::newRow("local network only, the last link gone") << R::Local << M::Unknown << none << none;
        QTest::newRow("disconnected, a link up") << R::Disconnected << M::Unknown << ethernet << none;
        QTest::newRow("backend cannot tell") << R::Unknown << M::Unknown << ethernet << ethernet;
    }
    void platformKindsFollowTheLinks()
    {
        QFETCH(QNetworkInformation::Reachability, reachability);
        QFETCH(QNetworkInformation::TransportMedium, medium);
        QFETCH(QStringList, links);
        QFETCH(QStringList, kinds);
        QCOMPARE(NetworkInformationSource::kindsOf(reachability, medium, links), kinds);
        QCOMPARE(ConnectivityService::isOnline(kinds), !NetworkInformationSource::isNone(links)
                                                           && reachability != QNetworkInformation::Reachability::Disconnected);
    }

    // The platform source answers on this machine, with a backend or by
    // looking at the interfaces.
    void platformSourceAnswersWithKnownKinds()
    {
        NetworkInformationSource source;
        const QStringList kinds = QCoro::waitFor(source.checkConnectivity());
        QVERIFY(!kinds.isEmpty());
        const QStringList known{QStringLiteral("none"), QStringLiteral("wifi"), QStringLiteral("ethernet"),
                                QStringLiteral("mobile"), QStringLiteral("bluetooth"), QStringLiteral("vpn"),
                                QStringLiteral("other")};
        for (const QString &kind : kinds)
            QVERIFY2(known.contains(kind), qPrintable(kind));
        for (const QString &kind : NetworkInformationSource::interfaceKinds())
            QVERIFY2(known.contains(kind), qPrintable(kind));
    }
};

QTEST_GUILESS_MAIN(TestConnectivity)
#include "test_connectivity.moc"
