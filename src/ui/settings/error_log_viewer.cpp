/*
 * Reads the error log through ErrorLogService into memory, opens its page, then saves, shares or
 * copies it, reporting the result in a snackbar. Reading comes first, because those three actions
 * check the text held in m_errorLogs and stop when it is empty or the no-logs placeholder.
 * Reading, saving and sharing have Async twins, launched through detached, that keep isLoading
 * raised while the service works. Only sharing suspends, so only it guards against the viewer
 * being destroyed midway.
 */
#include "error_log_viewer.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "shell/error_log_service.h"

#include <QPointer>

namespace {

// Call it only inside a catch block, since it describes the exception being handled at that
// moment.
QString describeLogError()
{
    return Logger::describeCurrentException();
}

// Logs and shows a failure of the log's actions ("Error al ...: " + why).
void reportLogFailure(Logger &logger, const QString &prefix, const QString &failure)
{
    logger.error(prefix + failure);
    showSnackbarNow(prefix + failure, SnackbarType::error);
}

// Whether there is a log to act on; says `absent` (as `type`) when not.
bool checkLogsPresent(const QString &logs, const QString &absent, SnackbarType type)
{
    // NoLogsText counts as absent because showErrorLogsAsync stores that sentence in m_errorLogs
    // when the service returns no text; without the second test the placeholder itself could be
    // copied to the clipboard.
    if (!logs.isEmpty() && logs != ErrorLogViewer::NoLogsText)
        return true;
    showSnackbarNow(absent, type);
    return false;
}

} // namespace

ErrorLogViewer::ErrorLogViewer(QObject *parent)
    : QObject(parent)
    , m_logger(Container::isRegistered<Logger>() ? Container::find<Logger>() : Logger::shared())
{
}

void ErrorLogViewer::setLoading(bool value)
{
    updateProperty(this, m_isLoading, value, &ErrorLogViewer::isLoadingChanged);
}

void ErrorLogViewer::setErrorLogs(const QString &text)
{
    m_errorLogs = text;
    emit errorLogsChanged();
}

void ErrorLogViewer::showErrorLogs()
{
    detached(showErrorLogsAsync(), QStringLiteral("Error al leer los logs"));
}

QCoro::Task<void> ErrorLogViewer::showErrorLogsAsync()
{
    setLoading(true);
    try {
        // The text is set before the page opens, so the page starts with it; a throw from read
        // skips both steps and leaves the previous text in place.
        const auto text = ErrorLogService::instance()->read();
        setErrorLogs(text ? *text : NoLogsText);
        Router::current().toNamed(QStringLiteral("/error-logs"));
    } catch (...) {
        reportLogFailure(*m_logger, QStringLiteral("Error al leer los logs: "), describeLogError());
    }
    setLoading(false);
    co_return;
}

void ErrorLogViewer::downloadErrorLogs()
{
    detached(downloadErrorLogsAsync(), QStringLiteral("Error al descargar los logs"));
}

QCoro::Task<void> ErrorLogViewer::downloadErrorLogsAsync()
{
    if (!checkLogsPresent(m_errorLogs, QStringLiteral("No hay logs para descargar."), SnackbarType::warning))
        co_return;
    setLoading(true);
    QString failure;
    ErrorLogService::SaveResult result;
    try {
        // Straight into the downloads folder: no question is asked.
        result = ErrorLogService::instance()->saveCopy();
    } catch (...) {
        failure = describeLogError();
    }
    if (!failure.isEmpty()) {
        reportLogFailure(*m_logger, QStringLiteral("Error al descargar los logs: "), failure);
    } else {
        // Reached only when saveCopy returned, so result holds a real outcome here; after an
        // exception it would still be the default-constructed value.
        switch (result.outcome) {
        case ErrorLogService::SaveResult::Outcome::FileMissing:
            showSnackbarNow(QStringLiteral("No se encontró el archivo de logs."), SnackbarType::info);
            break;
        case ErrorLogService::SaveResult::Outcome::NoDownloadsFolder:
            showSnackbarNow(QStringLiteral("No se pudo acceder al directorio de descargas."), SnackbarType::error);
            break;
        case ErrorLogService::SaveResult::Outcome::Saved:
            showSnackbarNow(QStringLiteral("Logs descargados en ") + result.path + QLatin1Char('.'), SnackbarType::success);
            break;
        }
    }
    setLoading(false);
    co_return;
}

void ErrorLogViewer::shareErrorLogs()
{
    detached(shareErrorLogsAsync(), QStringLiteral("Error al compartir los logs"));
}

QCoro::Task<void> ErrorLogViewer::shareErrorLogsAsync()
{
    if (!checkLogsPresent(m_errorLogs, QStringLiteral("No hay logs para compartir."), SnackbarType::success))
        co_return;
    // The await below can outlive this viewer, so what is needed afterwards is kept in locals:
    // self tells whether the viewer still exists, and logger replaces m_logger, which may be gone
    // by then.
    QPointer<ErrorLogViewer> self(this);
    auto logs = ErrorLogService::instance();
    auto logger = m_logger;
    setLoading(true);
    QString failure;
    bool shared = false;
    try {
        shared = co_await logs->share(QStringLiteral("Logs de errores de Zorvane Point of Sale"));
    } catch (...) {
        failure = describeLogError();
    }
    if (!failure.isEmpty()) {
        reportLogFailure(*logger, QStringLiteral("Error al compartir los logs: "), failure);
    } else if (!shared) {
        showSnackbarNow(QStringLiteral("No se encontró el archivo de logs."), SnackbarType::error);
    } else {
        showSnackbarNow(QStringLiteral("Logs compartidos exitosamente."), SnackbarType::success);
    }
    // The snackbars above appear even if the viewer has been destroyed; only the member flag needs
    // the check.
    if (self)
        setLoading(false);
}

void ErrorLogViewer::copyErrorLogs()
{
    if (!checkLogsPresent(m_errorLogs, QStringLiteral("No hay logs para copiar."), SnackbarType::warning))
        return;
    // Copies the text in memory, as last read, and not the file's present contents.
    ErrorLogService::instance()->copy(m_errorLogs);
    showSnackbarNow(QStringLiteral("Logs copiados al portapapeles."), SnackbarType::success);
}

void ErrorLogViewer::closeErrorLogs()
{
    Router::current().back();
}
