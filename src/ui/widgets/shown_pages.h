#pragma once

#include "models/paginated_items.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// The pages a list shows, read again to put fresh rows in place of the ones
// on screen (see readShownPages).
template<class Row>
struct ShownPagesRead
{
    // The pages were read; false when one failed (logged) or the list went
    // meanwhile.
    bool read = false;
    // Their rows, page after page.
    QList<Row> rows;
    // The total count the last page gave.
    qint64 total = 0;
    // Pages past the first came back without rows (their rows went): the
    // list goes to a page that has some instead.
    bool emptied = false;
};

// Reads pages `first` to `last` of a list with `readPage`, while `guard`
// lives. A page that fails ends the reading: `logFailure` is called in the
// handler (the error is the one being handled) unless `guard` went. The
// caller checks, after the await, that the list still shows those pages.
// Start it as a statement of its own and await the task after (GCC 12 may
// destroy the lambdas given to it twice when the call stands inside the
// co_await expression).
template<class Row>
QCoro::Task<ShownPagesRead<Row>> readShownPages(QObject *guard, int first, int last,
                                                std::function<QCoro::Task<PaginatedItems<Row>>(int page)> readPage,
                                                std::function<void()> logFailure)
{
    QPointer<QObject> alive(guard);
    ShownPagesRead<Row> shown;
    try {
        for (int page = first; page <= last; ++page) {
            const PaginatedItems<Row> got = co_await readPage(page);
            if (!alive)
                co_return ShownPagesRead<Row>{};
            shown.rows += got.data;
            shown.total = got.totalCount;
        }
    } catch (...) {
        if (alive)
            logFailure();
        co_return ShownPagesRead<Row>{};
    }
    shown.read = true;
    shown.emptied = shown.rows.isEmpty() && first > 1;
    co_return shown;
}

// A list's reload of what changed elsewhere is not made while the list
// loads (a load that read before the change would put stale rows over the
// fresh ones, and one that reads after it serves only its own page): the
// reload is owed instead, and returns at once, so that it holds no other
// reload nor the announcement awaiting it. Once the list stops loading (one
// of its `notifiers` is emitted and `busy` is false on a later turn of the
// event loop) the owed reload runs, once however many were asked meanwhile.
// A member of the list: attach it in the list's constructor.
class OwedReload
{
public:
    template<class List, class... Notifiers>
    void attach(List *list, std::function<bool()> busy, std::function<void()> reload, Notifiers... notifiers)
    {
        m_list = list;
        m_busy = std::move(busy);
        m_reload = std::move(reload);
        (QObject::connect(list, notifiers, list, [this] { settleLater(); }), ...);
    }

    // True when the list is loading: the reload is then owed.
    bool owedWhileBusy()
    {
        if (!m_busy || !m_busy())
            return false;
        m_owed = true;
        return true;
    }

    bool owed() const { return m_owed; }

private:
    void settleLater()
    {
        if (!m_owed || m_checkQueued || !m_list)
            return;
        m_checkQueued = true;
        QMetaObject::invokeMethod(
            m_list,
            [this] {
                m_checkQueued = false;
                if (!m_owed || m_busy())
                    return;
                m_owed = false;
                m_reload();
            },
            Qt::QueuedConnection);
    }

    QObject *m_list = nullptr;
    std::function<bool()> m_busy;
    std::function<void()> m_reload;
    bool m_owed = false;
    bool m_checkQueued = false;
};
