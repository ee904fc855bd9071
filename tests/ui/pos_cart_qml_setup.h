#pragma once

// The cart panels' Qt Quick tests and gallery pictures run over a real
// sale-screen controller on the sample shop of PosFixture: the QML singleton
// `PosCartSupport` of the module Pos.Test.PosCart gives the controller and a
// few helpers to put lines in the cart, answer its questions and read what
// it stored. The fixture is made when a test file or a gallery picture first
// uses the singleton (one per engine) and goes with it, giving the process
// back the messages it had before.

#include "pos_fixture.h"

#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "ui/pos/pos_cart_lines.h"
#include "ui/pos/pos_carts.h"
#include "ui/pos/pos_controller.h"
#include "ui/pos/pos_customer_list.h"
#include "ui/pos/pos_screen_settings.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>

class PosCartSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controller CONSTANT)

public:
    explicit PosCartSupport(QObject *parent)
        : QObject(parent)
    {
        m_previousMessages = &UiMessages::current();
        m_fixture = std::make_unique<PosFixture>();
        m_controller = m_fixture->makeController();
        QJSEngine::setObjectOwnership(m_controller.get(), QJSEngine::CppOwnership);
    }

    ~PosCartSupport() override
    {
        m_controller.reset();
        m_fixture.reset();
        UiMessages::setCurrent(m_previousMessages);
    }

    QObject *controller() const { return m_controller.get(); }

    // The sample shop's items and customers, by name.
    Q_INVOKABLE qint64 sampleItem(const QString &name) const
    {
        static const QHash<QString, qint64> ids{{QStringLiteral("cola"), PosFixture::Sample::cola},
                                                {QStringLiteral("water"), PosFixture::Sample::water},
                                                {QStringLiteral("rice"), PosFixture::Sample::rice},
                                                {QStringLiteral("milk"), PosFixture::Sample::milk},
                                                {QStringLiteral("detergent"), PosFixture::Sample::detergent},
                                                {QStringLiteral("cookies"), PosFixture::Sample::cookies}};
        return ids.value(name, -1);
    }

    // Adds `quantity` of the item with local id `itemId` in its first sale
    // unit, as a tap on its card does.
    Q_INVOKABLE void addItem(qint64 itemId, double quantity)
    {
        const Item item = m_fixture->item(itemId);
        ItemUnitType unit;
        if (!item.itemUnitTypes.isEmpty()) {
            unit = item.itemUnitTypes.first();
        } else {
            unit.itemId = itemId;
            unit.unitTypeId = item.unitTypeId;
            unit.description = item.unitTypeDescription;
            unit.price1 = item.saleUnitPrice;
            unit.quantityUnit = 1.0;
        }
        m_controller->lines()->addToCart(item, unit, quantity);
    }

    // The keypad switch of the number boxes (preference showVirtualKeyboard).
    Q_INVOKABLE void setVirtualKeyboard(bool on)
    {
        m_fixture->setPreference(QStringLiteral("showVirtualKeyboard"), on);
        m_controller->settings()->refreshVirtualKeyboardVisibility();
    }

    // The shop's permission to sell at or below cost (preference
    // allowSellBelowCost), as the settings screen changes it.
    Q_INVOKABLE void setAllowSellBelowCost(bool on)
    {
        m_fixture->setPreference(QStringLiteral("allowSellBelowCost"), on);
        m_controller->settings()->refreshAllowSellBelowCost();
    }

    // Empties every cart and leaves one: a fresh start for each test.
    Q_INVOKABLE void resetCarts()
    {
        while (m_controller->parkedCarts()->cartCount() > 1) {
            m_fixture->messages().confirmAnswers.append(true);
            m_controller->parkedCarts()->deleteCart(m_controller->parkedCarts()->cartCount() - 1);
        }
        const QList<CartItem> lines = m_controller->currentCart().items;
        for (const CartItem &line : lines)
            m_controller->lines()->removeFromCart(line.id);
        m_controller->parkedCarts()->renameCart(0, QStringLiteral("Cesta 1"));
        m_fixture->messages().confirmAnswers.clear();
        m_fixture->messages().confirms.clear();
        m_fixture->messages().snackbars.clear();
    }

    // The answer of the next confirmation.
    Q_INVOKABLE void answerNextConfirm(bool yes) { m_fixture->messages().confirmAnswers.append(yes); }
    // The titles and texts of the confirmations asked so far.
    Q_INVOKABLE QVariantList confirms() const
    {
        QVariantList out;
        for (const auto &request : m_fixture->messages().confirms)
            out.append(QVariantMap{{QStringLiteral("title"), request.title}, {QStringLiteral("message"), request.message}});
        return out;
    }
    Q_INVOKABLE QStringList snackbars() const { return m_fixture->messages().texts(); }

    // The stored carts, as the preference store keeps them.
    Q_INVOKABLE QString storedCarts() const
    {
        return Preferences::instance()->getStringOr(PosCarts::CartsKey, QString());
    }

    // The current cart's customer as stored in the cart.
    Q_INVOKABLE QVariantMap currentCustomer() const
    {
        const Cart &cart = m_controller->currentCart();
        return {{QStringLiteral("name"), cart.customer},
                {QStringLiteral("id"), cart.customerId},
                {QStringLiteral("remoteId"), cart.customerRemoteId},
                {QStringLiteral("number"), cart.customerNumber}};
    }

    Q_INVOKABLE void addCustomers(const QString &prefix, int count) { m_fixture->addCustomers(prefix, count); }
    Q_INVOKABLE int customerRows(const QString &name) const
    {
        return m_fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM persons WHERE name = ?"), {name}).toInt();
    }
    Q_INVOKABLE QVariantMap storedCustomer(const QString &name) const
    {
        return {{QStringLiteral("id"), m_fixture->scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {name})},
                {QStringLiteral("remoteId"),
                 m_fixture->scalar(QStringLiteral("SELECT remote_id FROM persons WHERE name = ?"), {name})}};
    }

    // The route the navigation is on ("/payment" once "Cobrar" went there).
    Q_INVOKABLE QString currentRoute() const { return m_fixture->router().currentRoute(); }

    // The customer list as while a search is on its way (for the gallery's
    // picture of it; a local search ends before anything is drawn).
    Q_INVOKABLE void holdCustomerLoading() { m_controller->customerList()->setLoadingCustomers(true); }

private:
    UiMessages *m_previousMessages = nullptr;
    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<PosController> m_controller;
};

namespace PosCartQmlSetup {

inline void registerTypes()
{
    qmlRegisterSingletonType<PosCartSupport>("Pos.Test.PosCart", 1, 0, "PosCartSupport",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                 auto *support = new PosCartSupport(nullptr);
                                                 return support;
                                             });
}

} // namespace PosCartQmlSetup

inline void registerPosCartTestSupport()
{
    PosCartQmlSetup::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerPosCartTestSupport)
