#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class SyncService;

// The reloads a synchronisation asks for, delivered to the screens: each
// reload signal of SyncService reaches the controller of its screen when
// that controller is registered in the container at the moment (a screen
// not opened is not built for it), and is not awaited:
//  - categories: a non-empty search text becomes the list's search text,
//    then the list reloads;
//  - customers (page 1), items (their page) and the sale screen's items;
//  - documents, the pages shown read again in place (a till's sale is
//    synchronised after each sale: the list keeps its page);
//  - cash sessions, and the sale screen checks the open session again
//    (quietly: no veil over the sale screen);
//  - quotations from the local data, without a loading indicator.
//
// AppShell holds one; attach() follows the SyncService registered now
// (the wiring registers it once the operating mode is known).
class SyncReloads : public QObject
{
    Q_OBJECT

public:
    explicit SyncReloads(QObject *parent = nullptr);
    ~SyncReloads() override;

    // Connects to the registered SyncService, once per instance of it;
    // nothing while none is registered.
    void attach();

private:
    void connectTo(SyncService *sync);

    QPointer<SyncService> m_sync;
    QList<QMetaObject::Connection> m_connections;
};
