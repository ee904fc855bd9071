/*
 * Switches the shop's local server on and off, builds the QR code that shares its address, and
 * changes the synchronisation interval. load() looks both services up and relays their change
 * signals; either may be absent, so starting, sharing and changing the interval look again. The
 * void calls launch coroutines through detached(), and both start and stop finish in
 * settleServerSwitch(), which stores the outcome and tells the user.
 */
#include "server_settings.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "remote/sync_service.h"
#include "server/local_server_service.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <qrencode.h>

namespace {

const QString kIsServerRunning = QStringLiteral("isServerRunning");

// Both callers are catch blocks: the text describes the exception being handled at that moment.
QString describeServerError()
{
    return Logger::describeCurrentException();
}

// A QR code of `text` as a PNG data URL: `size` pixels square on white,
// with a margin of `margin` pixels.
QString qrImageUrl(const QString &text, int size, int margin)
{
    const QByteArray utf8 = text.toUtf8();
    // The byte count is passed explicitly, and version 0 lets libqrencode pick the smallest symbol
    // that holds the text.
    QRcode *code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                     QR_ECLEVEL_M);
    // The library gives null when it cannot encode the input, for example when it is too long; the
    // caller then gets an empty URL.
    if (!code)
        return QString();
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved below.
        QPainter painter(&image);
        // Cells may be fractional: size 200 and margin 10 leave 180 pixels, so a code 25 modules
        // wide gets cells of 7.2 pixels. That is why the squares are drawn as QRectF.
        const double cell = double(size - 2 * margin) / code->width;
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                // libqrencode keeps the colour in the lowest bit of each module's byte, 1 being
                // black; the other bits describe the module's role and must be masked off.
                if (code->data[y * code->width + x] & 1)
                    painter.fillRect(QRectF(margin + x * cell, margin + y * cell, cell, cell), Qt::black);
            }
        }
    }
    // The symbol was allocated by the library and is released by it, once its width and data are
    // no longer needed.
    QRcode_free(code);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

ServerSettings::ServerSettings(QObject *parent)
    : QObject(parent)
    , m_preferences(Preferences::instance())
    , m_logger(Container::isRegistered<Logger>() ? Container::find<Logger>() : Logger::shared())
{
}

void ServerSettings::load(int selectedMode)
{
    m_selectedMode = selectedMode;
    // The server's own state, never a stored flag that may be stale.
    m_localServer = Container::findOrNull<LocalServerService>();
    if (m_localServer)
        connect(m_localServer.get(), &LocalServerService::runningChanged, this,
                &ServerSettings::isServerRunningChanged);
    m_syncService = Container::findOrNull<SyncService>();
    if (m_syncService)
        connect(m_syncService.get(), &SyncService::syncIntervalChanged, this,
                &ServerSettings::syncIntervalChanged);
    // Sent even when a service is missing, so that bindings read the values again after each load.
    emit isServerRunningChanged();
    emit syncIntervalChanged();
}

bool ServerSettings::isServerRunning() const
{
    return m_localServer && m_localServer->isRunning();
}

int ServerSettings::currentSyncIntervalMinutes() const
{
    if (!m_syncService)
        return 15;
    // duration_cast drops the remainder: an interval of 90 seconds reads as 1 minute.
    return int(std::chrono::duration_cast<std::chrono::minutes>(m_syncService->syncInterval()).count());
}

void ServerSettings::startServer()
{
    detached(startServerAsync(), QStringLiteral("Error al iniciar el servidor"));
}

QCoro::Task<void> ServerSettings::startServerAsync()
{
    // The controller may be destroyed while the coroutine waits. The pointer then becomes null,
    // while the local `server` keeps the service alive until the end.
    QPointer<ServerSettings> self(this);
    auto server = m_localServer ? m_localServer : Container::findOrNull<LocalServerService>();
    if (server && server->isRunning())
        co_return;
    QString failure;
    try {
        // Thrown inside the try so that a missing service is reported the same way as a start that
        // failed.
        if (!server)
            throw ContainerError("El servicio de servidor local no está activo");
        co_await server->startServer();
        // The service logs a port it cannot open and stays stopped.
        if (!server->isRunning())
            failure = QStringLiteral("no se pudo abrir el puerto ") + QString::number(server->port());
    } catch (...) {
        failure = describeServerError();
    }
    // With the screen's object gone, neither the preference nor a message is written; nothing
    // below may run without it.
    if (!self)
        co_return;
    // A service found only now is adopted once it has started, so that stopServer() can reach it
    // and its later changes are relayed.
    if (failure.isEmpty() && !m_localServer) {
        m_localServer = server;
        connect(server.get(), &LocalServerService::runningChanged, this,
                &ServerSettings::isServerRunningChanged);
    }
    // A failure emits nothing inside settleServerSwitch(), so the signal is sent here and the view
    // reads the real state again.
    if (settleServerSwitch(failure, QStringLiteral("Error al iniciar el servidor: "), true,
                           QStringLiteral("Se inicio el servidor local.")))
        emit isServerRunningChanged();
}

void ServerSettings::stopServer()
{
    detached(stopServerAsync(), QStringLiteral("Error al detener el servidor"));
}

QCoro::Task<void> ServerSettings::stopServerAsync()
{
    QPointer<ServerSettings> self(this);
    auto server = m_localServer;
    // With nothing running the call ends without a message and leaves the preference alone.
    if (!server || !server->isRunning())
        co_return;
    QString failure;
    try {
        co_await server->stopServer();
    } catch (...) {
        failure = describeServerError();
    }
    if (!self)
        co_return;
    settleServerSwitch(failure, QStringLiteral("Error al detener el servidor: "), false,
                       QStringLiteral("Se detuvo el servidor local."));
}

bool ServerSettings::settleServerSwitch(const QString &failure, const QString &action, bool running,
                                        const QString &done)
{
    if (!failure.isEmpty()) {
        // The stored flag keeps its earlier value on failure. The final full stop is added for the
        // snackbar only, not for the log.
        const QString message = action + failure;
        m_logger->error(message);
        showSnackbarNow(message + QLatin1Char('.'), SnackbarType::warning);
        return true;
    }
    m_preferences->setBool(kIsServerRunning, running);
    emit isServerRunningChanged();
    showSnackbarNow(done, SnackbarType::warning);
    return false;
}

void ServerSettings::showServerQrCode()
{
    detached(showServerQrCodeAsync(), QStringLiteral("Error al mostrar el código QR del servidor"));
}

QCoro::Task<void> ServerSettings::showServerQrCodeAsync()
{
    if (m_selectedMode != 2)
        co_return;
    auto server = m_localServer ? m_localServer : Container::findOrNull<LocalServerService>();
    if (!server) {
        m_logger->error(QStringLiteral("Error al mostrar el código QR del servidor: ")
                        + QStringLiteral("LocalServerService no está registrado"));
        showSnackbarNow(QStringLiteral("El servicio de servidor local no está activo."), SnackbarType::error);
        co_return;
    }
    // A stopped server can be shared too: the address then carries the default port instead of the
    // one in use.
    const quint16 port = server->isRunning() ? server->port() : LocalServerService::DefaultPort;
    m_serverAddress = QStringLiteral("http://") + server->getServerDomain() + QLatin1Char(':') + QString::number(port);
    m_serverQrImage = qrImageUrl(m_serverAddress, 200, 10);
    // Both properties share this signal, so both members are set first; the dialog is requested
    // last and opens on the new values.
    emit serverQrChanged();
    emit serverQrRequested();
    co_return;
}

void ServerSettings::updateSyncInterval(int minutes)
{
    // A short interval is raised, not refused: 5 becomes 15, and the rest of the method works with
    // 15.
    if (minutes < 15) {
        showSnackbarNow(QStringLiteral("El intervalo mínimo de sincronización es de 15 minutos. Se ha ajustado automáticamente."),
                 SnackbarType::warning);
        minutes = 15;
    }
    auto sync = m_syncService ? m_syncService : Container::findOrNull<SyncService>();
    if (sync) {
        if (!m_syncService) {
            m_syncService = sync;
            connect(sync.get(), &SyncService::syncIntervalChanged, this, &ServerSettings::syncIntervalChanged);
        }
        sync->startPeriodicSync(std::chrono::minutes(minutes));
    } else {
        // No service in this process yet: the next one starts with it.
        m_preferences->setInt(SyncService::IntervalPreference, minutes);
    }
    emit syncIntervalChanged();
    showSnackbarNow(QStringLiteral("Intervalo de sincronización actualizado a ") + QString::number(minutes)
                 + QStringLiteral(" minutos"),
             SnackbarType::success);
}

bool ServerSettings::submitSyncInterval(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are accepted, so " 30 " gives 30, while "", "abc" and "12.5" fail. "5"
    // passes here, is raised to 15 by updateSyncInterval(), and still returns true.
    const int minutes = text.trimmed().toInt(&ok);
    if (!ok || minutes <= 0)
        return false;
    updateSyncInterval(minutes);
    return true;
}
