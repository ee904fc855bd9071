#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

class Logger;
class ServerSelectionController;
class ServiceDiscoveryService;
class SignInController;

// The shop server of the sign-in screen's client mode: the last known
// server (checked when the screen opens, else searched on the network), the
// server selection dialog, the server read from a QR code, and the question
// before another server found by a search is used.
class SignInServer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de SignInController")

    Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY isDiscoveringChanged)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)
    // The open server selection dialog's state; null while it is closed.
    Q_PROPERTY(QObject *serverSelection READ serverSelection NOTIFY serverSelectionChanged)

public:
    explicit SignInServer(SignInController &screen);

    bool isDiscovering() const { return m_isDiscovering; }
    QString serverUrl() const { return m_serverUrl; }
    QObject *serverSelection() const;
    ServerSelectionController *serverSelectionController() const { return m_serverSelection.get(); }

    QCoro::Task<void> loadLastKnownServer();
    QCoro::Task<void> autoDiscoverAndSetServer();
    // Opens the server selection dialog and returns at once.
    Q_INVOKABLE void showServerSelectionModal();
    // Opens the QR scanner and handles what it reads.
    QCoro::Task<void> scanAndSetServer();
    Q_INVOKABLE void startQrScan();

    // Whether the user accepts a server that a scan found in place of
    // `previous`; restores the remembered server when not.
    QCoro::Task<bool> acceptDiscovered(QString found, QString previous, QString previousStored);
    // Shows `address` (the field shows `fieldText`).
    void setServer(const QString &address, const QString &fieldText);
    // Stores the server; the discovery service (whose copy the start-up
    // wiring reads to point every client at the shop server) learns it too.
    void saveServer(const QString &address);
    void setDiscovering(bool on);
    std::shared_ptr<ServiceDiscoveryService> discovery() const;

signals:
    void isDiscoveringChanged();
    void serverUrlChanged();
    void serverSelectionChanged();

private:
    SignInController &m_screen;
    std::shared_ptr<Logger> m_logger;
    bool m_isDiscovering = false;
    QString m_serverUrl;
    std::shared_ptr<ServerSelectionController> m_serverSelection;
};
