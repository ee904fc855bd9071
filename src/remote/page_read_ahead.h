#pragma once

#include <QtGlobal>

#include <QCoroTask>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>

// The pages of a pull, asked for a few ahead of the one being stored: while
// a batch goes to the database the next pages are already on their way, so
// the server's time and the transfer are not added to the store's.
//
// Pages are taken in order (1, 2, 3...). Requests ahead are started only up
// to a last page the caller names (known once the first page gives the
// total), never more than `depth` at once. Before the owner goes away (a
// failure, a page that ends the pull early) `settle()` waits for what is
// still in flight and drops it.
template<typename Reply>
class PageReadAhead
{
public:
    using Fetch = std::function<QCoro::Task<Reply>(qint64 page)>;

    PageReadAhead(Fetch fetch, int depth) : m_fetch(std::move(fetch)), m_depth(std::max(0, depth)) {}
    PageReadAhead(const PageReadAhead &) = delete;
    PageReadAhead &operator=(const PageReadAhead &) = delete;

    // The reply for the next page: the one already asked for, else asked now.
    QCoro::Task<Reply> next()
    {
        ++m_taken;
        if (m_inFlight.empty())
            co_return co_await m_fetch(m_taken);
        QCoro::Task<Reply> flight = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        co_return co_await std::move(flight);
    }

    // Asks for the pages after the last one taken, up to `lastPage`, keeping
    // at most `depth` requests ahead.
    void aheadUpTo(qint64 lastPage)
    {
        while (qint64(m_inFlight.size()) < m_depth && m_taken + qint64(m_inFlight.size()) < lastPage)
            m_inFlight.push_back(m_fetch(m_taken + qint64(m_inFlight.size()) + 1));
    }

    // Waits for every request still in flight; their replies and failures
    // are dropped.
    QCoro::Task<void> settle()
    {
        while (!m_inFlight.empty()) {
            QCoro::Task<Reply> flight = std::move(m_inFlight.front());
            m_inFlight.pop_front();
            try {
                co_await std::move(flight);
            } catch (...) {
            }
        }
    }

    qint64 inFlight() const { return qint64(m_inFlight.size()); }

private:
    Fetch m_fetch;
    int m_depth;
    qint64 m_taken = 0;
    std::deque<QCoro::Task<Reply>> m_inFlight;
};
