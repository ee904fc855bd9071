// Load-more of the list screens: the end of the list asks for the next page
// once, never while a page is loading, never after the last page, and never
// after the host closed.

#include "ui/widgets/load_more_mixin.h"

#include <QTest>

namespace {

// A list host as the management screens build it: loadMore() asks the pager
// for the next page and records what it would load.
class ListHost : public LoadMoreMixin
{
public:
    LoadMorePager pager{10};
    QList<int> requested;

    void finish(qint64 total) { pager.pageLoaded(requested.last(), total); }

protected:
    void loadMore() override
    {
        if (auto page = pager.beginNextPage())
            requested << *page;
    }
};

} // namespace

class TestFrameLoadMore : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheVeryEndAsks()
    {
        ListHost host;
        host.loadMoreOnInit();
        host.onScrolled(0, 900);
        host.onScrolled(899.5, 900);
        QVERIFY(host.requested.isEmpty());
        host.onScrolled(900, 900);
        QCOMPARE(host.requested, QList<int>{1});
    }

    void onePageAtATimeAndNoneAfterTheLast()
    {
        ListHost host;
        host.loadMoreOnInit();
        host.onScrolled(900, 900);
        host.onScrolled(900, 900); // page 1 still loading
        QCOMPARE(host.requested, QList<int>{1});
        host.finish(25); // three pages in all
        host.onScrolled(1800, 1800);
        host.finish(25);
        host.onScrolled(2700, 2700);
        host.finish(25);
        QCOMPARE(host.requested, (QList<int>{1, 2, 3}));
        QVERIFY(!host.pager.hasMore());
        host.onScrolled(2950, 2950);
        QCOMPARE(host.requested, (QList<int>{1, 2, 3}));
    }

    void aFailedPageMayBeAskedForAgain()
    {
        ListHost host;
        host.loadMoreOnInit();
        host.onScrolled(10, 10);
        host.pager.pageFailed();
        host.onScrolled(10, 10);
        QCOMPARE(host.requested, (QList<int>{1, 1}));
        host.finish(0);
        host.onScrolled(10, 10);
        QCOMPARE(host.requested, (QList<int>{1, 1}));
        host.pager.reset(); // a new search starts from page 1
        host.onScrolled(10, 10);
        QCOMPARE(host.requested, (QList<int>{1, 1, 1}));
    }

    void nothingAfterClose()
    {
        ListHost host;
        host.onScrolled(100, 100); // not started yet
        host.loadMoreOnInit();
        host.loadMoreOnClose();
        host.loadMoreOnClose(); // harmless twice
        host.onScrolled(100, 100);
        QVERIFY(host.requested.isEmpty());
        QVERIFY(host.isClosed());
    }
};

QTEST_GUILESS_MAIN(TestFrameLoadMore)
#include "test_frame_load_more.moc"
