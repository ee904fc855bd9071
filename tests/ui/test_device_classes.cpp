// Device classes by the window's shortest side, orientation, and the touch
// flag fixed by the first pointer press.

#include "ui/theme/device_tactil.h"
#include "ui/theme/responsive.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QTouchEvent>

// Checks two pieces of global UI knowledge: how a window size maps to a device class, an
// orientation and percentage lengths, and how the first press fixes the touch flag. The size tests
// each build their own Responsive, so they are independent. The touch test works on static state
// in DeviceTactil and has to reset it before each scenario.
class TestDeviceClasses : public QObject
{
    Q_OBJECT

private slots:
    void classifiesByShortestSide_data()
    {
        // Column names and types must match the QFETCH calls in the test below. The rows sit on
        // both sides of the limits: a shortest side of 499 is a phone, 500 to 899 a tablet, 900
        // and up a desktop.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<Responsive::DeviceType>("type");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("499 phone") << QSizeF(499, 1000) << Responsive::DeviceType::Phone << false;
        // The shortest side is the height here, 500, so the width of 1000 does not make it a
        // desktop.
        QTest::newRow("500 tablet") << QSizeF(1000, 500) << Responsive::DeviceType::Tablet << true;
        QTest::newRow("899 tablet") << QSizeF(899, 950) << Responsive::DeviceType::Tablet << false;
        QTest::newRow("900 desktop") << QSizeF(1600, 900) << Responsive::DeviceType::Desktop << true;
        QTest::newRow("1280x800 tablet") << QSizeF(1280, 800) << Responsive::DeviceType::Tablet << true;
        // Landscape needs a width strictly greater than the height; equal sides count as portrait.
        QTest::newRow("square desktop is portrait") << QSizeF(1000, 1000) << Responsive::DeviceType::Desktop << false;
        QTest::newRow("400x800 phone") << QSizeF(400, 800) << Responsive::DeviceType::Phone << false;
        QTest::newRow("1920x1080 desktop") << QSizeF(1920, 1080) << Responsive::DeviceType::Desktop << true;
        QTest::newRow("1366x768 tablet") << QSizeF(1366, 768) << Responsive::DeviceType::Tablet << true;
    }

    void classifiesByShortestSide()
    {
        QFETCH(QSizeF, size);
        QFETCH(Responsive::DeviceType, type);
        QFETCH(bool, landscape);
        Responsive responsive;
        responsive.setSize(size);
        QCOMPARE(responsive.deviceType(), type);
        QCOMPARE(responsive.isPhone(), type == Responsive::DeviceType::Phone);
        QCOMPARE(responsive.isTablet(), type == Responsive::DeviceType::Tablet);
        QCOMPARE(responsive.isDesktop(), type == Responsive::DeviceType::Desktop);
        QCOMPARE(responsive.isLandscape(), landscape);
    }

    void percentagesAndResize()
    {
        Responsive responsive;
        QSignalSpy changed(&responsive, &Responsive::metricsChanged);
        responsive.setWidth(1280);
        responsive.setHeight(800);
        // One signal for each setter, as both values really change.
        QCOMPARE(changed.count(), 2);
        // Percentages of the width, the height and the diagonal: 50% of 1280 is 640, 10% of 800 is
        // 80, and 100% of the diagonal is about 1509.4.
        QCOMPARE(responsive.wp(50), 640.0);
        QCOMPARE(responsive.hp(10), 80.0);
        QCOMPARE(responsive.dp(100), std::sqrt(1280.0 * 1280.0 + 800.0 * 800.0));
        // A resized window switches class at the threshold.
        responsive.setWidth(899);
        responsive.setHeight(900);
        QVERIFY(responsive.isTablet());
        responsive.setWidth(900);
        QVERIFY(responsive.isDesktop());
    }

    void startUpOrientation()
    {
        const auto landscape = Qt::LandscapeOrientation | Qt::InvertedLandscapeOrientation;
        const auto portrait = Qt::PortraitOrientation | Qt::InvertedPortraitOrientation;
        QCOMPARE(Responsive::allowedOrientationsFor(QSizeF(800, 500)), landscape);
        QCOMPARE(Responsive::allowedOrientationsFor(QSizeF(499, 900)), portrait);
    }

    void firstPressDecidesTouch()
    {
        // The flag outlives any single test, so it is cleared first. Unset is a third state:
        // isTouch() is empty, while isTouchOrFalse() reads it as false.
        DeviceTactil::reset();
        QVERIFY(!DeviceTactil::isTouch().has_value());
        QVERIFY(!DeviceTactil::instance()->isTouchOrFalse());

        const QPointF at(10, 10);
        QMouseEvent click(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // A release or a move decides nothing.
        QMouseEvent move(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        DeviceTactil::detectInteraction(&move);
        QVERIFY(!DeviceTactil::isTouch().has_value());

        // The touch event keeps a pointer to this device, so the device is declared first and
        // outlives it.
        QPointingDevice screen(QStringLiteral("screen"), 42, QInputDevice::DeviceType::TouchScreen,
                               QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
        QEventPoint point(1, QEventPoint::Pressed, at, at);
        QTouchEvent touch(QEvent::TouchBegin, &screen, Qt::NoModifier, {point});

        // Mouse first, touch later: stays false.
        DeviceTactil::detectInteraction(&click);
        QCOMPARE(DeviceTactil::isTouch(), std::optional<bool>(false));
        DeviceTactil::detectInteraction(&touch);
        QCOMPARE(DeviceTactil::isTouch(), std::optional<bool>(false));

        // Touch first: true, through the application's event filter.
        DeviceTactil::reset();
        // The spy is attached after the reset, so it counts only the change caused by the touch.
        QSignalSpy changed(DeviceTactil::instance(), &DeviceTactil::isTouchChanged);
        QObject target;
        target.installEventFilter(DeviceTactil::instance());
        // sendEvent() delivers synchronously and the filter sees the event before the target does,
        // so the flag can be checked on the next line.
        QCoreApplication::sendEvent(&target, &touch);
        QCOMPARE(DeviceTactil::isTouch(), std::optional<bool>(true));
        QCOMPARE(changed.count(), 1);
        // The flag is decided once: a later mouse click does not turn it back to false.
        QCoreApplication::sendEvent(&target, &click);
        QCOMPARE(DeviceTactil::isTouch(), std::optional<bool>(true));
    }
};

QTEST_MAIN(TestDeviceClasses)
#include "test_device_classes.moc"
