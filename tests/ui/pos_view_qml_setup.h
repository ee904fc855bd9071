#pragma once

// What the sale screen view's Qt Quick Tests need from C++: a real
// PosController over the sample shop of PosFixture (a real master.db in a
// temporary folder, stand-in routes, a recording UiMessages). QML reaches
// it as the singleton PosViewSupport (import Pos.Test.PosView), made afresh
// for every engine (every QML test file); start() builds the fixture and
// the controller, stop() drops them.

#include "ui/cashes/cashes_controller.h"
#include "ui/pos/pos_cart_lines.h"
#include "ui/pos/pos_controller.h"
#include "ui/pos/pos_item_picker.h"
#include "await_task.h"
#include "pos_fixture.h"

#include "core/data_changes.h"
#include "core/router.h"
#include "core/ui_messages.h"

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
    // The cash screens' controller, as the sale screen's route gives it for
    // the cash-opening form of the open-cash gate.
    Q_PROPERTY(QObject *cashes READ cashes NOTIFY controllerChanged)
    // Sample items (local ids).
    Q_PROPERTY(qint64 colaId MEMBER m_colaId CONSTANT)
    Q_PROPERTY(qint64 riceId MEMBER m_riceId CONSTANT)
    Q_PROPERTY(qint64 noPriceId MEMBER m_noPriceId CONSTANT)
    Q_PROPERTY(int sampleItemCount MEMBER m_itemCount CONSTANT)
    Q_PROPERTY(QString colaBarcode MEMBER m_colaBarcode CONSTANT)

public:
    ~PosViewSupport() override { stop(); }

    // Builds the fixture and the controller. Options: "openCash" (bool,
    // true), "purchasePrice" (bool, true), "init" (bool, true: the
    // controller's start-up runs to its end; false leaves it before its
    // first cash check), "backoffice" (bool, false: online against the
    // back-office double, which answers that the cashier has no open
    // session unless one is stored), "categories" (names of categories to
    // add to the sample shop's), and preferences to store before the
    // start-up ("preferences": map of key -> value).
    Q_INVOKABLE QObject *start(const QVariantMap &options = {})
    {
        stop();
        m_previousMessages = &UiMessages::current();
        PosFixture::Options fixtureOptions;
        fixtureOptions.openCash = options.value(QStringLiteral("openCash"), true).toBool();
        fixtureOptions.purchasePricePermission = options.value(QStringLiteral("purchasePrice"), true).toBool();
        fixtureOptions.withBackoffice = options.value(QStringLiteral("backoffice"), false).toBool();
        fixtureOptions.online = fixtureOptions.withBackoffice;
        m_fixture = std::make_unique<PosFixture>(fixtureOptions);
        const QVariantMap preferences = options.value(QStringLiteral("preferences")).toMap();
        for (auto it = preferences.begin(); it != preferences.end(); ++it)
            m_fixture->setPreference(it.key(), it.value());
        const QStringList categories = options.value(QStringLiteral("categories")).toStringList();
        for (int i = 0; i < categories.size(); ++i) {
            m_fixture->exec(QStringLiteral("INSERT INTO categories (remote_id, name, created_at, updated_at) "
                                           "VALUES (?, ?, '2026-01-05T09:00:00', '2026-01-05T09:00:00')"),
                            {2000 + i, categories.at(i)});
        }
        // As the route's binding: the cash controller is there before the
        // sale screen's start-up asks for the cash-opening form.
        m_cashes = ensureCashesController();
        m_controller = m_fixture->makeController(options.value(QStringLiteral("init"), true).toBool());
        QQmlEngine::setObjectOwnership(m_controller.get(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(m_cashes.get(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(&m_fixture->router(), QQmlEngine::CppOwnership);
        emit controllerChanged();
        return m_controller.get();
    }

    Q_INVOKABLE void stop()
    {
        if (!m_fixture)
            return;
        m_controller.reset();
        m_cashes.reset();
        m_fixture->dropController();
        m_fixture.reset();
        UiMessages::setCurrent(m_previousMessages);
        emit controllerChanged();
    }

    QObject *controller() const { return m_controller.get(); }
    QObject *router() const { return m_fixture ? &m_fixture->router() : nullptr; }
    QObject *cashes() const { return m_cashes.get(); }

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

    // Deletes an item from the database, as a write elsewhere could.
    Q_INVOKABLE void deleteItem(qint64 itemId)
    {
        if (!m_fixture)
            return;
        m_fixture->exec(QStringLiteral("DELETE FROM item_warehouse WHERE item_id = ?"), {itemId});
        m_fixture->exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {itemId});
    }

    // Announces that items changed elsewhere (a till's write) and waits for
    // the screens' reloads.
    Q_INVOKABLE void announceItemsChanged()
    {
        TestSupport::await(DataChanges::instance().changed(DataChanges::Kind::items));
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

    // Puts `quantity` of the item with local id `itemId` in the current
    // cart in its first sale unit, as a tap on its card with that unit does.
    Q_INVOKABLE void addToCart(qint64 itemId, double quantity)
    {
        if (!m_fixture)
            return;
        const Item item = m_fixture->item(itemId);
        const QList<ItemUnitType> units = TestSupport::await(m_controller->itemPicker()->prepareItemUnits(item));
        if (!units.isEmpty())
            m_controller->lines()->addToCart(item, units.first(), quantity);
    }

    // Adds `count` customers "<prefix> <n>" (DNI, no back-office id).
    Q_INVOKABLE void addCustomers(const QString &prefix, int count)
    {
        if (m_fixture)
            m_fixture->addCustomers(prefix, count);
    }

signals:
    void controllerChanged();

private:
    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<PosController> m_controller;
    std::shared_ptr<CashesController> m_cashes;
    UiMessages *m_previousMessages = nullptr;
    qint64 m_colaId = PosFixture::Sample::cola;
    qint64 m_riceId = PosFixture::Sample::rice;
    qint64 m_noPriceId = PosFixture::Sample::noPrice;
    int m_itemCount = PosFixture::Sample::itemCount;
    QString m_colaBarcode = PosFixture::Sample::colaBarcode;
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
