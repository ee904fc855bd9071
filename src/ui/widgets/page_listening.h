#pragma once

#include "remote/base_repository.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// Hands every page of `stream` (its rows and the total count) to `onPage`
// while `guard` lives; error events are skipped. Gives the cancel of the
// subscription.
template<class Row>
std::function<void()> listenPages(std::shared_ptr<PageStream<Row>> stream, QObject *guard,
                                  std::function<void(const QList<Row> &, qint64)> onPage)
{
    QPointer<QObject> alive(guard);
    const int id = stream->listen([alive, onPage](const PageEvent<Row> &event) {
        if (alive && event.page)
            onPage(event.page->data, event.page->totalCount);
    });
    return [stream, id] { stream->cancel(id); };
}

// Runs the cancel of a subscription made with listenPages, if any, and
// forgets it.
inline void stopListening(std::function<void()> &cancel)
{
    if (cancel)
        cancel();
    cancel = nullptr;
}
