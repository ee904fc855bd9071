// One running copy: the first listens on loopback, a later one hands over
// with "SHOW", and only the exact word (white space trimmed) shows the window.

#include "shell/single_instance.h"

#include "await_task.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class StartupSingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void aLaterCopyHandsOverWithShow()
    {
        SingleInstance running(0);
        QVERIFY(running.listen());
        QVERIFY(running.port() != 0);
        QSignalSpy shown(&running, &SingleInstance::showRequested);

        SingleInstance later(running.port());
        QVERIFY(!later.listen());
        QVERIFY(TestSupport::await(SingleInstance::sendShow(running.port())));
        QTRY_COMPARE(shown.count(), 1);
    }

    void onlyTheTrimmedWordShows_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("shows");
        QTest::newRow("plain") << QByteArray("SHOW") << 1;
        QTest::newRow("with CR LF") << QByteArray("SHOW\r\n") << 1;
        QTest::newRow("padded") << QByteArray("  SHOW \n") << 1;
        QTest::newRow("lower case") << QByteArray("show") << 0;
        QTest::newRow("other word") << QByteArray("SHOWN") << 0;
    }

    void onlyTheTrimmedWordShows()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, shows);
        SingleInstance running(0);
        QVERIFY(running.listen());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        QSignalSpy ignored(&running, &SingleInstance::messageIgnored);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, running.port());
        QVERIFY(client.waitForConnected(10000));
        client.write(message);
        QVERIFY(client.waitForBytesWritten(10000));
        QTRY_COMPARE(shown.count() + ignored.count(), 1);
        QCOMPARE(shown.count(), shows);
    }

    void handOverToNobodyGivesUpQuietly()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QVERIFY(!TestSupport::await(SingleInstance::sendShow(port)));
    }

    void thePortComesFromTheEnvironment()
    {
        qputenv(SingleInstance::portEnvironmentVariable, "50123");
        QCOMPARE(SingleInstance::configuredPort(), quint16(50123));
        qputenv(SingleInstance::portEnvironmentVariable, "not a port");
        QCOMPARE(SingleInstance::configuredPort(), SingleInstance::defaultPort);
        qunsetenv(SingleInstance::portEnvironmentVariable);
        QCOMPARE(SingleInstance::configuredPort(), quint16(45678));
    }
};

QTEST_GUILESS_MAIN(StartupSingleInstanceTest)
#include "test_startup_single_instance.moc"
