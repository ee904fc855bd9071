#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LocalServerService;
class Logger;
class Preferences;
class SyncService;

// The settings screen's shop server (mode 2: start, stop, the QR that
// shares its address) and the synchronisation interval. Owned by the
// ConfigurationsController and reached from QML as its `server`.
class ServerSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ConfigurationsController")

    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY isServerRunningChanged)
    Q_PROPERTY(int currentSyncIntervalMinutes READ currentSyncIntervalMinutes NOTIFY syncIntervalChanged)
    // The address of the last "Compartir Conexión" and its QR as an image URL.
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY serverQrChanged)
    Q_PROPERTY(QString serverQrImage READ serverQrImage NOTIFY serverQrChanged)

public:
    explicit ServerSettings(QObject *parent = nullptr);

    // The server's and the synchronisation's own state, never a stored flag
    // that may be stale; `selectedMode` is the device's operating mode.
    void load(int selectedMode);

    bool isServerRunning() const;
    int currentSyncIntervalMinutes() const;
    QString serverAddress() const { return m_serverAddress; }
    QString serverQrImage() const { return m_serverQrImage; }

    Q_INVOKABLE void startServer();
    QCoro::Task<void> startServerAsync();
    Q_INVOKABLE void stopServer();
    QCoro::Task<void> stopServerAsync();
    Q_INVOKABLE void showServerQrCode();
    QCoro::Task<void> showServerQrCodeAsync();
    Q_INVOKABLE void updateSyncInterval(int minutes);
    // "Guardar" or Enter in the minutes field: true when the text was a
    // whole number above 0 (and the interval was updated).
    Q_INVOKABLE bool submitSyncInterval(const QString &text);

signals:
    void isServerRunningChanged();
    void syncIntervalChanged();
    void serverQrChanged();
    // The view opens the QR dialog.
    void serverQrRequested();

private:
    // A start or stop of the server ended: a `failure` is logged and shown
    // after `action` (gives true); else the stored flag becomes `running`,
    // is announced and `done` is shown (gives false).
    bool settleServerSwitch(const QString &failure, const QString &action, bool running, const QString &done);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<LocalServerService> m_localServer;
    std::shared_ptr<SyncService> m_syncService;
    int m_selectedMode = 0;
    QString m_serverAddress;
    QString m_serverQrImage;
};
