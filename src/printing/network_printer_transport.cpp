/*
 * Each call opens its own connection, waits for it, and closes it again once it was made. The
 * outer wait is 100 ms longer than the connection's own limit, so that limit can expire first.
 */
#include "network_printer_transport.h"

#include "printer_service.h"

using namespace std::chrono;

QCoro::Task<bool> NetworkPrinterTransport::checkPort(const QString &host)
{
    // Copied into the coroutine because the caller's string may be gone by the time a co_await
    // resumes.
    const QString address = host;
    try {
        auto probe = std::make_shared<NetworkPrinterConnection>(address, m_service.networkPort());
        probe->setConnectLimit(timings().portCheckLimit);
        probe->setWriteLimit(timings().portCheckLimit);
        const auto reachable = co_await connectRecord(probe, timings().portCheckLimit + milliseconds(100));
        if (!reachable)
            co_return false;
        co_await disconnectRecord(probe);
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<void> NetworkPrinterTransport::send(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    auto connection = std::make_shared<NetworkPrinterConnection>(device.address, m_service.networkPort(), device.name);
    connection->setConnectLimit(timings().networkSendLimit);
    connection->setWriteLimit(timings().networkSendLimit);
    const auto connected = co_await connectRecord(connection, timings().networkSendLimit + milliseconds(100));
    if (!connected) {
        const QString error = connection->lastError();
        throw PrinterException(error.isEmpty() ? QStringLiteral("No se pudo conectar a ") + device.address : error);
    }
    // A handler cannot co_await, so the write error is kept here, the connection is closed, and
    // only then is the error thrown again. Errors while closing are dropped.
    std::exception_ptr failure;
    try {
        co_await writeRecord(connection, bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await disconnectRecord(connection);
    } catch (...) {
    }
    if (failure)
        std::rethrow_exception(failure);
}
