#pragma once

#include "models/paginated_items.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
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

// Awaited: resumes the awaiting coroutine once, on a later turn of the
// event loop, after the next emission of one of the signals `notifiers` of
// `sender` or after `sender` is destroyed.
class NextEmission
{
public:
    template<class Sender, class... Notifiers>
    explicit NextEmission(Sender *sender, Notifiers... notifiers)
        : m_connect([sender, notifiers...](std::function<void()> fire) {
              QList<QMetaObject::Connection> connections;
              (connections.append(QObject::connect(sender, notifiers, sender, fire)), ...);
              connections.append(QObject::connect(sender, &QObject::destroyed, fire));
              return connections;
          })
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto state = std::make_shared<State>();
        state->connections = m_connect([state, waiter] {
            if (state->fired)
                return;
            state->fired = true;
            for (const QMetaObject::Connection &connection : std::as_const(state->connections))
                QObject::disconnect(connection);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); },
                                      Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}

private:
    struct State {
        bool fired = false;
        QList<QMetaObject::Connection> connections;
    };
    std::function<QList<QMetaObject::Connection>(std::function<void()>)> m_connect;
};

// A list's reload of what changed elsewhere waits while the list loads (a
// load that read before the change would put stale rows over the fresh
// ones, and one that reads after it serves only its own page): `busy` is
// checked again at each emission of one of the signals `notifiers` of
// `list` (those that tell its loading flags changed). Gives false when
// `list` went.
template<class List, class... Notifiers>
QCoro::Task<bool> waitWhileLoading(List *list, std::function<bool()> busy, Notifiers... notifiers)
{
    QPointer<QObject> alive(list);
    while (alive && busy())
        co_await NextEmission(list, notifiers...);
    co_return bool(alive);
}
