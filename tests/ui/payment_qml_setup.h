#pragma once

// The payment screen's Qt Quick tests: a sample shop's database in a
// temporary folder (payment methods, document types and their series),
// the start-up wiring of an online device, the sale screen's controller,
// and a router with "/pos" and the real "/payment" route and binding. QML
// reaches it as the singleton PaymentSupport (import Pos.Test.Payment),
// made afresh for every engine.

#include "documents/documents_controller.h"
#include "payment/payment_binding.h"
#include "payment/payment_controller.h"
#include "pos/pos_controller.h"

#include "await_task.h"
#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "core/router.h"
#include "credential_store.h"
#include "database_helper.h"
#include "shell/dependency_injection.h"
#include "shell/file_sharer.h"
#include "loopback_printer.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// Keeps the files handed to the share sheet instead of showing them.
class RecordingFileSharer : public FileSharer
{
public:
    QStringList paths;
    bool share(const QString &path, const QString &) override
    {
        paths.append(path);
        return QFile::exists(path);
    }
};

class PaymentTestSupport : public QObject
{
    Q_OBJECT

public:
    explicit PaymentTestSupport(QObject *parent) : QObject(parent) {}
    ~PaymentTestSupport() override { close(); }

    // Opens "/payment" over the sample shop. Options: "total" (the route's
    // argument, 86.5 when absent), "printer" (direct printing to the
    // loopback printer of startPrinter()). Gives the view's properties
    // {controller, pos}.
    Q_INVOKABLE QVariantMap open(const QVariantMap &options)
    {
        close();
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        CredentialStore::setShared(std::make_shared<CredentialStore>(std::make_shared<InMemoryCredentialBackend>()));
        // No back office: nothing leaves this machine.
        BackofficeAddress::setTemplate(QStringLiteral("http://127.0.0.1:9/"));
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 0);
        prefs->setInt(QStringLiteral("establishmentId"), 1);
        prefs->setString(QStringLiteral("remoteUserId"), QStringLiteral("41"));
        const bool printer = options.value(QStringLiteral("printer")).toBool();
        prefs->setBool(QStringLiteral("directPrintEnabled"), printer);
        if (printer && m_printer) {
            prefs->setString(QStringLiteral("selectedPrinterName"), QStringLiteral("Ticketera de prueba"));
            prefs->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
            prefs->setString(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
            InstallationSettings::instance()->setPrinterPort(m_printer->port());
        }
        TestSupport::outcome(DependencyInjection::init());
        seed();
        m_sharer = std::make_shared<RecordingFileSharer>();
        Container::put<FileSharer>(m_sharer);

        m_pos = std::shared_ptr<PosController>(new PosController(), [](PosController *c) { c->deleteLater(); });
        QQmlEngine::setObjectOwnership(m_pos.get(), QQmlEngine::CppOwnership);
        Container::putPermanent(m_pos);

        m_router = std::make_unique<Router>();
        // Like the window's stack: the page leaves before its controller.
        connect(m_router.get(), &Router::popped, this, &PaymentTestSupport::paymentPageClosed);
        connect(m_router.get(), &Router::cleared, this, [this] { emit paymentPageClosed(); });
        m_router->addRoute(Router::Route{QStringLiteral("/pos"), QString(), {}, {}});
        registerPaymentBindings(*m_router);
        Router::setCurrent(m_router.get());
        m_router->offAllNamed(QStringLiteral("/pos"));
        quint64 page = 0;
        const auto connection = connect(m_router.get(), &Router::pushed, this,
                                        [&page](quint64 id, const QString &) { page = id; });
        const double total = options.contains(QStringLiteral("total")) ? options.value(QStringLiteral("total")).toDouble() : 86.5;
        m_router->toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), total}});
        disconnect(connection);
        if (auto payment = Container::findOrNull<PaymentController>())
            payment->setTimings(PaymentController::Timings{0});
        return m_router->viewProperties(page);
    }

    // A loopback receipt printer for the next open({printer: true}).
    Q_INVOKABLE bool startPrinter()
    {
        m_printer = std::make_unique<LoopbackPrinter>();
        return m_printer->listen();
    }
    Q_INVOKABLE int printedBytes() const { return m_printer ? int(m_printer->received().size()) : 0; }
    Q_INVOKABLE QStringList sharedFiles() const { return m_sharer ? m_sharer->paths : QStringList(); }

    Q_INVOKABLE QString currentRoute() const { return m_router ? m_router->currentRoute() : QString(); }
    Q_INVOKABLE bool paymentRegistered() const { return Container::hasInstance<PaymentController>(); }
    Q_INVOKABLE int storedDocuments() const
    {
        QSqlQuery query(DatabaseHelper::instance().database());
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM documents")) || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    Q_INVOKABLE void close()
    {
        if (m_router) {
            Router::setCurrent(nullptr);
            m_router.reset();
        }
        m_pos.reset();
        m_sharer.reset();
        Container::reset();
        if (m_dir) {
            DatabaseHelper::instance().closeDatabase();
            InstallationSettings::instance()->setPrinterPort(std::nullopt);
            BackofficeAddress::reset();
            CredentialStore::setShared(nullptr);
            AppPaths::resetRoot();
            m_dir.reset();
        }
    }

signals:
    // The payment page left the stack ("Nueva venta", going back).
    void paymentPageClosed();

private:
    // Payment methods, the three sales document types and a series of
    // each for branch 1.
    static void seed()
    {
        QSqlDatabase db = DatabaseHelper::instance().database();
        const QStringList statements = {
            QStringLiteral("INSERT INTO payment_method_types (id, description) VALUES "
                           "('01', 'Efectivo'), ('02', 'Tarjeta de crédito'), ('14', 'Yape'), ('15', 'Plin')"),
            QStringLiteral("INSERT INTO cat_document_types (id, description, created_at) VALUES "
                           "('01', 'FACTURA ELECTRÓNICA', '2026-01-01T00:00:00'), "
                           "('03', 'BOLETA DE VENTA ELECTRÓNICA', '2026-01-01T00:00:00'), "
                           "('80', 'NOTA DE VENTA', '2026-01-01T00:00:00')"),
            QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, updated_at) VALUES "
                           "(1, '01', 'F001', '2026-01-01T00:00:00', '2026-01-01T00:00:00'), "
                           "(1, '03', 'B001', '2026-01-01T00:00:00', '2026-01-01T00:00:00'), "
                           "(1, '80', 'NV01', '2026-01-01T00:00:00', '2026-01-01T00:00:00')"),
        };
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                qFatal("payment test data: %s", qPrintable(query.lastError().text()));
        }
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Router> m_router;
    std::shared_ptr<PosController> m_pos;
    std::shared_ptr<RecordingFileSharer> m_sharer;
    std::unique_ptr<LoopbackPrinter> m_printer;
};

namespace PaymentQmlSetup {

inline QObject *create(QQmlEngine *engine, QJSEngine *)
{
    auto *support = new PaymentTestSupport(engine);
    QQmlEngine::setObjectOwnership(support, QQmlEngine::CppOwnership);
    return support;
}

inline void registerTypes()
{
    qmlRegisterSingletonType<PaymentTestSupport>("Pos.Test.Payment", 1, 0, "PaymentSupport", create);
}

} // namespace PaymentQmlSetup
