#pragma once

// What the sale screen view's Qt Quick Tests need from C++: a real
// PosController over the sample shop of PosFixture (a real master.db in a
// temporary folder, stand-in routes, a recording UiMessages). QML reaches
// it as the singleton PosViewSupport (import Pos.Test.PosView), made afresh
// for every engine (every QML test file); start() builds the fixture and
// the controller, stop() drops them.

#include "ui/pos/pos_controller.h"
#include "pos_fixture.h"

#include "core/router.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

class PosViewSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(QObject *router READ router NOTIFY controllerChanged)
    // Sample items (local ids).
    Q_PROPERTY(qint64 colaId MEMBER m_colaId CONSTANT)
    Q_PROPERTY(qint64 riceId MEMBER m_riceId CONSTANT)
    Q_PROPERTY(qint64 noPriceId MEMBER m_noPriceId CONSTANT)
    Q_PROPERTY(int sampleItemCount MEMBER m_itemCount CONSTANT)

public:
    ~PosViewSupport() override { stop(); }

    // Builds the fixture and the controller. Options: "openCash" (bool,
    // true), "purchasePrice" (bool, true), and preferences to store before
    // the start-up ("preferences": map of key -> value).
    Q_INVOKABLE QObject *start(const QVariantMap &options = {})
    {
        stop();
        PosFixture::Options fixtureOptions;
        fixtureOptions.openCash = options.value(QStringLiteral("openCash"), true).toBool();
        fixtureOptions.purchasePricePermission = options.value(QStringLiteral("purchasePrice"), true).toBool();
        m_fixture = std::make_unique<PosFixture>(fixtureOptions);
        const QVariantMap preferences = options.value(QStringLiteral("preferences")).toMap();
        for (auto it = preferences.begin(); it != preferences.end(); ++it)
            m_fixture->setPreference(it.key(), it.value());
        m_controller = m_fixture->makeController(true);
        QQmlEngine::setObjectOwnership(m_controller.get(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(&m_fixture->router(), QQmlEngine::CppOwnership);
        emit controllerChanged();
        return m_controller.get();
    }

    Q_INVOKABLE void stop()
    {
        if (!m_fixture)
            return;
        m_controller.reset();
        m_fixture->dropController();
        m_fixture.reset();
        emit controllerChanged();
    }

    QObject *controller() const { return m_controller.get(); }
    QObject *router() const { return m_fixture ? &m_fixture->router() : nullptr; }

    // The texts of the messages shown so far, oldest first.
    Q_INVOKABLE QStringList messages() const { return m_fixture ? m_fixture->messages().texts() : QStringList(); }

    // Closes the cashier's open session in the database.
    Q_INVOKABLE void closeCash()
    {
        if (m_fixture)
            m_fixture->closeCash();
    }

    // Adds `count` items "<prefix> <n>" (stock in the warehouse).
    Q_INVOKABLE void addItems(const QString &prefix, int count)
    {
        if (m_fixture)
            m_fixture->addItems(prefix, count);
    }

    // Gives a sample item the given sale and purchase prices and stock (in
    // the item and in warehouse 1), for the screens' widest figures.
    Q_INVOKABLE void setItemFigures(qint64 itemId, double price, double purchasePrice, double stock)
    {
        if (!m_fixture)
            return;
        m_fixture->exec(QStringLiteral("UPDATE items SET sale_unit_price = ?, purchase_unit_price = ?, stock = ? WHERE id = ?"),
                        {price, purchasePrice, stock, itemId});
        m_fixture->exec(QStringLiteral("UPDATE item_warehouse SET stock = ? WHERE item_id = ?"), {stock, itemId});
    }

signals:
    void controllerChanged();

private:
    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<PosController> m_controller;
    qint64 m_colaId = PosFixture::Sample::cola;
    qint64 m_riceId = PosFixture::Sample::rice;
    qint64 m_noPriceId = PosFixture::Sample::noPrice;
    int m_itemCount = PosFixture::Sample::itemCount;
};

namespace PosViewQmlSetup {

inline QObject *create(QQmlEngine *, QJSEngine *)
{
    auto *support = new PosViewSupport;
    QJSEngine::setObjectOwnership(support, QJSEngine::JavaScriptOwnership);
    return support;
}

inline void registerTypes()
{
    qmlRegisterSingletonType<PosViewSupport>("Pos.Test.PosView", 1, 0, "PosViewSupport", create);
}

} // namespace PosViewQmlSetup

inline void registerPosViewTestSupport()
{
    PosViewQmlSetup::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerPosViewTestSupport)
