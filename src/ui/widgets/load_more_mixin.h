#pragma once

#include <QtGlobal>

#include <optional>

// The load-more behaviour of a list screen's controller (the host): its
// list view reports the scroll position, and when the list is scrolled to
// its very end the host's loadMore() is asked for. From onClose() on nothing
// is asked for any more. The host mixes it in, calls onInit()/onClose() from
// its own life-cycle steps and forwards the view's reports to onScrolled().
class LoadMoreMixin
{
public:
    virtual ~LoadMoreMixin();

    // Starts listening (again); a closed mixin opens.
    void loadMoreOnInit();
    // Stops listening; harmless when called twice.
    void loadMoreOnClose();
    bool isClosed() const { return m_closed; }

    // The list's offset and its maximum extent: loadMore() exactly at the end.
    void onScrolled(qreal offset, qreal maxExtent);

protected:
    // May be called while a page is loading: the host ignores such calls
    // (LoadMorePager does that bookkeeping).
    virtual void loadMore() = 0;

private:
    bool m_closed = false;
    bool m_listening = false;
};

// The page bookkeeping of a host's loadMore(): one page at a time, none
// after the last one.
class LoadMorePager
{
public:
    explicit LoadMorePager(int pageSize = 10) : m_pageSize(pageSize) {}

    // The page to load next, marked as loading; none while a page is loading
    // or when the last page has been loaded.
    std::optional<int> beginNextPage();
    // The page asked for arrived; `totalCount` is the number of records over
    // all pages.
    void pageLoaded(int page, qint64 totalCount);
    // The page asked for failed: it may be asked for again.
    void pageFailed();
    // Back to before page 1 (a new search).
    void reset();

    bool isLoadingMore() const { return m_loading; }
    int currentPage() const { return m_page; }
    int lastPage() const;
    bool hasMore() const;
    int pageSize() const { return m_pageSize; }

private:
    int m_pageSize;
    int m_page = 0;
    std::optional<qint64> m_total;
    bool m_loading = false;
};
