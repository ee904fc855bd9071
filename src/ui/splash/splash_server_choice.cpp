#include "splash_server_choice.h"

#include "ui/pickers/server_address.h"
#include "ui/pickers/server_selection_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "server/service_discovery_service.h"

#include <QPointer>
#include <QQmlEngine>

SplashServerChoice::SplashServerChoice(std::shared_ptr<Logger> logger, QObject *parent)
    : QObject(parent), m_logger(std::move(logger))
{
}

SplashServerChoice::~SplashServerChoice()
{
    // Ends the wait for a picker's decision; nothing is left to notify.
    if (auto dialog = std::move(m_dialog))
        dialog->cancel();
}

void SplashServerChoice::open(const QString &address)
{
    if (m_dialog)
        return;
    // Deleted later: the dialog may still draw it while it closes.
    std::shared_ptr<ServerSelectionController> dialog(
        new ServerSelectionController(Container::findOrNull<ServiceDiscoveryService>(), address),
        [](ServerSelectionController *state) { state->deleteLater(); });
    QQmlEngine::setObjectOwnership(dialog.get(), QQmlEngine::CppOwnership);
    m_dialog = dialog;
    emit openChanged();
    dialog->open();
    detached(awaitChoice(dialog), QStringLiteral("SPLASH: Error al elegir servidor"));
}

QCoro::Task<void> SplashServerChoice::awaitChoice(std::shared_ptr<ServerSelectionController> dialog)
{
    QPointer<SplashServerChoice> self(this);
    const std::optional<QString> choice = co_await dialog->decision();
    if (!self || m_dialog != dialog)
        co_return;
    if (choice && select(*choice))
        co_return;
    close();
    emit cancelled();
}

void SplashServerChoice::close()
{
    if (!m_dialog)
        return;
    auto dialog = std::move(m_dialog);
    emit openChanged();
    // Ends a wait for its decision that is still pending.
    dialog->cancel();
}

bool SplashServerChoice::select(const QString &address)
{
    const std::optional<QString> server = ServerAddress::normalize(address);
    if (!server) {
        // The text itself is not logged: it may carry a user part.
        m_logger->warning(QStringLiteral("SPLASH: Dirección de servidor no válida."));
        return false;
    }
    close();
    Preferences::instance()->setString(QLatin1String(ServiceDiscoveryService::lastKnownServerKey), *server);
    emit chosen(*server);
    return true;
}
