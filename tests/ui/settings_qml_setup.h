#pragma once

// The settings views' Qt Quick tests and the screen gallery. install() points
// every test file's application folder at a temporary one.

#include "core/app_paths.h"
#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/configuration_local_data_source.h"
#include "printing/printer_backend.h"
#include "printing/printer_service.h"
#include "remote/configuration_api_provider.h"
#include "remote/configuration_repository.h"
#include "server/local_server_service.h"
#include "ui/settings/configurations_controller.h"
#include "ui/settings/settings_bindings.h"

#include <QCoroTask>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace SettingsQmlSetup {

inline void install(QQmlEngine *)
{
    static QTemporaryDir root;
    AppPaths::setRoot(root.path());
}

} // namespace SettingsQmlSetup

// A printer platform whose scans find the sample printers at once.
class SamplePrinterBackend : public PrinterBackend
{
public:
    QList<PrinterConnectionPtr> network;
    QList<PrinterConnectionPtr> usb;

    QCoro::Task<void> requestPrinters(PrinterConnectionType type) override
    {
        emit printersChanged(type == PrinterConnectionType::Usb ? usb : network);
        co_return;
    }
    void stopScan() override {}
    QCoro::Task<QList<PrinterConnectionPtr>> bondedDevices() override { co_return {}; }
    PrinterConnectionPtr serialConnection(const QString &, const QString &) override { return nullptr; }
    QCoro::Task<bool> requestBluetoothPermission() override { co_return true; }
};

// The settings screen and the error-log viewer for their tests and the
// screen gallery: the controller the settings route makes, over the
// runner's temporary folder, with sample printers from a printer platform
// that finds them without looking at any network, the tenant's
// configuration, the shop server on 127.0.0.1 and the error log written as
// a picture needs it. QML reaches it as the singleton SettingsSupport
// (import Pos.Tests.Settings).
class SettingsSupport : public QObject
{
    Q_OBJECT

public:
    ~SettingsSupport() override { reset(); }

    // Prepares a visit of the settings screen in `mode` (0 online, 1
    // client, 2 server): two network printers and a USB one to be found,
    // scans that take no time.
    Q_INVOKABLE void prepare(int mode)
    {
        reset();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), mode);
        // No printer chosen yet (an earlier visit in the same folder may
        // have chosen one).
        PrinterService::removeSelectedPrinter(*Preferences::instance());
        m_backend = std::make_shared<SamplePrinterBackend>();
        m_backend->network = {PrinterService::makeRecord(QStringLiteral("Impresora Red 192.168.1.200"),
                                                         QStringLiteral("192.168.1.200"), PrinterConnectionType::Network),
                              PrinterService::makeRecord(QStringLiteral("Impresora Red 192.168.1.201"),
                                                         QStringLiteral("192.168.1.201"), PrinterConnectionType::Network)};
        m_backend->usb = {PrinterService::makeRecord(QStringLiteral("EPSON TM-T20III"), QStringLiteral("TM-T20III"),
                                                     PrinterConnectionType::Usb)};
        m_printers = std::make_shared<PrinterService>(m_backend);
        setScanTime(std::chrono::milliseconds(0));
        Container::put<PrinterService>(m_printers);
    }

    // The printer scans find nothing.
    Q_INVOKABLE void findNoPrinters()
    {
        m_backend->network.clear();
        m_backend->usb.clear();
    }
    // A scan lasts until the support goes.
    Q_INVOKABLE void slowScans() { setScanTime(std::chrono::hours(1)); }

    // The printer chosen before (as the printers sheet stores it).
    Q_INVOKABLE void saveNetworkPrinter(const QString &name, const QString &address)
    {
        PrinterDevice device;
        device.name = name;
        device.address = address;
        device.type = QStringLiteral("network");
        PrinterService::saveSelectedPrinter(*Preferences::instance(), device);
    }

    // The tenant's configuration and inventory configuration, stored.
    Q_INVOKABLE void storeConfiguration()
    {
        auto configurations = std::make_shared<ConfigurationLocalDataSource>();
        auto inventory = std::make_shared<InventoryConfigurationLocalDataSource>();
        configurations->insertItem(Configuration::fromMap({{"id", 3}, {"send_auto", true}, {"stock", true},
                                                           {"enable_whatsapp", true}, {"enable_barcode", true},
                                                           {"percentage_igv", 0.18}, {"decimal_quantity", 2},
                                                           {"formats", "default"}, {"affectation_igv_type_id", "10"}}));
        inventory->insertItem(InventoryConfiguration::fromMap({{"id", 4}, {"stock_control", true}}));
        Container::put(std::make_shared<ConfigurationRepository>(
            std::make_shared<ConfigurationApiProvider>(QStringLiteral("http://127.0.0.1:9/api/")), configurations,
            inventory));
    }

    // The shop server, on 127.0.0.1: running when `running`.
    Q_INVOKABLE void useLocalServer(bool running)
    {
        auto server = std::make_shared<LocalServerService>(0);
        server->setListenAddress(QHostAddress::LocalHost);
        Container::put(server);
        if (running)
            QCoro::waitFor(server->start(0));
    }

    // The settings route opened: its controller.
    Q_INVOKABLE QObject *open()
    {
        m_router = std::make_unique<Router>();
        registerSettingsBindings(*m_router);
        Router::setCurrent(m_router.get());
        m_router->offAllNamed(QStringLiteral("/configurations"));
        auto controller = Container::find<ConfigurationsController>();
        ConfigurationsController::Timings timings;
        timings.tabChangeScanDelay = timings.usbFallbackWait = timings.afterScan = timings.fallbackAfterScan =
            std::chrono::milliseconds(0);
        controller->setTimings(timings);
        return controller.get();
    }

    // The error log holds `text` (an empty file when empty).
    Q_INVOKABLE void writeErrorLog(const QString &text)
    {
        QFile file(AppPaths::errorLogFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }
    Q_INVOKABLE void removeErrorLog() { QFile::remove(AppPaths::errorLogFile()); }

    // The viewer's spinner and the printer's busy veil (the log is read, and
    // a printer answers, faster than a picture is taken).
    Q_INVOKABLE void showLogLoading(QObject *controller)
    {
        if (auto *settings = qobject_cast<ConfigurationsController *>(controller))
            settings->errorLog()->showLoadingForTesting();
    }
    Q_INVOKABLE void showPrinterBusy(QObject *controller)
    {
        if (auto *settings = qobject_cast<ConfigurationsController *>(controller))
            settings->printers()->showBusyForTesting();
    }

    Q_INVOKABLE void reset()
    {
        if (m_router) {
            Router::setCurrent(nullptr);
            m_router.reset();
        }
        Container::reset();
        m_printers.reset();
        m_backend.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    void setScanTime(std::chrono::milliseconds time)
    {
        PrinterTimings timings;
        timings.usbScan = timings.bleScan = timings.otherScan = time;
        timings.usbRescan = timings.afterRescan = std::chrono::milliseconds(0);
        m_printers->setTimings(timings);
    }

    std::unique_ptr<Router> m_router;
    std::shared_ptr<SamplePrinterBackend> m_backend;
    std::shared_ptr<PrinterService> m_printers;
};

inline const int settingsSupportRegistration = qmlRegisterSingletonType<SettingsSupport>(
    "Pos.Tests.Settings", 1, 0, "SettingsSupport", [](QQmlEngine *, QJSEngine *) -> QObject * {
        return new SettingsSupport;
    });
