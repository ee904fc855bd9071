#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class SyncService;

// The reloads a synchronisation asks for, delivered to the screens as the
// announcements of the data it changed (DataChanges): every list shown
// reads its pages again in place (page, scroll, search and highlighted row
// kept), paced with the other announcements of its kind; a screen not
// opened is not built for it. The categories, customers, items (the
// management list and the sale screen's catalogue), sales, cash sessions
// and quotations; with the cash sessions the sale screen checks the open
// session again (quietly: no veil over the sale screen). The refresh
// button, a pull-down and a new search are what go back to page 1.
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
