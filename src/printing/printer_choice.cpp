/*
 * Keeps the user's printer choice in the preferences and turns it back into a usable device. The
 * choice is stored in two parts: address, type and name under fixed keys, and the platform record
 * under keys derived from the device address. Loading reads the fixed keys under rules that depend
 * on who asks, and rebuilds the platform record for the screen reader only. Removing must
 * therefore know the address before it clears the fixed keys. Failures while loading are reported
 * and end as no printer or no record.
 */
#include "printer_service.h"

#include "printer_transport.h"

#include "core/installation_settings.h"
#include "core/preferences.h"

// The printer choice in the preference store, and the platform records
// rebuilt from it.

using namespace PrinterTypes;

// Picks the connection class for a type; no type means classic Bluetooth, which has no code among
// the connection types. The result is a new, unconnected record.
PrinterConnectionPtr PrinterService::makeRecord(const QString &name, const QString &address,
                                                std::optional<PrinterConnectionType> type)
{
    if (!type)
        return std::make_shared<ClassicBluetoothConnection>(address, name);
    switch (*type) {
    case PrinterConnectionType::Usb:
#ifdef Q_OS_WIN
        // The spooler record takes a single string and uses it as both name and address, so the
        // separate name is not passed.
        return std::make_shared<WindowsSpoolerConnection>(address);
#else
        return std::make_shared<CupsPrinterConnection>(address, name);
#endif
    case PrinterConnectionType::Ble:
        return std::make_shared<BlePrinterConnection>(address, name);
    case PrinterConnectionType::Network:
        // The port is not part of the saved choice: it comes from the installation setting each
        // time a record is made.
        return std::make_shared<NetworkPrinterConnection>(address, quint16(InstallationSettings::instance()->printerPort()), name);
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

void PrinterService::saveSelectedPrinter(Preferences &preferences, const PrinterDevice &device)
{
    preferences.setString(QString::fromLatin1(selectedPrinterAddressKey), device.address);
    preferences.setString(QString::fromLatin1(selectedPrinterTypeKey), device.type);
    preferences.setString(QString::fromLatin1(selectedPrinterNameKey), device.name);
    // Without a platform record only the three fixed keys are written, and a later rebuildRaw
    // depends on what is stored under this address.
    if (!device.raw)
        return;
    // A record with no connection type is stored as -1 on either branch, and rebuildRaw then goes
    // by the device type.
    const bool thermal = device.raw->connectionType().has_value() || device.type != Classic;
    // A null name is written as an empty, non-null string, because rebuildRaw gives up when the
    // name entry is missing.
    preferences.setString(rawNameKey(device.address), device.raw->name().isNull() ? QString(QLatin1String(""))
                                                                                  : device.raw->name());
    preferences.setString(rawAddressKey(device.address), device.raw->address());
    preferences.setInt(rawTypeKey(device.address),
                       thermal ? printerConnectionTypeCode(device.raw->connectionType()) : -1);
}

void PrinterService::removeSelectedPrinter(Preferences &preferences)
{
    // Read before the removals below, since the record's keys are built from this address and
    // could not be found afterwards.
    const auto address = preferences.getString(QString::fromLatin1(selectedPrinterAddressKey));
    preferences.remove(QString::fromLatin1(selectedPrinterAddressKey));
    preferences.remove(QString::fromLatin1(selectedPrinterTypeKey));
    preferences.remove(QString::fromLatin1(selectedPrinterNameKey));
    if (address) {
        preferences.remove(rawNameKey(*address));
        preferences.remove(rawAddressKey(*address));
        preferences.remove(rawTypeKey(*address));
    }
}

// Rebuilds the platform record saved for an address, or gives null when one of its three entries
// is missing or reading fails. A null result does not stop loadSelectedPrinter, which returns the
// device without a record.
PrinterConnectionPtr PrinterService::rebuildRaw(const Preferences &preferences, const QString &address,
                                                const QString &deviceType)
{
    try {
        const auto name = preferences.getString(rawNameKey(address));
        const auto rawAddress = preferences.getString(rawAddressKey(address));
        const bool hasType = preferences.contains(rawTypeKey(address));
        // The presence of the type is tested apart from its value, because -1 is a legitimate
        // stored value meaning no type.
        if (!name || !rawAddress || !hasType)
            return nullptr;
        const auto type = printerConnectionTypeFromCode(preferences.getIntOr(rawTypeKey(address), -1));
        // The class is chosen by the device type first and overridden by a stored type. A BLE
        // device stored with -1 becomes a BLE record, one stored with 2 a network record.
        PrinterConnectionType kind = deviceType == Usb ? PrinterConnectionType::Usb
            : isBle(deviceType)                          ? PrinterConnectionType::Ble
                                                         : PrinterConnectionType::Network;
        if (type)
            kind = *type;
        auto record = makeRecord(*name, *rawAddress, kind);
        // makeRecord has set the type of the chosen class; this puts back the stored one, which
        // may be none, so the record matches what was saved.
        record->setConnectionType(type);
        return record;
    } catch (...) {
        say(QStringLiteral("Error reconstruyendo raw printer: ") + currentError());
    }
    return nullptr;
}

// Each reader has its own idea of a complete choice: which entries must exist, which get a
// default, and whether a platform record is attached. Exceptions are reported and answered as no
// saved printer.
std::optional<PrinterDevice> PrinterService::loadSelectedPrinter(const Preferences &preferences,
                                                                 SavedPrinterReader reader)
{
    try {
        const auto name = preferences.getString(QString::fromLatin1(selectedPrinterNameKey));
        const auto address = preferences.getString(QString::fromLatin1(selectedPrinterAddressKey));
        const auto type = preferences.getString(QString::fromLatin1(selectedPrinterTypeKey));
        switch (reader) {
        case SavedPrinterReader::Screen: {
            if (!name || !address || !type)
                return std::nullopt;
            PrinterDevice device(*name, *address, *type);
            // USB and BLE records come from the stored entries, classic ones directly from address
            // and name. Any other type, such as network, leaves the device without a record.
            if (*type == Usb || *type == Ble)
                device.raw = rebuildRaw(preferences, *address, *type);
            else if (*type == Classic)
                device.raw = std::make_shared<ClassicBluetoothConnection>(*address, *name);
            return device;
        }
        case SavedPrinterReader::Payment:
            if (!name || !address || !type)
                return std::nullopt;
            return PrinterDevice(*name, *address, *type);
        // These readers tolerate a missing name and show a generic one, but need the address and
        // type.
        case SavedPrinterReader::Startup:
        case SavedPrinterReader::Settings:
            if (!address || !type)
                return std::nullopt;
            return PrinterDevice(name ? *name : QStringLiteral("Impresora Guardada"), *address, *type);
        // The strictest on name and address, where an empty string counts as missing, yet the only
        // reader that accepts a missing type: it is taken as network.
        case SavedPrinterReader::LocalServer:
            if (!name || name->isEmpty() || !address || address->isEmpty())
                return std::nullopt;
            return PrinterDevice(*name, *address, type ? *type : Network);
        }
    } catch (...) {
        say(QStringLiteral("Error al cargar impresora guardada: ") + currentError());
    }
    return std::nullopt;
}

bool PrinterService::printLogoEnabled(const Preferences &preferences, bool defaultValue)
{
    return preferences.getBoolOr(QString::fromLatin1(printLogoEnabledKey), defaultValue);
}

void PrinterService::setPrintLogoEnabled(Preferences &preferences, bool enabled)
{
    preferences.setBool(QString::fromLatin1(printLogoEnabledKey), enabled);
}
