// The Qt Quick Test runner of the views: each QML file gets a fresh engine
// with its own dialog service (short waits, so no test waits seconds).

// The runner is a QGuiApplication: QtTest must not take it for a
// QApplication although the shell library links QtWidgets.
#undef QT_WIDGETS_LIB

#include "ui/dialogs/dialog_service.h"
#include "splash_test_setup.h"
#include "ui/theme/device_tactil.h"
#include "frame_test_setup.h"
#include "settings_qml_setup.h"
#include "sign_in_test_setup.h"
#include "cash_customers_qml_setup.h"
#include "cashes_qml_setup.h"
#include "payment_qml_setup.h"
#include "documents_qml_setup.h"
#include "pos_cart_qml_setup.h"
#include "pos_view_qml_setup.h"
#include "quotations_qml_setup.h"
#include "people_qml_setup.h"
#include "items_qml_setup.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtPlugin>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>
#include <QTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

class UiTestSetup : public QObject
{
    Q_OBJECT

public:
    // keyClick() takes ASCII only: accented text goes through here.
    Q_INVOKABLE void typeText(QQuickItem *item, const QString &text)
    {
        for (QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, item->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        m_dialogs = std::make_unique<DialogService>(nullptr);
        DialogService::Timings timings;
        timings.closeWait = 10;
        timings.beforeShow = 10;
        timings.slideIn = 50;
        timings.busy = 300;
        m_dialogs->setTimings(timings);
        DialogService::setQmlInstance(m_dialogs.get());
        UiMessages::setCurrent(m_dialogs.get());
        DeviceTactil::reset();
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), this);
        SettingsQmlSetup::install(engine);
        PaymentQmlSetup::registerTypes();
        QuotationsQmlSetup::registerTypes();
        DocumentsQmlSetup::registerTypes();
        engine->rootContext()->setContextProperty(QStringLiteral("shotDir"), qEnvironmentVariable("UI_SHOT_DIR", QStringLiteral(".")));
    }

private:
    std::unique_ptr<DialogService> m_dialogs;
};

QUICK_TEST_MAIN_WITH_SETUP(ui, UiTestSetup)

#include "tst_ui_qml.moc"
#include "moc_splash_test_setup.cpp"
#include "moc_frame_test_setup.cpp"
#include "moc_settings_qml_setup.cpp"
#include "moc_sign_in_test_setup.cpp"
#include "moc_pos_cart_qml_setup.cpp"
#include "moc_cash_customers_qml_setup.cpp"
#include "moc_cashes_qml_setup.cpp"
#include "moc_payment_qml_setup.cpp"
#include "moc_documents_qml_setup.cpp"
#include "moc_pos_view_qml_setup.cpp"
#include "moc_quotations_qml_setup.cpp"
#include "moc_people_qml_setup.cpp"
#include "moc_items_qml_setup.cpp"
