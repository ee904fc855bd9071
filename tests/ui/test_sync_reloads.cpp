// The reloads a synchronisation asks for reach the screens as announcements
// of the data it brought, so that every list reads the pages it shows again
// in place (the lists' own tests show each one keeping its place on an
// announcement), paced with the other announcements of their kind.
#include "ui/app/sync_reloads.h"

#include "core/container.h"
#include "core/data_changes.h"
#include "remote/sync_service.h"

#include <QTest>

#include <functional>
#include <map>

Q_DECLARE_METATYPE(DataChanges::Kind)

class TestSyncReloads : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Container::reset(); }

    void eachRequestAnnouncesItsKind_data()
    {
        using Kind = DataChanges::Kind;
        using Emit = std::function<void(SyncService *)>;
        QTest::addColumn<Emit>("request");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("categories") << Emit([](SyncService *s) { emit s->categoriesRefreshRequested(QString()); })
                                    << Kind::categories;
        QTest::newRow("customers") << Emit([](SyncService *s) { emit s->customersRefreshRequested(); })
                                   << Kind::customers;
        QTest::newRow("items") << Emit([](SyncService *s) { emit s->itemsRefreshRequested(); }) << Kind::items;
        QTest::newRow("sales") << Emit([](SyncService *s) { emit s->documentsRefreshRequested(); })
                               << Kind::documents;
        QTest::newRow("cash sessions") << Emit([](SyncService *s) { emit s->cashesRefreshRequested(); })
                                       << Kind::cashSessions;
        QTest::newRow("quotations") << Emit([](SyncService *s) { emit s->quotationsRefreshRequested(); })
                                    << Kind::quotations;
    }
    void eachRequestAnnouncesItsKind()
    {
        using Emit = std::function<void(SyncService *)>;
        QFETCH(Emit, request);
        QFETCH(DataChanges::Kind, kind);
        auto sync = Container::put(std::make_shared<SyncService>(SyncService::Repositories{}, nullptr));
        SyncReloads reloads;
        reloads.attach();
        QObject screens;
        std::map<int, int> runs;
        using Kind = DataChanges::Kind;
        for (Kind each : {Kind::documents, Kind::cashSessions, Kind::items, Kind::categories, Kind::customers,
                          Kind::quotations})
            DataChanges::instance().onChanged(each, &screens, [&runs, each]() -> QCoro::Task<void> {
                ++runs[int(each)];
                co_return;
            });

        request(sync.get());
        // The sale screen's own request, asked with the items', adds nothing.
        if (kind == Kind::items)
            emit sync->posItemsRefreshRequested();
        QTRY_COMPARE(runs[int(kind)], 1);
        QCOMPARE(runs.size(), std::size_t(1));
    }
};

QTEST_MAIN(TestSyncReloads)
#include "test_sync_reloads.moc"
