#pragma once

// What the categories' and customers' Qt Quick Tests need from C++: real
// controllers over a database file in a temporary folder, seeded with
// categories, customers and the identity and person types. Nothing reaches
// the network: the back office is a closed port on 127.0.0.1. QML reaches
// it as the singleton PeopleSupport (import Pos.Tests.People).

#include "ui/categories/categories_controller.h"
#include "ui/customers/customers_controller.h"
#include "ui/customers/customers_binding.h"

#include "local/catalog_local_data_sources.h"
#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "remote/category_api_provider.h"
#include "local/category_local_data_source.h"
#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "remote/person_api_provider.h"
#include "local/person_local_data_source.h"
#include "remote/person_repository.h"
#include "remote/service_provider.h"
#include "local/sql.h"
#include "silent_server.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class PeopleSupport : public QObject
{
    Q_OBJECT

public:
    ~PeopleSupport() override { reset(); }

    // The started categories controller over `count` stored categories
    // ("CATEGORÍA 01" the oldest). The newest take the `names` given, the
    // first of them the newest (the first row of the list).
    Q_INVOKABLE QObject *categories(int count, const QStringList &names = {})
    {
        wire();
        auto db = DatabaseHelper::instance().database();
        for (int n = 1; n <= count; ++n) {
            const int named = count - n; // 0 for the newest
            const QString name = named < names.size() ? names[named]
                                                      : QStringLiteral("CATEGORÍA %1").arg(n, 2, 10, QLatin1Char('0'));
            Sql::insert(db, QStringLiteral("categories"),
                        {{"name", name},
                         {"status", 1},
                         {"sync_status", "SYNCED"},
                         {"created_at", stamp(n)},
                         {"updated_at", stamp(1)}});
        }
        Container::put(std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(deadApi()),
                                                            std::make_shared<CategoryLocalDataSource>()));
        auto controller = ensureCategoriesController();
        controller->setTimings({0, 0, 0});
        return controller.get();
    }

    // A category stored elsewhere (a till, another screen) and announced:
    // the lists showing categories read their pages again.
    Q_INVOKABLE void addCategoryElsewhere(const QString &name)
    {
        Sql::insert(DatabaseHelper::instance().database(), QStringLiteral("categories"),
                    {{"name", name}, {"status", 1}, {"sync_status", "SYNCED"}, {"created_at", stamp(28)},
                     {"updated_at", stamp(28)}});
        detached(DataChanges::instance().changed(DataChanges::Kind::categories), QStringLiteral("announce"));
    }

    // The started customers controller of the customers screen over `count`
    // customers ("CLIENTE 01" the oldest; DNI numbers), plus `extra` given
    // as maps of database columns.
    Q_INVOKABLE QObject *customers(int count, const QVariantList &extra = {})
    {
        wire();
        addPersonCatalogues();
        auto db = DatabaseHelper::instance().database();
        for (int n = 1; n <= count; ++n)
            Sql::insert(db, QStringLiteral("persons"),
                        {{"name", QStringLiteral("CLIENTE %1").arg(n, 2, 10, QLatin1Char('0'))},
                         {"number", QStringLiteral("4000%1").arg(1000 + n)},
                         {"identity_document_type_id", "1"},
                         {"type", "customers"},
                         {"created_at", stamp(n)},
                         {"updated_at", stamp(1)}});
        for (const QVariant &row : extra) {
            QVariantMap columns = row.toMap();
            // An empty text from QML arrives null: it is meant as "".
            for (auto it = columns.begin(); it != columns.end(); ++it) {
                if (it->typeId() == QMetaType::QString && it->toString().isEmpty())
                    *it = QStringLiteral("");
            }
            columns.insert(QStringLiteral("type"), QStringLiteral("customers"));
            columns.insert(QStringLiteral("created_at"), stamp(28));
            columns.insert(QStringLiteral("updated_at"), stamp(1));
            Sql::insert(db, QStringLiteral("persons"), columns);
        }
        Container::put(std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(deadApi()),
                                                          std::make_shared<PersonLocalDataSource>()));
        putCustomerCatalogues();
        auto controller = ensureCustomersController();
        controller->setTimings({0, 0, 0});
        return controller.get();
    }

    // The categories and customers controllers of a client device whose
    // shop server takes the requests and never answers, refreshed: the list
    // shows its loading rows for as long as the support lives.
    Q_INVOKABLE QObject *loadingCategories()
    {
        wire();
        m_silent = std::make_unique<SilentServer>();
        Container::put(std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(m_silent->apiUrl()),
                                                            nullptr));
        auto controller = ensureCategoriesController();
        controller->setTimings({0, 0, 0});
        controller->refresh();
        return controller.get();
    }
    Q_INVOKABLE QObject *loadingCustomers()
    {
        wire();
        addPersonCatalogues();
        m_silent = std::make_unique<SilentServer>();
        Container::put(std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(m_silent->apiUrl()),
                                                          nullptr));
        putCustomerCatalogues();
        auto controller = ensureCustomersController();
        controller->setTimings({0, 0, 0});
        controller->refresh();
        return controller.get();
    }

    // The stored rows, for assertions: {"id", "name", "status", "syncStatus"}.
    Q_INVOKABLE QVariantList storedCategories() const
    {
        QVariantList out;
        if (!m_wired)
            return out;
        for (const Category &c : CategoryLocalDataSource().getAllItems()) {
            QVariantMap map = CategoriesController::toMap(c);
            map.insert(QStringLiteral("status"), c.status);
            out.append(map);
        }
        return out;
    }
    Q_INVOKABLE QVariantList storedCustomers() const
    {
        QVariantList out;
        if (!m_wired)
            return out;
        for (const Person &p : PersonLocalDataSource().getAllItems()) {
            QVariantMap map = CustomersController::toMap(p);
            map.insert(QStringLiteral("status"), p.status.value_or(true));
            out.append(map);
        }
        return out;
    }

    Q_INVOKABLE void reset()
    {
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_connectivity.reset();
        m_silent.reset();
        if (m_wired)
            DatabaseHelper::deleteDatabase();
        m_wired = false;
    }

private:
    // The identity document types and the person types the form offers.
    static void addPersonCatalogues()
    {
        auto db = DatabaseHelper::instance().database();
        const QList<QPair<QString, QString>> types{{"0", "DOC.TRIB.NO.DOM.SIN.RUC"}, {"1", "DNI"}, {"4", "CE"},
                                                   {"6", "RUC"}, {"7", "PASAPORTE"}};
        for (const auto &t : types)
            Sql::insert(db, QStringLiteral("cat_identity_document_types"), {{"id", t.first}, {"description", t.second}});
        Sql::insert(db, QStringLiteral("person_types"), {{"id", 1}, {"description", "Cliente"}, {"created_at", stamp(1)}});
        Sql::insert(db, QStringLiteral("person_types"),
                    {{"id", 2}, {"description", "Proveedor"}, {"created_at", stamp(1)}});
    }
    static void putCustomerCatalogues()
    {
        Container::put(std::make_shared<CatalogsRepository>(std::make_shared<CatalogsApiProvider>(deadApi()),
                                                            std::make_shared<CatIdentityDocumentTypesLocalDataSource>()));
        Container::put(std::make_shared<ServiceRepository>(std::make_shared<ServiceProvider>(deadApi())));
    }

    static QString deadApi() { return QStringLiteral("http://127.0.0.1:9/api/"); }
    static QString stamp(int day) { return QStringLiteral("2025-03-%1T09:00:00.000Z").arg(day, 2, 10, QLatin1Char('0')); }

    void wire()
    {
        reset();
        // The runner has pointed AppPaths at a temporary folder already.
        m_wired = true;
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_connectivity = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>());
        m_connectivity->onInit();
        Container::put(m_connectivity);
    }

    bool m_wired = false;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::unique_ptr<SilentServer> m_silent;
};

inline const int peopleSupportRegistration = qmlRegisterSingletonType<PeopleSupport>(
    "Pos.Tests.People", 1, 0, "PeopleSupport", [](QQmlEngine *, QJSEngine *) -> QObject * { return new PeopleSupport; });
