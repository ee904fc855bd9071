#pragma once

#include "ui/widgets/first_answer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ServiceDiscoveryService;

// The state of the server selection dialog: the servers the network
// discovery found, the search in progress, and the address typed by hand.
// Its opener waits for decision(): the chosen server ("http://host:port")
// or nothing for "Cancelar". A typed address is accepted only in the form
// ServerAddress::normalize takes.
class ServerSelectionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo abre la pantalla que elige el servidor")

    Q_PROPERTY(QStringList servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString currentServer READ currentServer CONSTANT)
    Q_PROPERTY(QString manualText READ manualText WRITE setManualText NOTIFY manualTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    ServerSelectionController(std::shared_ptr<ServiceDiscoveryService> discovery, QString currentServer,
                              QObject *parent = nullptr);
    ~ServerSelectionController() override;

    static QString invalidAddressText();

    QStringList servers() const;
    bool isScanning() const;
    QString currentServer() const { return m_current; }
    QString manualText() const { return m_manualText; }
    void setManualText(const QString &text);
    QString errorText() const { return m_errorText; }

    // Starts a full discovery (not awaited) and shows the current server in
    // the field.
    void open();
    // Waits until the user chose a server or cancelled.
    QCoro::Task<std::optional<QString>> decision();

    // A full discovery again (joins one that runs).
    Q_INVOKABLE void refresh();
    // The address as the list shows it (without "http://").
    Q_INVOKABLE QString displayOf(const QString &address) const;
    Q_INVOKABLE bool isCurrent(const QString &address) const;
    // A row of the list.
    Q_INVOKABLE void choose(const QString &address);
    // "Conectar" or Enter in the field: the typed address; nothing when the
    // field is empty; an error under the field when it is not an address.
    Q_INVOKABLE void connectTyped();
    Q_INVOKABLE void cancel();

signals:
    void serversChanged();
    void isScanningChanged();
    void manualTextChanged();
    void errorTextChanged();
    void decided();

private:
    void setErrorText(const QString &text);
    void decide(std::optional<QString> choice);

    std::shared_ptr<ServiceDiscoveryService> m_discovery;
    QString m_current;
    QString m_manualText;
    QString m_errorText;
    FirstAnswer<std::optional<QString>> m_choice;
};
