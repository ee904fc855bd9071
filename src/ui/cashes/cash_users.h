#pragma once

#include "ui/widgets/management_list_controller.h"
#include "models/user.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CashesController;
class UserRepository;

// The users a cash session may belong to: every active user of the tenant,
// all pages of them, with the signed-in user always among them (the form's
// user picker must offer whoever opens a session). The repository's stream
// tells when the users changed (a sync); the list is then read again
// whole. Owned by the CashesController and reached from QML as its `staff`.
class CashUsers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de CashesController")

    // Every active user of the tenant ({"id", "remoteId", "name", "type"}),
    // and the names the form's user picker offers (sorted, no duplicates;
    // "Admin" alone when none).
    Q_PROPERTY(QVariantList users READ usersModel NOTIFY usersChanged)
    Q_PROPERTY(QStringList userNames READ userNames NOTIFY usersChanged)

public:
    CashUsers(std::shared_ptr<UserRepository> repository, CashesController *owner);

    QList<User> users() const { return m_users; }
    QVariantList usersModel() const;
    QStringList userNames() const { return m_userNames; }

    // Listens to the users' stream and reads them.
    void start();
    void stop();

signals:
    void usersChanged();

private:
    QCoro::Task<void> readAllUsers();
    void updateAvailableUsers(const QList<User> &users);

    CashesController *m_owner;
    std::shared_ptr<UserRepository> m_userRepository;
    PageSubscription<User> m_usersSubscription;
    int m_usersGeneration = 0;
    QList<User> m_users;
    QStringList m_userNames;
};
