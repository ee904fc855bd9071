#pragma once

// What the products screen's and the item form's Qt Quick Tests (and the
// screen gallery) need from C++: a real ItemsController, with its item form,
// over the sample shop of PosFixture (a real master.db in a temporary
// folder, no back office, a recording UiMessages that answers the
// confirmations "yes"), and a picture source that answers without a camera.
// loadingItems() stands for a client device whose shop server has not
// answered: a SilentServer on 127.0.0.1 takes the requests and never
// answers. QML reaches it as the singleton ItemsSupport (import
// Pos.Tests.Items).

#include "items_test_support.h"
#include "pos_fixture.h"
#include "silent_server.h"

#include "remote/item_api_provider.h"
#include "remote/item_repository.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

class ItemsSupport : public QObject
{
    Q_OBJECT
    // Sample products (local ids).
    Q_PROPERTY(qint64 colaId MEMBER m_colaId CONSTANT)
    Q_PROPERTY(qint64 riceId MEMBER m_riceId CONSTANT)
    Q_PROPERTY(int sampleItemCount MEMBER m_itemCount CONSTANT)

public:
    ~ItemsSupport() override { reset(); }

    // The started items controller over the sample shop's seven products
    // and `extra` older ones ("Producto 0001"...), with the affectation
    // catalogue the form needs.
    Q_INVOKABLE QObject *items(int extra = 0)
    {
        start();
        if (extra > 0) {
            const qint64 first = m_fixture->addItems(QStringLiteral("Producto"), extra);
            m_fixture->exec(QStringLiteral("UPDATE items SET created_at = '2025-12-01T09:00:00' WHERE id >= ?"),
                            {first});
        }
        return makeController();
    }

    // The items controller of a client device whose shop server takes the
    // requests and never answers, a product's deletion already confirmed:
    // the list shows its loading rows for as long as the support lives.
    Q_INVOKABLE QObject *loadingItems()
    {
        start();
        useSilentServer();
        auto *controller = static_cast<ItemsController *>(makeController());
        controller->deleteItem(PosFixture::Sample::cola);
        return controller;
    }

    // The item form of a client device whose shop server never answers:
    // opening a product for editing keeps it busy.
    Q_INVOKABLE QObject *silentForm()
    {
        start();
        useSilentServer();
        return static_cast<ItemsController *>(makeController())->form();
    }

    // Where the router stands: {"route", "arguments"}.
    Q_INVOKABLE QVariantMap route() const
    {
        if (!m_fixture)
            return {};
        return {{QStringLiteral("route"), m_fixture->router().currentRoute()},
                {QStringLiteral("arguments"), m_fixture->router().arguments()}};
    }
    // The open scanner screen reads `code`.
    Q_INVOKABLE void readCode(const QString &code)
    {
        if (auto *scanner = ScannerController::openController())
            scanner->handleCapture({DecodedCode{code, QStringLiteral("EAN-13")}});
    }

    // The texts of the messages shown so far, oldest first.
    Q_INVOKABLE QStringList messages() const { return m_fixture ? m_fixture->messages().texts() : QStringList(); }
    // The stored product named `description` as {"id", "description",
    // "salePrice", "status"}; empty when there is none.
    Q_INVOKABLE QVariantMap storedItem(const QString &description) const
    {
        if (!m_fixture)
            return {};
        const QVariant id = m_fixture->scalar(
            QStringLiteral("SELECT id FROM items WHERE description = ? ORDER BY id DESC LIMIT 1"), {description});
        if (!id.isValid() || id.isNull())
            return {};
        return {{QStringLiteral("id"), id},
                {QStringLiteral("description"), description},
                {QStringLiteral("salePrice"),
                 m_fixture->scalar(QStringLiteral("SELECT sale_unit_price FROM items WHERE id = ?"), {id})},
                {QStringLiteral("status"), m_fixture->scalar(QStringLiteral("SELECT status FROM items WHERE id = ?"), {id})}};
    }

    Q_INVOKABLE void reset()
    {
        if (!m_fixture)
            return;
        m_controller.reset();
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PictureSource::setCurrent(nullptr);
        VideoSource::setFactory({});
        m_fixture.reset();
        m_silent.reset();
        UiMessages::setCurrent(m_previousMessages);
    }

private:
    void start()
    {
        reset();
        m_previousMessages = &UiMessages::current();
        PosFixture::Options options;
        options.standInRoutes = false;
        m_fixture = std::make_unique<PosFixture>(options);
        for (int i = 0; i < 20; ++i)
            m_fixture->messages().confirmAnswers.append(true);
        // The products list is open ("/items" and the form's route stand in
        // for their screens); the scanner screens are the product's, with a
        // camera that sees nothing.
        for (const QString &name : {ItemsController::Route, ItemsController::FormRoute}) {
            Router::Route route;
            route.name = name;
            route.view = QStringLiteral("qrc:/stand-in") + name + QStringLiteral(".qml");
            route.properties = [](const QVariantMap &) { return QVariantMap(); };
            m_fixture->router().addRoute(route);
        }
        ItemsTest::useQuietCamera(m_fixture->router());
        m_fixture->router().offAllNamed(ItemsController::Route);
        ItemsTest::addAffectationCatalogue();
        PictureSource::setCurrent(std::make_shared<PictureSourceDouble>());
    }

    void useSilentServer()
    {
        m_silent = std::make_unique<SilentServer>();
        Container::remove<ItemRepository>(QString(), true);
        Container::putPermanent<ItemRepository>(
            std::make_shared<ItemRepository>(std::make_shared<ItemApiProvider>(m_silent->apiUrl()), nullptr));
    }

    QObject *makeController()
    {
        m_controller = ItemsTest::makeItemsController();
        QQmlEngine::setObjectOwnership(m_controller.get(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(m_controller->form(), QQmlEngine::CppOwnership);
        return m_controller.get();
    }

    qint64 m_colaId = PosFixture::Sample::cola;
    qint64 m_riceId = PosFixture::Sample::rice;
    int m_itemCount = PosFixture::Sample::itemCount;
    UiMessages *m_previousMessages = nullptr;
    std::unique_ptr<PosFixture> m_fixture;
    std::unique_ptr<SilentServer> m_silent;
    std::shared_ptr<ItemsController> m_controller;
};

inline const int itemsSupportRegistration = qmlRegisterSingletonType<ItemsSupport>(
    "Pos.Tests.Items", 1, 0, "ItemsSupport", [](QQmlEngine *, QJSEngine *) -> QObject * { return new ItemsSupport; });
