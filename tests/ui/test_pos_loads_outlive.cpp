// A load the sale screen waits for, still in flight when whatever waited for
// it goes: a client device's shop server holds the page (a server on
// 127.0.0.1 that answers only when told), and the page that comes at last
// touches nothing of the waiter that went. Under a sanitizer build a touch
// is a report; in a plain build it crashes the test.

#include "ui/pos/pos_support.h"

#include "pos_fixture.h"
#include "silent_server.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "remote/item_api_provider.h"
#include "remote/item_repository.h"

#include <QTest>

#include <coroutine>
#include <exception>
#include <memory>

namespace {

// A coroutine whose object owns its frame, as a lazy task or a generator
// does: destroying the object destroys the frame, wherever it waits.
class FrameOwningTask
{
public:
    struct promise_type {
        FrameOwningTask get_return_object()
        {
            return FrameOwningTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };

    explicit FrameOwningTask(std::coroutine_handle<promise_type> frame) : m_frame(frame) {}
    FrameOwningTask(FrameOwningTask &&other) noexcept : m_frame(std::exchange(other.m_frame, nullptr)) {}
    FrameOwningTask &operator=(FrameOwningTask &&) = delete;
    ~FrameOwningTask() { reset(); }

    void reset()
    {
        if (m_frame)
            std::exchange(m_frame, nullptr).destroy();
    }

private:
    std::coroutine_handle<promise_type> m_frame;
};

// What the waiter saw when it was resumed.
struct LoadsOutliveResume {
    bool resumed = false;
    bool ownerAlive = false;
};

// The sale screen's wait for a page of its products, in a frame the caller owns.
FrameOwningTask waitForProductsPage(QObject *owner, LoadsOutliveResume *seen)
{
    const bool alive = co_await PosSupport::awaitLogged(owner, PosSupport::itemRepository()->refreshForPos(1, 10),
                                                        QStringLiteral("Error al refrescar items: "));
    seen->resumed = true;
    seen->ownerAlive = alive;
}

} // namespace

class TestPosLoadsOutlive : public QObject
{
    Q_OBJECT

private slots:
    void aLoadThatOutlivesItsWaiterTouchesNothingOfIt_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("the waiting coroutine") << "frame";
        QTest::newRow("the owner of the wait") << "owner";
        QTest::newRow("nothing") << "none";
    }

    void aLoadThatOutlivesItsWaiterTouchesNothingOfIt()
    {
        QFETCH(QString, gone);
        PosFixture fixture;
        // A client device: the products come from a shop server that holds
        // its answer until it is let go.
        auto server = std::make_unique<SilentServer>();
        Container::remove<ItemRepository>(QString(), true);
        Container::putPermanent<ItemRepository>(
            std::make_shared<ItemRepository>(std::make_shared<ItemApiProvider>(server->apiUrl()), nullptr));
        const int waitsBefore = OwnedLoad::pendingCount();
        // The sale screen's list of products, where the page lands.
        const auto page = PosSupport::itemRepository()->getItemsStream(ItemRepository::PosContext);

        auto owner = std::make_unique<QObject>();
        auto seen = std::make_unique<LoadsOutliveResume>();
        std::optional<FrameOwningTask> waiting(waitForProductsPage(owner.get(), seen.get()));
        QTRY_VERIFY(server->heldCount() > 0); // the page is asked for
        QVERIFY(!seen->resumed);

        if (gone == QStringLiteral("frame")) {
            waiting.reset();
            seen.reset(); // whatever the frame would write to is gone too
        } else if (gone == QStringLiteral("owner")) {
            owner.reset();
        }

        // The server lets the page go (the connection drops): the load ends.
        server.reset();
        QTRY_VERIFY(page->latest().has_value());
        if (gone == QStringLiteral("frame")) {
            QCOMPARE(OwnedLoad::pendingCount(), waitsBefore);
            return;
        }
        QTRY_VERIFY(seen->resumed);
        QCOMPARE(seen->ownerAlive, gone != QStringLiteral("owner"));
        waiting.reset();
        QCOMPARE(OwnedLoad::pendingCount(), waitsBefore);
    }
};

QTEST_MAIN(TestPosLoadsOutlive)
#include "test_pos_loads_outlive.moc"
