#pragma once

// The sale screen over real parts: a temporary application root with a real
// master.db holding a small sample shop, the preferences of a signed-in
// cashier, an in-memory credential store, the start-up wiring of a
// standalone device (mode 0) with its providers pointed at a closed loopback
// port (no back office) or at the back-office double, a scripted
// connectivity (offline unless told otherwise), a Router and a UiMessages
// double. makeController() registers a PosController as the sale screen's
// binding does and runs its start-up.
//
// One fixture at a time per process (it owns the process-wide container,
// router, messages, clock and paths while it lives).

#include "ui_messages_double.h"

#include "models/item.h"
#include "models/person.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class BackofficeDouble;
class ConnectivityService;
class PosController;
class QTemporaryDir;
class Router;
class ScriptedConnectivitySource;

class PosFixture
{
public:
    struct Options {
        // Start the back-office double and point the providers at it.
        bool withBackoffice = false;
        // The connectivity the scripted source reports at start.
        bool online = false;
        // Leave an open cash session for the cashier in the database.
        bool openCash = true;
        // The cashier's back-office id as stored in "remoteUserId"
        // (empty: the key is absent).
        QString remoteUserId = QStringLiteral("3");
        // Give the cashier the permission "sales.purchase_unit_price".
        bool purchasePricePermission = true;
        // Register the routes "/pos", "/payment", "/documents" and
        // "/barcode-scanner" as stand-ins (no view) when no route table is
        // installed by the caller.
        bool standInRoutes = true;
    };

    // Sample shop ids (local ids unless named remote).
    struct Sample {
        // Items (local ids).
        static constexpr qint64 cola = 1;        // "Gaseosa Cola 500ml", 2.50, favourite, Bebidas
        static constexpr qint64 water = 2;       // "Agua Mineral 625ml", 1.80, favourite, Bebidas
        static constexpr qint64 rice = 3;        // "Arroz Extra 1kg", 4.20, units BX x12 48.00, PK x6 24.50, DZN inactive
        static constexpr qint64 milk = 4;        // "Leche Evaporada 400g", 3.60, exonerated ("20")
        static constexpr qint64 detergent = 5;   // "Detergente 1kg", 9.90, favourite, Limpieza
        static constexpr qint64 noPrice = 6;     // "Producto sin precio", 0.00
        static constexpr qint64 cookies = 7;     // "Ñandú Galletas", 1.20
        static constexpr int itemCount = 7;
        // Barcodes.
        static inline const QString colaBarcode = QStringLiteral("7750001000011");
        static inline const QString riceBarcode = QStringLiteral("7750001000035");
        // Category back-office ids.
        static constexpr qint64 drinksCategory = 10;   // "Bebidas"
        static constexpr qint64 groceryCategory = 11;  // "Abarrotes"
        static constexpr qint64 cleaningCategory = 12; // "Limpieza"
        // Customers: local id 1 is "Ana Torres" (back-office 7); the walk-in
        // customer "CLIENTES - VARIOS" (back-office 1) has local id 2.
        static constexpr qint64 ana = 1;
        static constexpr qint64 walkIn = 2;
        static constexpr qint64 company = 3;     // "Comercial Andina S.A.C.", RUC, back-office 8
        static constexpr qint64 unsynced = 4;    // "Luis Ñique", no back-office id
        // The cashier: local and back-office id 3; the establishment and
        // warehouse 1.
        static constexpr qint64 cashier = 3;
    };

    explicit PosFixture(Options options);
    PosFixture();
    ~PosFixture();
    PosFixture(const PosFixture &) = delete;
    PosFixture &operator=(const PosFixture &) = delete;

    const Options &options() const { return m_options; }
    QString rootPath() const;
    Router &router() { return *m_router; }
    UiMessagesDouble &messages() { return m_messages; }
    BackofficeDouble *backoffice() { return m_backoffice.get(); }
    std::shared_ptr<ConnectivityService> connectivity() const { return m_connectivity; }
    // Reports the connectivity at once (the service settles without delay).
    void setOnline(bool online);

    // Registers a PosController as the binding does (permanent, group
    // "session", also as SaleCart, owned by C++) with waits of
    // 0 ms, and runs its start-up to the end when `init`.
    std::shared_ptr<PosController> makeController(bool init = true);
    // Drops the registered controller (as a sign-out does) and processes the
    // deferred deletion.
    void dropController();

    // Reads an item of the sample shop with its units (warehouse 1).
    Item item(qint64 localId) const;
    Person person(qint64 localId) const;

    // Database helpers for the tests.
    void setPreference(const QString &key, const QVariant &value);
    void setIgvRate(double rate);
    void setStockControl(bool on);
    void closeCash();
    // Adds `count` customers named `prefix` + number (DNI, no back-office id).
    void addCustomers(const QString &prefix, int count);
    // Adds `count` items "<prefix> <n>" (favourite when `favorite`) with
    // stock in warehouse 1; returns the first new local id.
    qint64 addItems(const QString &prefix, int count, bool favorite = false, qint64 categoryRemoteId = 11);
    // Adds `count` categories "<prefix> <n>".
    void addCategories(const QString &prefix, int count);
    // Runs a statement on master.db.
    void exec(const QString &sql, const QVariantList &args = {});
    QVariant scalar(const QString &sql, const QVariantList &args = {});

private:
    void seed();

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousRoot;
    std::unique_ptr<Router> m_router;
    UiMessagesDouble m_messages;
    std::unique_ptr<BackofficeDouble> m_backoffice;
    std::shared_ptr<ConnectivityService> m_connectivity;
    ScriptedConnectivitySource *m_source = nullptr;
};
