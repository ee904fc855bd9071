#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class Logger;
class ServiceDiscoveryService;

// Points the HTTP providers at the server of the stored operating mode,
// registers the local storage the mode needs, reconnects the saved receipt
// printer in the background and finds the shop server again on request.
// Registered once at start-up; screens look it up in the container.
//
// A client device (mode 1) talks only to the shop server it knows: the
// address is the verified last known server. A server found by a network
// scan is used only when the caller allows a search, and then only after the
// user saw its address and agreed.
class AppInitializerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentBaseUrl READ currentBaseUrl NOTIFY currentBaseUrlChanged)
    Q_PROPERTY(bool baseUrlReady READ baseUrlReady NOTIFY baseUrlReadyChanged)

public:
    // What a client device may do when its last known server does not answer.
    enum class ServerSearch {
        // Report that no address was found.
        VerifyOnly,
        // One quick discovery (the last known server, then one scan); a
        // different server it finds is applied only when the user confirms.
        AskBeforeSwitching,
    };

    struct Timings {
        // The quick discovery's limit; past it the search counts as empty
        // (the discovery itself goes on and may still remember a server).
        std::chrono::milliseconds quickSearchLimit{10000};
    };

    // The discovery service and the logger are looked up in the container.
    explicit AppInitializerService(QObject *parent = nullptr);
    ~AppInitializerService() override;

    void setTimings(const Timings &timings) { m_timings = timings; }

    QString currentBaseUrl() const { return m_currentBaseUrl; }
    bool baseUrlReady() const { return m_baseUrlReady; }

    // updateApiBaseUrl, then the saved printer's reconnection (not awaited).
    QCoro::Task<void> initApp();
    // The base address of the stored mode applied to every provider; false
    // when none could be found (the ready flag is then cleared). A client
    // device only verifies its last known server.
    QCoro::Task<bool> updateApiBaseUrl();
    QCoro::Task<bool> updateApiBaseUrl(ServerSearch search);
    // The sync service, and for modes 0 and 2 the database and local data
    // sources, and for mode 2 the local server, when not registered yet.
    void injectLocalStorages(int mode);
    // The last known shop server, verified (searching when it does not
    // answer) and applied.
    QCoro::Task<bool> reconnectToServer();

    static constexpr const char *savedPrinterDefaultName = "Impresora Guardada";

signals:
    void currentBaseUrlChanged();
    void baseUrlReadyChanged();
    // The background reconnection of the saved printer has ended.
    void savedPrinterReconnectFinished(const QString &name, bool connected);

private:
    void setBaseUrl(const QString &address);
    void clearReady();
    QString onlineModeBaseUrl();
    QCoro::Task<QString> clientModeBaseUrl(ServerSearch search);
    void updateAllProviders(const QString &address, int mode);
    void connectToSavedPrinter();

    std::shared_ptr<ServiceDiscoveryService> m_discovery;
    std::shared_ptr<Logger> m_logger;
    Timings m_timings;
    QString m_currentBaseUrl;
    bool m_baseUrlReady = false;
};
