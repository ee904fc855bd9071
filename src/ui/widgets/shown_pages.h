#pragma once

#include "models/paginated_items.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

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
