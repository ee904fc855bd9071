/*
 * Turns scroll reports into loadMore() calls while the mixin is open, and counts pages for the
 * host. Each beginNextPage() that gives a page must be followed by pageLoaded(), pageFailed() or
 * reset(), or no further page is given.
 */
#include "load_more_mixin.h"

LoadMoreMixin::~LoadMoreMixin() = default;

void LoadMoreMixin::loadMoreOnInit()
{
    m_closed = false;
    m_listening = true;
}

void LoadMoreMixin::loadMoreOnClose()
{
    m_closed = true;
    m_listening = false;
}

void LoadMoreMixin::onScrolled(qreal offset, qreal maxExtent)
{
    if (m_closed || !m_listening)
        return;
    if (offset == maxExtent)
        loadMore();
}

std::optional<int> LoadMorePager::beginNextPage()
{
    if (m_loading || !hasMore())
        return std::nullopt;
    m_loading = true;
    return m_page + 1;
}

void LoadMorePager::pageLoaded(int page, qint64 totalCount)
{
    m_loading = false;
    m_page = page;
    m_total = totalCount;
}

void LoadMorePager::pageFailed()
{
    m_loading = false;
}

void LoadMorePager::reset()
{
    m_page = 0;
    m_total.reset();
    m_loading = false;
}

int LoadMorePager::lastPage() const
{
    if (!m_total)
        return -1;
    if (m_pageSize <= 0)
        return 1;
    // Rounds up: 21 records at 10 a page give (21 + 9) / 10 = 3, and no records give 0.
    return int((*m_total + m_pageSize - 1) / m_pageSize);
}

bool LoadMorePager::hasMore() const
{
    return !m_total || m_page < lastPage();
}
