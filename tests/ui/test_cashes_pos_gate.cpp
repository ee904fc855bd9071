// The cash form and the sale screen's open-cash gate over the sample shop:
// opening a session runs the sale screen's check again, which lifts the
// gate; a refused second session whose owner the check then finds open is
// reported as the existing session loaded (result 2).

#include "ui/cashes/cashes_controller.h"
#include "ui/pos/pos_controller.h"

#include "core/container.h"

#include "await_task.h"
#include "pos_fixture.h"

#include <QTest>

using TestSupport::await;

class TestCashesPosGate : public QObject
{
    Q_OBJECT

    static std::shared_ptr<CashesController> startedCashes()
    {
        auto cashes = ensureCashesController();
        cashes->setTimings({0, 0, 0});
        [&] { QTRY_VERIFY(!cashes->isLoading()); }();
        [&] { QTRY_VERIFY(!cashes->staff()->users().isEmpty()); }();
        QTest::qWait(20);
        return cashes;
    }

private slots:
    void openingLiftsTheGate()
    {
        PosFixture::Options options;
        options.openCash = false;
        PosFixture fixture(options);
        auto pos = fixture.makeController();
        QVERIFY(!pos->cashGate()->hasOpenCash());
        auto cashes = startedCashes();
        cashes->form()->prepareForm();
        QVERIFY(!cashes->form()->user()->text().isEmpty());
        QCOMPARE(await(cashes->form()->validateAndSave()), 1);
        // Awaited inside the save: the gate is already lifted.
        QVERIFY(pos->cashGate()->hasOpenCash());
    }

    void refusedSecondSessionLoadsTheOpenOne()
    {
        PosFixture fixture;
        auto pos = fixture.makeController();
        QVERIFY(pos->cashGate()->hasOpenCash());
        auto cashes = startedCashes();
        cashes->form()->prepareForm();
        QCOMPARE(await(cashes->form()->validateAndSave()), 2);
        const QStringList warnings = fixture.messages().texts(SnackbarType::warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QStringLiteral("⚠️ ")));
        QVERIFY(warnings.first().endsWith(QStringLiteral("\nSe ha cargado la caja abierta existente.")));
    }
};

QTEST_MAIN(TestCashesPosGate)
#include "test_cashes_pos_gate.moc"
