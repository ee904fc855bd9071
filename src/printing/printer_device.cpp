/*
 * Builds printer devices, renders them as text and hashes them.
 */
#include "printer_device.h"

#include "printer_connection.h"

PrinterDevice::PrinterDevice(QString name, QString address, QString type, std::shared_ptr<PrinterConnection> raw)
    : name(std::move(name))
    , address(std::move(address))
    , type(std::move(type))
    , raw(std::move(raw))
{
}

QString PrinterDevice::toString() const
{
    return QStringLiteral("PrinterDevice{name: ") + name + QStringLiteral(", address: ") + address
        + QStringLiteral(", type: ") + type + QStringLiteral("}");
}

// Uses only the address, as operator== does, so equal devices hash alike even after `type` or
// `raw` changes in place.
size_t qHash(const PrinterDevice &device, size_t seed) noexcept
{
    return qHash(device.address, seed);
}
