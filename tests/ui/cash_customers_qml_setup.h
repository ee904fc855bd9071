/*
 * Gives QML two scenarios, one for cash sessions and one for customers. Both calls begin in
 * wire(), which tears down whatever the previous call left, sets the preferences and makes new
 * local data sources; then they seed rows, put the repositories in the container and return a
 * controller. The cash and person sources are also kept as members, so the stored...() methods
 * read through the same objects the repositories were given. The container, the preferences and
 * the database are shared by the whole process, so one scenario lives at a time and a controller
 * must not be used after the next call or reset().
 */
#pragma once

// What the cash form's and the customer form's Qt Quick Tests (and the
// screen gallery) need from C++: real controllers over a database file in a
// temporary folder, with a few users, identity types and person types.
// Nothing reaches the network: the back office is a closed port on
// 127.0.0.1. QML reaches it as the singleton CashCustomersSupport
// (import Pos.Tests.CashCustomers).

#include "ui/cashes/cashes_controller.h"
#include "ui/customers/customers_controller.h"

#include "remote/cash_api_provider.h"
#include "local/cash_local_data_source.h"
#include "remote/cash_repository.h"
#include "local/catalog_local_data_sources.h"
#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "remote/person_api_provider.h"
#include "local/person_local_data_source.h"
#include "remote/person_repository.h"
#include "remote/service_provider.h"
#include "local/sql.h"
#include "remote/user_api_provider.h"
#include "local/user_local_data_source.h"
#include "remote/user_repository.h"

#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

class CashCustomersSupport : public QObject
{
    Q_OBJECT

public:
    // wire() cleans up only the scenario before it, so the last one ends here.
    ~CashCustomersSupport() override { reset(); }

    // A started cash controller for the signed-in user 7 ("Mario Soto"),
    // an administrator when `admin`; the device is offline when `offline`.
    Q_INVOKABLE QObject *cashes(bool admin, bool offline)
    {
        wire(offline);
        auto users = std::make_shared<UserLocalDataSource>();
        const QStringList names{QStringLiteral("Ana Ríos"), QStringLiteral("Mario Soto"), QStringLiteral("Zoila Ñique")};
        const QList<qint64> ids{3, 7, 12};
        // The two lists run in parallel: index 1 gives id 7 and "Mario Soto", the id wire() stores
        // as the signed-in user. With `admin` he alone becomes "admin"; without it all three are
        // "vendor".
        for (int i = 0; i < names.size(); ++i) {
            User user;
            user.remoteId = ids[i];
            user.name = names[i];
            user.type = (admin && ids[i] == 7) ? QStringLiteral("admin") : QStringLiteral("vendor");
            user.establishmentId = 1;
            users->insertItem(user);
        }
        Container::put(std::make_shared<CashRepository>(std::make_shared<CashApiProvider>(deadApi()),
                                                        m_cashes, m_connectivity));
        Container::put(std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(deadApi()), users));
        auto controller = ensureCashesController();
        controller->setTimings({0, 0, 0});
        return controller.get();
    }

    // A started customers controller (the cart's inline one when `inlineForm`).
    Q_INVOKABLE QObject *customers(bool inlineForm)
    {
        wire(false);
        auto db = DatabaseHelper::instance().database();
        const QList<QPair<QString, QString>> types{{"0", "DOC.TRIB.NO.DOM.SIN.RUC"}, {"1", "DNI"}, {"4", "CE"},
                                                   {"6", "RUC"}, {"7", "PASAPORTE"}};
        for (const auto &t : types)
            Sql::insert(db, QStringLiteral("cat_identity_document_types"), {{"id", t.first}, {"description", t.second}});
        Sql::insert(db, QStringLiteral("person_types"),
                    {{"id", 1}, {"description", "Cliente"}, {"created_at", "2025-03-01T09:00:00.000Z"}});
        Sql::insert(db, QStringLiteral("person_types"),
                    {{"id", 2}, {"description", "Proveedor"}, {"created_at", "2025-03-01T09:00:00.000Z"}});
        Container::put(std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(deadApi()), m_persons));
        Container::put(std::make_shared<CatalogsRepository>(std::make_shared<CatalogsApiProvider>(deadApi()),
                                                            std::make_shared<CatIdentityDocumentTypesLocalDataSource>()));
        Container::put(std::make_shared<ServiceRepository>(std::make_shared<ServiceProvider>(deadApi())));
        std::shared_ptr<CustomersController> controller;
        if (inlineForm) {
            controller = ensureInlineCustomersController();
        } else {
            // Letting go of the last reference closes the controller at once but only queues its
            // deletion; reset() then delivers that queued event.
            controller = std::shared_ptr<CustomersController>(new CustomersController(), [](CustomersController *c) {
                c->onClose();
                c->deleteLater();
            });
            // A parentless object returned from an invokable would otherwise belong to the QML
            // engine, whose garbage collector could delete it while the shared pointer still holds
            // it.
            QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
            // The container's reference keeps the controller alive once the local one ends at
            // return.
            Container::put(controller);
            // The start is not awaited here, so QML may receive the controller before its loading
            // has finished.
            detached(controller->onInit(), QStringLiteral("customers"));
        }
        controller->setTimings({0, 0, 0});
        return controller.get();
    }

    // The stored rows, for assertions.
    Q_INVOKABLE int storedCashes() const { return m_cashes ? int(m_cashes->getAllItems().size()) : 0; }
    // Gives an empty list before the first scenario and after reset(), when there is no data
    // source.
    Q_INVOKABLE QVariantList storedCustomers() const
    {
        QVariantList out;
        if (m_persons) {
            for (const Person &p : m_persons->getAllItems())
                out.append(CustomersController::toMap(p));
        }
        return out;
    }

    Q_INVOKABLE void reset()
    {
        // The order matters: the container lets go of controllers and repositories first, while
        // the data sources and the database still exist.
        Container::reset();
        // Runs the queued deletions now, for all objects of this thread (null receiver), instead
        // of at some later turn of the event loop, when the database would be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_cashes.reset();
        m_persons.reset();
        m_connectivity.reset();
        // Without a scenario there is no database of this object's to delete; this also makes a
        // second reset() harmless.
        if (m_wired)
            DatabaseHelper::deleteDatabase();
        m_wired = false;
    }

private:
    static QString deadApi() { return QStringLiteral("http://127.0.0.1:9/api/"); }

    void wire(bool offline)
    {
        // Must come before the flag is set, because reset() clears it.
        reset();
        // The runner has pointed AppPaths at a temporary folder already.
        m_wired = true;
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        // Has to match the id given to "Mario Soto" in cashes().
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        // Offline or not, nothing is sent: the back office is a closed port.
        m_connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(!offline));
        m_connectivity->onInit();
        Container::put(m_connectivity);
        m_cashes = std::make_shared<CashLocalDataSource>();
        m_persons = std::make_shared<PersonLocalDataSource>();
    }

    // True from wire() until reset(); the three pointers below are null outside that span.
    bool m_wired = false;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<CashLocalDataSource> m_cashes;
    std::shared_ptr<PersonLocalDataSource> m_persons;
};

// Being inline, the variable is initialised once however many files include this header, so the
// type is registered once. The engine that asks for the singleton owns the object made here, and
// destroying it runs reset().
inline const int cashCustomersSupportRegistration = qmlRegisterSingletonType<CashCustomersSupport>(
    "Pos.Tests.CashCustomers", 1, 0, "CashCustomersSupport",
    [](QQmlEngine *, QJSEngine *) -> QObject * { return new CashCustomersSupport; });
