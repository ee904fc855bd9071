#pragma once

// The frame's controller for the Qt Quick tests and the screen gallery: real
// LayoutControllers over a signed-in sample user and company, as the QML
// singleton `FrameSupport` of the module Pos.Test.Frame (one per engine,
// that is per QML test file or gallery picture).
//
// A frame is loaded whole when frame() returns, and then no longer depends
// on what is registered or stored: the screen inside it keeps its own
// controllers, database rows and preferences, made before or after. For the
// load, the frame gets its own services (a scripted connectivity, a
// synchronisation service that never runs, the user and company
// repositories over the runner's database, with the back office a closed
// port on 127.0.0.1); the rows it stores for its user and company, the
// preferences it sets, the router and the registrations it swaps are put
// back as they were once it is loaded.

#include "ui/frame/layout_controller.h"

#include "remote/company_repository.h"
#include "remote/connectivity_service.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"
#include "scripted_connectivity.h"

#include "core/container.h"
#include "core/date_time.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class FrameSupport : public QObject
{
    Q_OBJECT

public:
    ~FrameSupport() override
    {
        if (m_router && &Router::current() == m_router.get())
            Router::setCurrent(nullptr);
    }

    // A started frame, loaded, for the options (all optional):
    //   route, arguments   the framed page: its section's menu shows and its
    //                      entry is highlighted (default "/pos")
    //   signedIn           false: no signed-in user, so no menu at all (and
    //                      the route is not shown)
    //   userName, userType the user (default "Ana Quispe", "admin": every
    //                      menu entry)
    //   companyName        the company (default "Comercializadora Ñandú del
    //                      Perú S.A.C.")
    //   establishmentName  the branch (default "Tienda Principal")
    //   selectedMode       the operating mode (default 0, a desktop: the
    //                      sync button shows)
    //   online             the connection badge (default true)
    //   sync               a synchronisation service to ask (default true)
    //   syncProgress       a synchronisation running at that fraction
    //   clock              the moment the clock shows, ISO 8601 (default
    //                      "2025-03-07T09:05:03", local); it stands still
    Q_INVOKABLE LayoutController *frame(const QVariantMap &options = {})
    {
        const bool signedIn = options.value(QStringLiteral("signedIn"), true).toBool();
        const QString route = options.value(QStringLiteral("route"), QStringLiteral("/pos")).toString();

        Swap<ConnectivityService> connectivity(connectivityFor(options.value(QStringLiteral("online"), true).toBool()));
        Swap<SyncService> sync(options.value(QStringLiteral("sync"), true).toBool()
                                   ? std::make_shared<SyncService>(SyncService::Repositories{}, connectivity.mine)
                                   : nullptr);
        Swap<UserRepository> users(std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(deadApi()),
                                                                    std::make_shared<UserLocalDataSource>()));
        Swap<CompanyRepository> companies(std::make_shared<CompanyRepository>(
            std::make_shared<CompanyApiProvider>(deadApi()), std::make_shared<CompanyLocalDataSource>()));
        KeptPreference remoteUserId(QStringLiteral("remoteUserId"), false);
        KeptPreference selectedMode(QStringLiteral("selectedMode"), true);
        KeptPreference establishmentName(QStringLiteral("establishmentName"), false);
        SampleRows rows;

        auto prefs = Preferences::instance();
        if (signedIn) {
            rows.addUser(options.value(QStringLiteral("userName"), QStringLiteral("Ana Quispe")).toString(),
                         options.value(QStringLiteral("userType"), QStringLiteral("admin")).toString());
            prefs->setString(QStringLiteral("remoteUserId"), QString::number(SampleRows::UserRemoteId));
        } else {
            prefs->remove(QStringLiteral("remoteUserId"));
        }
        rows.setCompany(options.value(QStringLiteral("companyName"),
                                      QStringLiteral("Comercializadora Ñandú del Perú S.A.C.")).toString());
        prefs->setInt(QStringLiteral("selectedMode"), options.value(QStringLiteral("selectedMode"), 0).toInt());
        prefs->setString(QStringLiteral("establishmentName"),
                         options.value(QStringLiteral("establishmentName"), QStringLiteral("Tienda Principal")).toString());

        const QString clock = options.value(QStringLiteral("clock"), QStringLiteral("2025-03-07T09:05:03")).toString();
        const std::optional<DateTime> shown = DateTime::parseIso(clock);
        DateTime::setClock([moment = shown.value_or(DateTime())] { return moment; });

        // The menu follows the options only, not the page a router shows.
        Router *pageRouter = &Router::current();
        Router noPage;
        Router::setCurrent(&noPage);
        auto layout = std::make_unique<LayoutController>();
        QQmlEngine::setObjectOwnership(layout.get(), QQmlEngine::CppOwnership);
        bool userIn = false;
        bool companyIn = false;
        connect(layout->account(), &FrameAccount::userChanged, this, [&userIn] { userIn = true; });
        connect(layout->account(), &FrameAccount::companyChanged, this, [&companyIn] { companyIn = true; });
        layout->onInit();
        // Both are read from the database, so they are normally in already.
        const QDeadlineTimer deadline(10000);
        while (!(userIn && companyIn) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        disconnect(layout->account(), nullptr, this, nullptr);
        layout->clock()->stop();
        DateTime::resetClock();
        Router::setCurrent(pageRouter);

        if (signedIn)
            layout->setIndexFromRoute(route, options.value(QStringLiteral("arguments")).toMap());
        const QVariant progress = options.value(QStringLiteral("syncProgress"));
        if (progress.isValid() && !progress.isNull())
            layout->syncStatus()->showSyncingForTesting(progress.toDouble());

        m_frames.push_back(std::move(layout));
        return m_frames.back().get();
    }

    // A router with the framed routes, made the current one and opened at
    // `route`: the menus' entries open pages in it.
    Q_INVOKABLE QObject *router(const QString &route = QString(), const QVariantMap &arguments = {})
    {
        if (!m_router) {
            m_router = std::make_unique<Router>();
            QQmlEngine::setObjectOwnership(m_router.get(), QQmlEngine::CppOwnership);
            for (const char *name : {"/pos", "/documents", "/customers", "/quotations", "/items", "/categories",
                                     "/cashes", "/configurations"})
                m_router->addRoute({QString::fromUtf8(name), QStringLiteral("qrc:/x.qml"), {}, {}});
        }
        Router::setCurrent(m_router.get());
        if (!route.isEmpty())
            m_router->offAllNamed(route, arguments);
        return m_router.get();
    }

private:
    static QString deadApi() { return QStringLiteral("http://127.0.0.1:9/api/"); }

    // The connectivity announces nothing while a page is shown: its
    // debounce outlasts any test or picture.
    static std::shared_ptr<ConnectivityService> connectivityFor(bool online)
    {
        auto service = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>(online),
                                                             std::chrono::hours(24));
        service->onInit();
        return service;
    }

    // While it lives, `mine` is the registered T (none when null); then the
    // registration found before comes back (a lazy one as the instance it
    // had built).
    template<typename T>
    struct Swap {
        explicit Swap(std::shared_ptr<T> instance) : mine(std::move(instance))
        {
            kind = Container::kindOf<T>();
            if (kind) {
                previous = Container::findOrNull<T>();
                Container::remove<T>(QString(), true);
            }
            if (mine)
                Container::put(mine);
        }
        ~Swap()
        {
            Container::remove<T>(QString(), true);
            if (!previous)
                return;
            if (kind == Container::Kind::Permanent)
                Container::putPermanent(previous);
            else
                Container::put(previous);
        }
        Swap(const Swap &) = delete;
        Swap &operator=(const Swap &) = delete;

        std::shared_ptr<T> mine;
        std::shared_ptr<T> previous;
        std::optional<Container::Kind> kind;
    };

    // A preference as it was (a number or a text), put back on leaving.
    struct KeptPreference {
        KeptPreference(QString key, bool number) : key(std::move(key)), number(number)
        {
            auto prefs = Preferences::instance();
            if (number) {
                if (const auto kept = prefs->getInt(this->key))
                    value = *kept;
            } else if (const auto kept = prefs->getString(this->key)) {
                value = *kept;
            }
        }
        ~KeptPreference()
        {
            auto prefs = Preferences::instance();
            if (!value.isValid())
                prefs->remove(key);
            else if (number)
                prefs->setInt(key, value.toLongLong());
            else
                prefs->setString(key, value.toString());
        }
        KeptPreference(const KeptPreference &) = delete;
        KeptPreference &operator=(const KeptPreference &) = delete;

        QString key;
        bool number;
        QVariant value;
    };

    // The frame's user (with every menu grant) and company, stored in a
    // transaction that is rolled back on leaving: the database is left as it
    // was (closed again, or gone, when it was), and the frame shows its own
    // company whatever the page stored.
    struct SampleRows {
        static constexpr qint64 UserRemoteId = 9001;

        SampleRows()
            : existed(DatabaseHelper::databaseExists())
            , wasOpen(DatabaseHelper::instance().isOpen())
            , db(DatabaseHelper::instance().database())
        {
            transaction.emplace(db);
        }
        ~SampleRows()
        {
            transaction.reset();
            db = QSqlDatabase();
            if (wasOpen)
                return;
            if (existed)
                DatabaseHelper::instance().closeDatabase();
            else
                DatabaseHelper::deleteDatabase();
        }
        SampleRows(const SampleRows &) = delete;
        SampleRows &operator=(const SampleRows &) = delete;

        void addUser(const QString &name, const QString &type)
        {
            const qint64 user = Sql::insert(db, QStringLiteral("users"),
                                            {{"remote_id", UserRemoteId}, {"name", name}, {"type", type},
                                             {"establishment_id", 1}, {"created_at", Stamp}, {"updated_at", Stamp}});
            for (const char *value : {"documents", "pos", "items", "cash", "configuration"}) {
                QVariant id = Sql::scalar(db, QStringLiteral("SELECT id FROM module WHERE value = ? LIMIT 1"),
                                          {QString::fromUtf8(value)});
                if (id.isNull())
                    id = Sql::insert(db, QStringLiteral("module"),
                                     {{"id", Sql::scalar(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM module"))},
                                      {"value", QString::fromUtf8(value)}});
                Sql::insert(db, QStringLiteral("module_user"), {{"module_id", id}, {"user_id", user}});
            }
        }

        void setCompany(const QString &name)
        {
            Sql::exec(db, QStringLiteral("DELETE FROM companies"));
            Sql::insert(db, QStringLiteral("companies"),
                        {{"name", name}, {"trade_name", name}, {"number", "20123456789"}, {"created_at", Stamp},
                         {"updated_at", Stamp}});
        }

        static inline const QString Stamp = QStringLiteral("2025-03-01T09:00:00.000Z");
        bool existed;
        bool wasOpen;
        QSqlDatabase db;
        std::optional<Transaction> transaction; // never committed
    };

    std::vector<std::unique_ptr<LayoutController>> m_frames;
    std::unique_ptr<Router> m_router;
};

inline const int frameSupportRegistration = qmlRegisterSingletonType<FrameSupport>(
    "Pos.Test.Frame", 1, 0, "FrameSupport", [](QQmlEngine *, QJSEngine *) -> QObject * { return new FrameSupport; });
