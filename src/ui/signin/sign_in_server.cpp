/*
 * Keeps the shop server's address for the sign-in screen, filled in from the remembered
 * preference, a network search, the selection dialog or a QR code. Whichever way an address
 * arrives, it passes through setServer, which updates the property and the form's field; addresses
 * new to the screen also go through saveServer, which writes the preference and the discovery
 * service's copy. The flows are coroutines that can outlive the screen, so they hold a QPointer to
 * this object and test it after a wait before touching members. A search applies its result only
 * after acceptDiscovered agrees.
 */
#include "sign_in_server.h"

#include "sign_in_controller.h"

#include "ui/pickers/server_address.h"
#include "ui/pickers/server_selection_controller.h"
#include "ui/widgets/code_scan.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "remote/auth_provider.h"
#include "server/service_discovery_service.h"

#include <QPointer>

// The screen is both the QObject parent and the target of m_screen, so this object is deleted
// along with the screen it refers to.
SignInServer::SignInServer(SignInController &screen) : QObject(&screen), m_screen(screen), m_logger(Logger::shared()) {}

QObject *SignInServer::serverSelection() const
{
    return m_serverSelection.get();
}

// Gives null when no discovery service is registered, so callers test the result before they use
// it.
std::shared_ptr<ServiceDiscoveryService> SignInServer::discovery() const
{
    if (!Container::isRegistered<ServiceDiscoveryService>())
        return nullptr;
    return Container::find<ServiceDiscoveryService>();
}


QCoro::Task<void> SignInServer::loadLastKnownServer()
{
    // The screen may close while verifyServer is awaited; the QPointer then turns null and the
    // coroutine ends without touching a member.
    QPointer<SignInServer> self(this);
    const QString stored = Preferences::instance()->getStringOr(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), QString());
    const auto service = discovery();
    // The remembered server is used only if it answers now. An empty preference, a missing service
    // or a server that stays silent all lead to the search below.
    if (!stored.isEmpty() && service) {
        const bool answers = co_await service->verifyServer(stored);
        if (!self)
            co_return;
        if (answers) {
            setServer(stored, ServerAddress::display(stored));
            co_return;
        }
    }
    co_await autoDiscoverAndSetServer();
}

QCoro::Task<void> SignInServer::autoDiscoverAndSetServer()
{
    // Searching belongs to client mode alone; in modes 0 and 2 the customer field holds a
    // subdomain, which a found address would overwrite.
    if (m_screen.selectedMode() != 1)
        co_return;
    const auto service = discovery();
    if (!service)
        co_return;
    QPointer<SignInServer> self(this);
    // Read before the scan starts, because the scan itself can change the remembered server and a
    // refusal has to put this value back.
    const QString previousStored = Preferences::instance()->getStringOr(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), QString());
    const QString previous = m_serverUrl.isEmpty() ? previousStored : m_serverUrl;
    setDiscovering(true);
    try {
        const QStringList found = co_await service->discoverServers(true);
        if (!self)
            co_return;
        // An empty result leaves the current server and the field as they are.
        if (!found.isEmpty()) {
            const QString first = found.first();
            const bool accepted = co_await acceptDiscovered(first, previous, previousStored);
            if (!self)
                co_return;
            if (accepted) {
                setServer(first, ServerAddress::display(first));
                saveServer(first);
            }
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error al descubrir servidores: ") + exceptionText(error));
    }
    // Reached after a success, an empty result, a refusal and a caught error alike, so the
    // searching state does not stay on while this object lives.
    setDiscovering(false);
}

// The strings are taken by value because the coroutine still needs them after the dialog's wait,
// when a caller's references might no longer be valid.
QCoro::Task<bool> SignInServer::acceptDiscovered(QString found, QString previous, QString previousStored)
{
    // No question is asked when there was no earlier server or when the scan found that same
    // server again.
    if (previous.isEmpty() || AuthProvider::sameServer(found, previous))
        co_return true;
    // Another server answered in place of the one the user chose: its
    // address is shown and nothing goes there unless the user agrees.
    const QString title = QStringLiteral("Otro servidor encontrado");
    const QString message =
        QStringLiteral("El servidor %1 no responde. Se encontró el servidor %2. ¿Desea conectarse a este servidor?")
            .arg(ServerAddress::display(previous), ServerAddress::display(found));
    const QString confirmText = QStringLiteral("Conectar");
    const bool accepted = co_await ConfirmDialog::show(title, message, {}, confirmText);
    if (!accepted) {
        // The scan remembered what it found; keep the user's server instead.
        if (previousStored.isEmpty())
            Preferences::instance()->remove(QLatin1String(ServiceDiscoveryService::lastKnownServerKey));
        else
            Preferences::instance()->setString(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), previousStored);
        if (const auto service = discovery())
            service->setLastKnownServer(previousStored);
    }
    co_return accepted;
}


void SignInServer::saveServer(const QString &address)
{
    Preferences::instance()->setString(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), address);
    if (const auto service = discovery())
        service->setLastKnownServer(address);
}


void SignInServer::setDiscovering(bool on)
{
    updateProperty(this, m_isDiscovering, on, &SignInServer::isDiscoveringChanged);
}

// The signal is sent only for a new address, but the field is written each time, since the user
// may have typed over it while the address stayed the same.
void SignInServer::setServer(const QString &address, const QString &fieldText)
{
    if (m_serverUrl != address) {
        m_serverUrl = address;
        emit serverUrlChanged();
    }
    m_screen.customer()->setText(fieldText);
}

void SignInServer::showServerSelectionModal()
{
    // One dialog at a time: a second press while it is open does nothing.
    if (m_serverSelection)
        return;
    // deleteLater postpones the deletion to the event loop, so dropping the last reference while
    // the dialog's own code is still running does not destroy it under that code.
    std::shared_ptr<ServerSelectionController> dialog(new ServerSelectionController(discovery(), m_serverUrl),
                                                      [](ServerSelectionController *c) { c->deleteLater(); });
    QQmlEngine::setObjectOwnership(dialog.get(), QQmlEngine::CppOwnership);
    m_serverSelection = dialog;
    emit serverSelectionChanged();
    dialog->open();

    QPointer<SignInServer> self(this);
    // The lambda captures nothing and takes its state as parameters: a coroutine copies parameters
    // into its frame, while captures would vanish with the lambda object when this method returns.
    auto wait = [](QPointer<SignInServer> self, std::shared_ptr<ServerSelectionController> dialog) -> QCoro::Task<void> {
        const std::optional<QString> choice = co_await dialog->decision();
        if (!self)
            co_return;
        // Cleared for a choice and a cancellation alike, so the dialog can be opened again.
        self->m_serverSelection.reset();
        emit self->serverSelectionChanged();
        if (choice) {
            self->setServer(*choice, ServerAddress::display(*choice));
            self->saveServer(*choice);
        }
    };
    detached(wait(self, dialog), QStringLiteral("Error al elegir servidor"));
}

void SignInServer::startQrScan()
{
    detached(scanAndSetServer(), QStringLiteral("Error al escanear el código QR"));
}

QCoro::Task<void> SignInServer::scanAndSetServer()
{
    QPointer<SignInServer> self(this);
    if (const auto service = discovery())
        service->stopDiscovery();
    const std::optional<QString> text = co_await CodeScan::ask(CodeScan::Kind::ServerQr);
    // A closed scanner or an empty reading ends the flow silently, with the server unchanged.
    if (!self || !text || text->isEmpty())
        co_return;
    // Only an address with its scheme, and only one of a shop server.
    const std::optional<QString> address =
        text->contains(QLatin1String("://")) ? ServerAddress::normalize(*text) : std::nullopt;
    if (!address) {
        m_screen.safeShowSnackbar(QStringLiteral("El código QR no contiene una URL válida."), int(SnackbarType::error));
        co_return;
    }
    setServer(*address, ServerAddress::host(*address));
    saveServer(*address);
    m_screen.safeShowSnackbar(QStringLiteral("Servidor configurado desde QR."), int(SnackbarType::success));
}
