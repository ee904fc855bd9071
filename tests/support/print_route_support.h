#pragma once

// Shared pieces of the print and PDF route tests: short printer waits, the
// desktop's printer choice, and the company and branch rows a client sends.

#include "core/preferences.h"
#include "models/company.h"
#include "models/establishment.h"
#include "printing/printer_service.h"

#include <QString>
#include <QVariantMap>

#include <chrono>

namespace PrintRouteSupport {

inline PrinterTimings shortTimings()
{
    using namespace std::chrono_literals;
    PrinterTimings t;
    const auto small = 20ms;
    t.usbScan = t.bleScan = t.otherScan = t.usbRescan = t.afterRescan = small;
    t.classicAfterClose = t.connectSettle = t.attemptSettle = t.afterAttempt = t.afterForcedDisconnect = small;
    t.sendSettle = t.sendRetryPause = t.sendDisconnectSettle = t.classicAfterWrite = small;
    t.documentRetryPause = small;
    t.portCheckLimit = 300ms;
    t.networkSendLimit = 1000ms;
    t.classicOpenLimit = t.operationLimit = 2000ms;
    return t;
}

// The printer chosen on the desktop (its preferences).
inline void usePrinter(const QString &name, const QString &address, const QString &type = QStringLiteral("network"))
{
    const auto preferences = Preferences::instance();
    preferences->setString(QString::fromLatin1(PrinterService::selectedPrinterNameKey), name);
    preferences->setString(QString::fromLatin1(PrinterService::selectedPrinterAddressKey), address);
    preferences->setString(QString::fromLatin1(PrinterService::selectedPrinterTypeKey), type);
}

inline QVariantMap companyRow()
{
    Company c;
    c.name = QStringLiteral("BODEGA DEMO SAC");
    c.tradeName = QStringLiteral("Bodega Demo");
    c.number = QStringLiteral("20123456789");
    return c.toMapForDb();
}

inline QVariantMap establishmentRow()
{
    Establishment e;
    e.id = 1;
    e.description = QStringLiteral("Principal");
    e.address = QStringLiteral("Av. Lima 123");
    e.code = QStringLiteral("0000");
    return e.toMapForDb();
}

} // namespace PrintRouteSupport
