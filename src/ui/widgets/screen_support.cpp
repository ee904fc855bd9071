/*
 * Gathers the helpers screen controllers use for errors, messages, services and view properties.
 * Failures become text through exceptionText, whether the error is at hand or still being handled.
 * Messages are either awaited by the caller or started detached, in which case the caller goes on
 * at once. Objects bound for a framed view pass through cppOwned first, which keeps their lifetime
 * on the C++ side.
 */
#include "screen_support.h"

#include "frame_link.h"

#include "remote/connectivity_service.h"
#include "core/logger.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"
#include "shell/file_opener.h"
#include "shell/file_sharer.h"
#include "shell/print_share_service.h"

#include <QCoroTimer>
#include <QPointer>
#include <QQmlEngine>

QObject *cppOwned(QObject *object)
{
    // Null passes through unchanged, so callers may hand over a pointer without checking it.
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

QString exceptionText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->message();
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

QString currentErrorText(const QString &unknown)
{
    try {
        // Rethrows the exception being handled so the clauses below can sort it by type; with none
        // in flight, this would end the program through std::terminate.
        throw;
    } catch (const std::exception &error) {
        return exceptionText(error);
    } catch (...) {
        return unknown;
    }
}

std::optional<qint64> idValue(const QVariant &value)
{
    // The text "12" gives 12, while "abc" or an empty text fails the conversion below and gives
    // none.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

void showSnackbarNow(const QString &message, SnackbarType type)
{
    detached(showCustomSnackbar(message, type), QStringLiteral("No se pudo mostrar snackbar"));
}

QCoro::Task<void> awaitReportingFailure(QCoro::Task<void> task, QString logged, QString shown)
{
    // C++ forbids co_await inside a catch handler, so the flag carries the failure out to where
    // the message can be awaited.
    bool failed = false;
    try {
        co_await task;
    } catch (...) {
        // Must run inside the handler, while there is still a current exception to describe.
        Logger::shared()->error(logged + Logger::describeCurrentException());
        failed = true;
    }
    if (failed)
        co_await showCustomSnackbar(shown, SnackbarType::error);
}

QCoro::Task<bool> confirmDeletion(QString title, QString message)
{
    return ConfirmDialog::show(std::move(title), std::move(message), {}, QStringLiteral("Eliminar"),
                               QStringLiteral("#F44336"));
}

namespace {

// The parameters are taken by value because the coroutine outlives the call that starts it, and
// references could dangle after the sleep.
QCoro::Task<void> snackbarAfter(QPointer<QObject> screen, QString message, SnackbarType type,
                                std::chrono::milliseconds delay, std::function<bool()> onlyWhile)
{
    co_await QCoro::sleepFor(delay);
    // The screen is tested first, so onlyWhile, which may read it, is not called once it has gone.
    // A null screen shows nothing.
    if (!screen || (onlyWhile && !onlyWhile()))
        co_return;
    co_await showCustomSnackbar(message, type);
}

} // namespace

void showSnackbarLater(QObject *screen, const QString &message, SnackbarType type, std::chrono::milliseconds delay,
                       std::function<bool()> onlyWhile)
{
    detached(snackbarAfter(QPointer<QObject>(screen), message, type, delay, std::move(onlyWhile)),
             QStringLiteral("No se pudo mostrar snackbar"));
}

bool connectivityOnline()
{
    // An unregistered service counts as offline.
    auto connectivity = Container::findOrNull<ConnectivityService>();
    return connectivity && connectivity->isConnected();
}

std::shared_ptr<FileOpener> registeredFileOpener()
{
    return PrintShareService().fileOpener();
}

std::shared_ptr<FileSharer> registeredFileSharer()
{
    return PrintShareService().fileSharer();
}

void ensurePrintServices()
{
    // The checks leave a service registered earlier in place, so repeated calls do no harm to it.
    if (!Container::isRegistered<PdfService>())
        Container::putPermanent<PdfService>(std::make_shared<PdfService>());
    if (!Container::isRegistered<PrinterService>())
        Container::lazyPutRecreatable<PrinterService>([] { return std::make_shared<PrinterService>(); });
}

QVariantMap framedViewProperties(QObject *controller)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("controller"), QVariant::fromValue(cppOwned(controller)));
    properties.insert(QStringLiteral("layout"), QVariant::fromValue(cppOwned(FrameLink::currentView())));
    return properties;
}
