#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

class ConnectivitySource;

// The start-up wiring: runs once, before any screen exists.
//
//  - After an update of the application (the stored "last_installed_version"
//    differs from the running one) the local database is deleted, unless a
//    row still waits to be sent to the back office: then the file is kept and
//    a warning logged, so no sale is lost. The running version is stored.
//  - Every HTTP provider is registered for the life of the process with the
//    API address of the stored tenant, every repository lazily (built at its
//    first look-up, with the local table when one is registered by then).
//  - Modes 0 and 2 register the database and every local data source
//    before any repository can be built; mode 2 also the shop server. Mode 1
//    and a device with no mode register no local storage and never open or
//    create the database file.
class DependencyInjection
{
public:
    // Where the shop server of mode 2 listens. The product: port 8080 of
    // every IPv4 address; tests and trials: 127.0.0.1 and any free port.
    struct LocalServerSettings {
        quint16 port = 8080;
        QHostAddress listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    };
    static void setLocalServerSettings(const LocalServerSettings &settings);
    static LocalServerSettings localServerSettings();

    // Where the online flag takes the connection kinds from. The product:
    // the platform (none set); tests: a scripted source, so that the
    // application they wire is online on any machine, one with only a
    // loopback interface too. Read when the flag is first looked up.
    using ConnectivitySourceFactory = std::function<std::unique_ptr<ConnectivitySource>()>;
    static void setConnectivitySource(ConnectivitySourceFactory factory);

    static QCoro::Task<void> init();

    // The version check alone (part of init): true when the database file
    // was deleted.
    static bool checkInstalledVersion();

    // The database and every local data source, each only when missing.
    // True when the database set was registered by this call.
    static bool registerLocalStorage();
    // The shop server of mode 2 (with every resource's routes), when missing.
    static void registerLocalServer();
};
