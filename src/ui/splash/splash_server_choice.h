#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class Logger;
class ServerSelectionController;

// The server picker of client mode on the start-up screen: the shared
// server selection dialog, preset with the current server. A choice is
// taken only when it is a shop-server address (ServerAddress::normalize),
// and is stored as the last known server.
class SplashServerChoice : public QObject
{
    Q_OBJECT

public:
    SplashServerChoice(std::shared_ptr<Logger> logger, QObject *parent);
    ~SplashServerChoice() override;

    // Opens the picker preset with `address`; nothing while one is open.
    void open(const QString &address);
    // Takes `address`: false, changing nothing, when it is not a shop
    // server's; else the picker closes, the server is stored and chosen()
    // is emitted.
    bool select(const QString &address);
    // The open picker's state; null while it is closed.
    ServerSelectionController *dialog() const { return m_dialog.get(); }

signals:
    void openChanged();
    void chosen(const QString &server);
    // "Cancelar", or a choice that was refused.
    void cancelled();

private:
    void close();
    QCoro::Task<void> awaitChoice(std::shared_ptr<ServerSelectionController> dialog);

    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<ServerSelectionController> m_dialog;
};
