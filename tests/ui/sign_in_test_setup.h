/*
 * Gives QML tests live controllers and then lets them read back what those controllers did.
 * createController() comes first: it clears the previous visit, then builds the folder, credential
 * store, back office, container entry and router that the sign-in controller works over.
 * branchList() relies on that same store and back office, while the server selection and the
 * scanner need neither. After the screen acts, the tests read the route, the recorded login
 * requests, the dialog's decisions and the stored mode. Application root, container, current
 * router, shared credentials and back-office address are process-wide, so reset() undoes them
 * between visits.
 */
#pragma once

// What the sign-in screen's Qt Quick Tests need from C++: a real
// SignInController over a temporary application folder, an in-memory
// credential store and the back-office double on 127.0.0.1, and a router
// whose pages are placeholders. QML reaches it as the singleton
// SignInTestSupport (import Pos.Tests.SignIn).

#include "ui/signin/sign_in_controller.h"
#include "ui/pickers/server_selection_controller.h"
#include "ui/scanner/scanner_controller.h"
#include "ui/establishments/establishments_list_controller.h"

#include "remote/auth_provider.h"
#include "remote/auth_repository.h"
#include "backoffice_double.h"
#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "remote/credential_store.h"
#include "remote/establishment_api_provider.h"
#include "remote/establishment_repository.h"
#include "server/service_discovery_service.h"
#include "shell/video_source.h"
#include "app_root.h"
#include "memory_credentials.h"

#include <QObject>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

// Owns each controller it hands to QML. A pointer from one of the creating methods dangles once
// that method is called again, because the new object replaces the old one.
class SignInTestSupport : public QObject
{
    Q_OBJECT

public:
    // Destroying the members alone would leave the process-wide settings pointing at dead objects,
    // so the full teardown runs while the members still exist.
    ~SignInTestSupport() override { reset(); }

    // A controller for the screen, in `mode`, with an account
    // "caja1@tienda.pe" / "clave-1" at the back office.
    Q_INVOKABLE QObject *createController(int mode)
    {
        // Must come before the root is moved: otherwise m_previousRoot would record the last
        // visit's temporary folder instead of the real root.
        reset();
        m_dir = std::make_unique<QTemporaryDir>();
        // The root moves before the mode is written, so that the preference is set with the
        // temporary folder in place.
        m_previousRoot = TestSupport::moveAppRoot(m_dir->path());
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), mode);
        m_store = TestSupport::useMemoryCredentials();
        m_office = std::make_unique<BackofficeDouble>();
        m_office->start();
        m_office->addAccount(QStringLiteral("caja1@tienda.pe"), QStringLiteral("clave-1"), 41);
        BackofficeAddress::setTemplate(m_office->baseUrl());
        // Provider and repository get the same store, so both work on one set of credentials.
        Container::put(std::make_shared<AuthRepository>(
            std::make_shared<AuthProvider>(QStringLiteral("tienda"), nullptr, Logger::shared(), m_store), m_store));
        m_router = std::make_unique<Router>();
        // These routes have an empty page, which is enough for a navigation to show up in
        // currentRoute() without loading another screen.
        for (const QString &name : {QStringLiteral("/sign-in"), QStringLiteral("/splash"),
                                    QStringLiteral("/establishment-list"), QStringLiteral("/pos")})
            m_router->addRoute(Router::Route{name, QString(), {}, {}});
        Router::setCurrent(m_router.get());
        m_router->offAllNamed(QStringLiteral("/sign-in"));
        m_controller = std::make_unique<SignInController>();
        // Timings and ownership are settled before onInit() sets the controller going.
        m_controller->setTimings(SignInController::Timings{0});
        // QML takes ownership of a parentless object returned from an invokable method. Without
        // this the garbage collector could delete what the unique_ptr also deletes.
        QQmlEngine::setObjectOwnership(m_controller.get(), QQmlEngine::CppOwnership);
        m_controller->onInit();
        return m_controller.get();
    }

    // The server dialog's state with no network search, `current` chosen.
    Q_INVOKABLE QObject *createServerSelection(const QString &current)
    {
        m_selection = std::make_unique<ServerSelectionController>(nullptr, current);
        QQmlEngine::setObjectOwnership(m_selection.get(), QQmlEngine::CppOwnership);
        m_selection->open();
        // The count restarts with each dialog, so a test can check that one dialog decided exactly
        // once.
        m_decisions = 0;
        connect(m_selection.get(), &ServerSelectionController::decided, this, [this] {
            ++m_decisions;
            // decision() yields an optional. A chosen address is kept as it is, and an empty
            // optional becomes the marker "<cancelado>", which sets a cancel apart from an empty
            // address.
            const auto choice = QCoro::waitFor(m_selection->decision());
            m_lastDecision = choice ? *choice : QStringLiteral("<cancelado>");
        });
        return m_selection.get();
    }
    Q_INVOKABLE int decisions() const { return m_decisions; }
    Q_INVOKABLE QString lastDecision() const { return m_lastDecision; }

    // The client mode's server shown as found or read (`fieldText` in the
    // field).
    Q_INVOKABLE void showServer(const QString &address, const QString &fieldText)
    {
        if (m_controller)
            m_controller->server()->setServer(address, fieldText);
    }

    // Sign-ins wait at the back office until the support goes.
    Q_INVOKABLE void holdSignIns()
    {
        // Delays just this one request, unlike the hold in branchList(), which names no method or
        // path. Before createController() there is no back office and the call does nothing.
        if (m_office)
            m_office->setDelay(QStringLiteral("POST"), QStringLiteral("auth/login"), 600000);
    }

    // The server dialog's search, on 127.0.0.1 only: a shop server that
    // answers its health check when `answering` (its address is returned),
    // else one that never answers, so the search runs until the support
    // goes.
    Q_INVOKABLE QString useLocalServerSearch(bool answering)
    {
        // Call this after createController(), whose reset() would destroy the server again.
        m_shopServer = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, so the real number can be read only after
        // listening.
        m_shopServer->listen(QHostAddress::LocalHost, 0);
        const int port = m_shopServer->serverPort();
        QTcpServer *server = m_shopServer.get();
        connect(server, &QTcpServer::newConnection, server, [server, answering, port] {
            // One signal can stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                socket->setParent(server);
                // The connection stays open and silent, so a probe connects but gets no reply.
                if (!answering)
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [socket, port] {
                    // A request may arrive in pieces. Peeking leaves the bytes in the buffer, so
                    // the next readyRead sees them again together with the new ones, until the
                    // blank line that ends the headers is there.
                    if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    const QByteArray body = QStringLiteral("{\"status\":\"ok\",\"service\":\"%1\",\"port\":%2}")
                                                .arg(QLatin1String(ServiceDiscoveryService::serviceName))
                                                .arg(port)
                                                .toUtf8();
                    // The length is counted on the UTF-8 bytes, as HTTP requires, not on the
                    // characters of the string.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending reply has been written out.
                    socket->disconnectFromHost();
                });
            }
        });
        ServiceDiscoveryService::Limits limits;
        if (!answering) {
            // An hour outlasts a test, so the silent server is not given up on. When answering,
            // the default limits stay.
            limits.probeTimeout = std::chrono::hours(1);
            limits.verifyTimeout = std::chrono::hours(1);
        }
        // The target list holds one host and the port picked above, which keeps the search off the
        // real network.
        Container::put(std::make_shared<ServiceDiscoveryService>(
            [port] { return DiscoveryTargets{{QStringLiteral("127.0.0.1")}, port}; }, nullptr, nullptr, limits));
        return ServiceDiscoveryService::serverUrl(QStringLiteral("127.0.0.1"), port);
    }

    // The branch list over the back office's branches (entries
    // {description, address}); its load waits at the back office when
    // `hold`.
    Q_INVOKABLE QObject *branchList(const QVariantList &branches, bool hold)
    {
        QList<QVariantMap> records;
        for (const QVariant &branch : branches)
            records.append(branch.toMap());
        // Needs createController() first, since back office and store are used unchecked. An entry
        // that is not a map becomes an empty record.
        m_office->seed(QStringLiteral("establishments"), records);
        // Takes the place of a sign-in: the branch request can carry a token the back office
        // accepts.
        m_store->setToken(m_office->validToken());
        Preferences::instance()->setString(QStringLiteral("subdomain"), QStringLiteral("tienda"));
        // Set before onInit(), so that the first load already meets the delay.
        if (hold)
            m_office->setDelay(600000);
        m_branches = std::make_unique<EstablishmentsListController>(
            std::make_shared<EstablishmentRepository>(std::make_shared<EstablishmentApiProvider>(m_office->apiUrl())));
        m_branches->setTimings(EstablishmentsListController::Timings{0});
        QQmlEngine::setObjectOwnership(m_branches.get(), QQmlEngine::CppOwnership);
        m_branches->onInit();
        return m_branches.get();
    }

    // A scanner screen's state (0 barcode, 1 shop-server QR) on a device
    // without a camera.
    Q_INVOKABLE QObject *scannerWithoutCamera(int kind)
    {
        auto source = std::make_unique<FrameFeedVideoSource>();
        // Has to happen before the move below, after which `source` is null.
        source->setCameraAvailable(false);
        m_scanner = std::make_unique<ScannerController>(ScannerController::Kind(kind), std::move(source));
        QQmlEngine::setObjectOwnership(m_scanner.get(), QQmlEngine::CppOwnership);
        m_scanner->start();
        return m_scanner.get();
    }

    Q_INVOKABLE QString currentRoute() const { return m_router ? m_router->currentRoute() : QString(); }
    Q_INVOKABLE int loginRequests() const
    {
        return m_office ? int(m_office->requests(QStringLiteral("POST"), QStringLiteral("auth/login")).size()) : 0;
    }
    Q_INVOKABLE QString lastLoginUser() const
    {
        if (!m_office)
            return {};
        const auto logins = m_office->requests(QStringLiteral("POST"), QStringLiteral("auth/login"));
        // Reads the name from the JSON body of the newest login request; empty when none was made.
        return logins.isEmpty() ? QString() : logins.last().jsonObject().value(QStringLiteral("username")).toString();
    }
    // Gives -1 when no mode is stored, which is none of the modes in use.
    Q_INVOKABLE int storedMode() const { return int(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1)); }

    Q_INVOKABLE void reset()
    {
        // Controllers go first, while the services, router and servers they may still use are
        // alive.
        m_branches.reset();
        m_scanner.reset();
        m_controller.reset();
        Container::reset();
        // Cleared before the router is destroyed, so the current router never points at freed
        // memory.
        Router::setCurrent(nullptr);
        m_router.reset();
        m_office.reset();
        m_shopServer.reset();
        CredentialStore::setShared(nullptr);
        m_store.reset();
        BackofficeAddress::reset();
        // The folder doubles as the sign that the root was moved. A repeated reset() finds it null
        // and does not restore the root twice; the root goes back before the folder is deleted
        // from disk.
        if (m_dir) {
            TestSupport::restoreAppRoot(m_previousRoot);
            m_dir.reset();
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Meaningful only while m_dir is set.
    QString m_previousRoot;
    std::shared_ptr<CredentialStore> m_store;
    std::unique_ptr<BackofficeDouble> m_office;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<SignInController> m_controller;
    std::unique_ptr<ServerSelectionController> m_selection;
    std::unique_ptr<EstablishmentsListController> m_branches;
    std::unique_ptr<ScannerController> m_scanner;
    std::unique_ptr<QTcpServer> m_shopServer;
    int m_decisions = 0;
    QString m_lastDecision;
};

// An inline variable is initialised once per program, however many sources include the header, and
// that initialisation registers the type without a call from the runner.
inline const int signInTestSupportRegistration = qmlRegisterSingletonType<SignInTestSupport>(
    "Pos.Tests.SignIn", 1, 0, "SignInTestSupport", [](QQmlEngine *, QJSEngine *) -> QObject * {
        // The engine asks for the object on first use and owns it, so the destructor's reset()
        // runs when the engine goes.
        return new SignInTestSupport;
    });
