/*
 * Fetches the branches from the repository, keeps them in m_establishments and hands them to QML
 * as a list of maps. The first load and the view's calls, refresh() and select(), start coroutines
 * through detached(), so none of them blocks the interface. A coroutine may resume after the
 * screen has closed, which is why each one takes a QPointer to the controller before its first
 * co_await. Choosing a branch writes its back-office id and name to the preferences before
 * navigation begins.
 */
#include "establishments_list_controller.h"

#include "ui/widgets/frame_link.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "remote/establishment_repository.h"
#include "models/app_exception.h"

#include <QCoroTimer>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>

// The remote id wins whenever there is one, whatever the mode. For a branch with id 7 and no
// remote id, mode 0 gives 7 and mode 1 gives nothing, which selectEstablishment() turns into an
// error.
std::optional<qint64> EstablishmentsListController::backOfficeIdOf(const Establishment &branch, qint64 mode)
{
    if (branch.remoteId)
        return branch.remoteId;
    // Read straight from the back office (modes 0 and 2), a branch's own id
    // is the back-office id; a shop server's rows carry it as remote_id.
    if (mode != 1)
        return branch.id;
    return std::nullopt;
}

EstablishmentsListController::EstablishmentsListController(std::shared_ptr<EstablishmentRepository> repository,
                                                           QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_logger(Logger::shared())
{
}

EstablishmentsListController::~EstablishmentsListController() = default;

void EstablishmentsListController::onInit()
{
    QPointer<EstablishmentsListController> self(this);
    // A zero delay lets onInit() return before the load begins. Passing this as the context object
    // also cancels the call if the controller is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            detached(self->loadEstablishments(), QStringLiteral("Error al cargar establecimientos"));
    });
}

QVariantList EstablishmentsListController::establishmentsModel() const
{
    QVariantList list;
    for (const Establishment &branch : m_establishments) {
        QVariantMap entry{{QStringLiteral("description"), branch.description},
                          {QStringLiteral("address"), branch.address}};
        // The key is left out when there is no value, so QML reads undefined and not a made-up id.
        if (branch.remoteId)
            entry.insert(QStringLiteral("remoteId"), *branch.remoteId);
        if (branch.id)
            entry.insert(QStringLiteral("id"), *branch.id);
        list.append(entry);
    }
    return list;
}

void EstablishmentsListController::setLoading(bool on)
{
    updateProperty(this, m_isLoading, on, &EstablishmentsListController::isLoadingChanged);
}

void EstablishmentsListController::setRefreshing(bool on)
{
    updateProperty(this, m_isRefreshing, on, &EstablishmentsListController::isRefreshingChanged);
}

QCoro::Task<void> EstablishmentsListController::loadEstablishments()
{
    // The frame of the coroutine outlives the controller if the screen closes during the request,
    // so members may be touched after co_await once self has been checked.
    QPointer<EstablishmentsListController> self(this);
    setLoading(true);
    try {
        const QList<Establishment> branches = co_await m_repository->getEstablishments();
        if (!self)
            co_return;
        // The list is replaced in one step after the answer is in. When the request throws, this
        // is skipped and the branches already shown stay.
        m_establishments = branches;
        emit establishmentsChanged();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error al cargar establecimientos: ") + exceptionText(error),
                        QString(), QStringLiteral("StackTrace: ") + QStringLiteral("(no disponible)"));
        safeShowSnackbar(QStringLiteral("Error al cargar establecimientos"), int(SnackbarType::error));
    }
    // Both the normal path and the error path reach this line, so the loading flag does not stay
    // raised after a failed request.
    setLoading(false);
}

// Runs the same load as the first one, so isLoading is raised along with isRefreshing while the
// repository answers.
QCoro::Task<void> EstablishmentsListController::refreshData()
{
    QPointer<EstablishmentsListController> self(this);
    setRefreshing(true);
    try {
        co_await loadEstablishments();
        if (!self)
            co_return;
        safeShowSnackbar(QStringLiteral("Establecimientos actualizados"), int(SnackbarType::success));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error al refrescar establecimientos: ") + exceptionText(error));
        safeShowSnackbar(QStringLiteral("Error al actualizar establecimientos"), int(SnackbarType::error));
    }
    setRefreshing(false);
}

// The branch is taken by value because the coroutine needs its own copy: a reload may replace
// m_establishments while this one is suspended.
QCoro::Task<void> EstablishmentsListController::selectEstablishment(Establishment branch)
{
    QPointer<EstablishmentsListController> self(this);
    try {
        const auto preferences = Preferences::instance();
        const std::optional<qint64> backOfficeId = backOfficeIdOf(branch, preferences->getIntOr(QStringLiteral("selectedMode"), -1));
        // Thrown before either preference is written, so a branch without a usable id leaves the
        // earlier selection in place.
        if (!backOfficeId)
            throw AppException(QStringLiteral("El establecimiento no tiene identificador del servidor"));
        // Both values are stored before the route opens, so a screen opened by the navigation can
        // already read the new branch.
        preferences->setInt(QStringLiteral("establishmentId"), *backOfficeId);
        preferences->setString(QStringLiteral("establishmentName"), branch.description);
        co_await FrameLink::openFirstRoute();
        if (!self)
            co_return;
        safeShowSnackbar(QStringLiteral("Establecimiento %1 seleccionado").arg(branch.description),
                         int(SnackbarType::success));
    } catch (const std::exception &error) {
        m_logger->error(QStringLiteral("Error al seleccionar establecimiento: ") + exceptionText(error));
        if (self)
            safeShowSnackbar(QStringLiteral("Error al seleccionar establecimiento"), int(SnackbarType::error));
    }
}

void EstablishmentsListController::refresh()
{
    detached(refreshData(), QStringLiteral("Error al refrescar establecimientos"));
}

void EstablishmentsListController::select(int index)
{
    // The index comes from the view and can be out of date after a reload. With three branches, 0
    // to 2 are accepted and anything else is ignored.
    if (index < 0 || index >= m_establishments.size())
        return;
    detached(selectEstablishment(m_establishments.at(index)), QStringLiteral("Error al seleccionar establecimiento"));
}

void EstablishmentsListController::safeShowSnackbar(const QString &message, int type)
{
    showSnackbarLater(this, message, SnackbarType(type), std::chrono::milliseconds(m_timings.snackbarDelay));
}
