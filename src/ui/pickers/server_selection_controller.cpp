/*
 * Holds the state of the server selection dialog and turns the user's action into a single
 * decision. The discovery service supplies the list and the scanning flag, and its signals are
 * passed on as this object's own. Choosing a row, connecting to a typed address and cancelling all
 * end in decide(), which stores the answer and wakes the opener waiting in decision().
 */
#include "server_selection_controller.h"

#include "server_address.h"

#include "core/coro_helpers.h"
#include "core/property_update.h"
#include "server/service_discovery_service.h"

#include <QCoroSignal>

ServerSelectionController::ServerSelectionController(std::shared_ptr<ServiceDiscoveryService> discovery,
                                                     QString currentServer, QObject *parent)
    : QObject(parent)
    , m_discovery(std::move(discovery))
    , m_current(std::move(currentServer))
{
    // The service may be null: the list is then empty, scanning is false and refresh() does
    // nothing.
    if (m_discovery) {
        connect(m_discovery.get(), &ServiceDiscoveryService::serversChanged, this,
                &ServerSelectionController::serversChanged);
        connect(m_discovery.get(), &ServiceDiscoveryService::isScanningChanged, this,
                &ServerSelectionController::isScanningChanged);
    }
}

ServerSelectionController::~ServerSelectionController() = default;

QString ServerSelectionController::invalidAddressText()
{
    return QStringLiteral("Dirección no válida. Use IP o nombre y puerto, ej: 192.168.1.100:8080");
}

QStringList ServerSelectionController::servers() const
{
    return m_discovery ? m_discovery->servers() : QStringList();
}

bool ServerSelectionController::isScanning() const
{
    return m_discovery && m_discovery->isScanning();
}

void ServerSelectionController::setManualText(const QString &text)
{
    // The error belongs to the text that caused it, so it goes as soon as the text changes.
    if (updateProperty(this, m_manualText, text, &ServerSelectionController::manualTextChanged))
        setErrorText(QString());
}

void ServerSelectionController::setErrorText(const QString &text)
{
    updateProperty(this, m_errorText, text, &ServerSelectionController::errorTextChanged);
}

void ServerSelectionController::open()
{
    refresh();
    setManualText(ServerAddress::display(m_current));
}

void ServerSelectionController::refresh()
{
    if (m_discovery)
        detached(m_discovery->discoverServers(false), QStringLiteral("Error al buscar servidores"));
}

QString ServerSelectionController::displayOf(const QString &address) const
{
    return ServerAddress::display(address);
}

bool ServerSelectionController::isCurrent(const QString &address) const
{
    // An exact text comparison: the same server written differently does not count as current.
    return !m_current.isEmpty() && address == m_current;
}

void ServerSelectionController::choose(const QString &address)
{
    decide(address);
}

void ServerSelectionController::connectTyped()
{
    if (m_manualText.trimmed().isEmpty())
        return;
    const auto address = ServerAddress::normalize(m_manualText);
    if (!address) {
        setErrorText(invalidAddressText());
        return;
    }
    decide(*address);
}

void ServerSelectionController::cancel()
{
    decide(std::nullopt);
}

void ServerSelectionController::decide(std::optional<QString> choice)
{
    // The answer is stored before the signal, because the coroutine resumed by decided() reads it
    // from m_choice.
    if (m_choice.give(std::move(choice)))
        emit decided();
}

QCoro::Task<std::optional<QString>> ServerSelectionController::decision()
{
    QPointer<ServerSelectionController> self(this);
    // An answer given before the opener starts waiting has already sent its signal, so waiting for
    // another would never end.
    if (!m_choice.isGiven())
        co_await qCoro(this, &ServerSelectionController::decided);
    // The dialog's state may be destroyed during the wait; the opener then gets the same result as
    // for a cancel.
    if (!self)
        co_return std::nullopt;
    co_return m_choice.value();
}
