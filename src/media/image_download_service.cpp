/*
 * Downloads images over HTTP and stores them on disk. fetch runs one request under the current
 * limits and sorts its end into an outcome; downloadToFolder checks name and path, awaits fetch
 * and writes the body; downloadAndSaveImage and downloadItemImage turn that result into what their
 * callers receive and log certain failures. The limits and the network manager are shared by the
 * whole process. Signal handlers note in a TransferState why they aborted, because the reply
 * itself reports just a cancellation.
 */
#include "image_download_service.h"

#include "core/app_paths.h"
#include "core/coro_helpers.h"
#include "image_preparation.h"
#include "core/logger.h"

#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

#include <memory>

namespace {

constexpr int maxRedirects = 5;

// Built with the default limits on first use; the reference lets setLimits write to the same
// object that fetch copies from.
ImageDownloadService::Limits &currentLimits()
{
    static ImageDownloadService::Limits limits;
    return limits;
}

// What the reply's signal handlers learn while the transfer runs.
struct TransferState {
    // The last address accepted: the base for a relative redirect target, and the address named
    // when a redirect is refused.
    QUrl current;
    bool tooLarge = false;
    bool redirectRefused = false;
};

// Returns at once for a null or already finished reply. The QPointer is taken by value so that the
// coroutine keeps its own copy while suspended.
QCoro::Task<void> waitFinished(QPointer<QNetworkReply> reply)
{
    if (reply && !reply->isFinished())
        co_await reply.data(); // resumed straight from "finished", which abort() emits too
}

// An address as it may appear in a log line: no user information, no query
// (signed addresses carry their secrets there).
QString redacted(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// fetch leaves the error empty for a non-200 status, so a 404 reads "HTTP 404"; other failures
// carry their own text.
QString describeFetch(const ImageDownloadService::Fetch &fetch)
{
    return fetch.error.isEmpty() ? QStringLiteral("HTTP ") + QString::number(fetch.status) : fetch.error;
}

} // namespace

ImageDownloadService::Limits ImageDownloadService::limits()
{
    return currentLimits();
}

// Affects fetches started afterwards; a running one keeps the copy it took at its start.
void ImageDownloadService::setLimits(const Limits &limits)
{
    currentLimits() = limits;
}

bool ImageDownloadService::isAllowedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QNetworkAccessManager *ImageDownloadService::manager()
{
    // The application owns the manager and deletes it as its child; the QPointer then becomes null
    // instead of dangling.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        shared->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    return shared;
}

QString ImageDownloadService::companyLogosDir()
{
    // clearCachedLogos deletes this folder whole, so nothing else may be kept in it.
    return AppPaths::documentsDir() + QStringLiteral("/company_logos");
}

QString ImageDownloadService::itemImagesDir()
{
    return AppPaths::documentsDir() + QStringLiteral("/items");
}

QCoro::Task<ImageDownloadService::Fetch> ImageDownloadService::fetch(QUrl url)
{
    Fetch result;
    if (!isAllowedAddress(url)) {
        result.outcome = Fetch::Outcome::NotAllowed;
        result.error = QStringLiteral("Dirección no permitida (solo http y https): ") + redacted(url);
        co_return result;
    }

    // Copied once, so that the deadline, the cap and the error texts agree even if setLimits runs
    // while this coroutine is suspended.
    const Limits limits = currentLimits();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // This timeout restarts whenever bytes move, so it catches only stalls. A slow but steady
    // transfer is stopped by withTimeout below, which bounds the total time.
    request.setTransferTimeout(static_cast<int>(limits.deadline.count()));

    // Shared between this coroutine and both handlers, so it lives as long as whichever holds it
    // last.
    auto state = std::make_shared<TransferState>();
    state->current = url;
    QPointer<QNetworkReply> reply = manager()->get(request);

    // Under the user-verified policy each hop waits for this handler's verdict: it either aborts
    // or emits redirectAllowed.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl &target) {
        // An absolute target stays as it is; a relative one is taken from the current address, so
        // "c.png" seen from "/a/b.png" gives "/a/c.png".
        const QUrl next = state->current.resolved(target);
        const bool downgrade = state->current.scheme().toLower() == QLatin1String("https")
            && next.scheme().toLower() != QLatin1String("https");
        if (!reply)
            return;
        if (!isAllowedAddress(next) || downgrade) {
            state->redirectRefused = true;
            reply->abort();
            return;
        }
        // Updated before the hop is allowed, so that the next redirect is resolved and checked for
        // a downgrade against this address.
        state->current = next;
        emit reply->redirectAllowed();
    });
    // A declared total above the cap stops the transfer early; with an unknown total (-1) the
    // received count does. With the default cap, 10485760 bytes pass and 10485761 do not. tooLarge
    // is set before abort() and prevents a second abort.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, state, cap = limits.maxBytes](qint64 received, qint64 total) {
                         if (reply && !state->tooLarge && (received > cap || total > cap)) {
                             state->tooLarge = true;
                             reply->abort();
                         }
                     });

    bool timedOut = false;
    try {
        co_await withTimeout(waitFinished(reply), limits.deadline);
    } catch (const TimeoutException &) {
        timedOut = true;
        if (reply)
            reply->abort();
    }
    // The reply can be destroyed during the wait; nothing can be read from it then, and the
    // outcome keeps its default, NetworkError.
    if (!reply) {
        result.error = QStringLiteral("La descarga se interrumpió");
        co_return result;
    }

    // Gives 0 when no HTTP status arrived, which the branches below take as a connection failure.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order matters: both handlers end in abort(), which also sets OperationCanceledError, so
    // their flags must be tested before the timeout branch or a refusal would be reported as a
    // timeout.
    if (state->redirectRefused) {
        result.outcome = Fetch::Outcome::NotAllowed;
        result.error = QStringLiteral("Redirección no permitida desde ") + redacted(state->current);
    } else if (state->tooLarge) {
        result.outcome = Fetch::Outcome::TooLarge;
        result.error = QStringLiteral("La imagen supera el tamaño máximo de %1 bytes").arg(limits.maxBytes);
    } else if (timedOut || reply->error() == QNetworkReply::OperationCanceledError) {
        // setTransferTimeout reports a stalled transfer as a cancellation.
        result.outcome = Fetch::Outcome::TimedOut;
        result.error = QStringLiteral("Tiempo de espera agotado (%1 ms) descargando ").arg(limits.deadline.count())
            + redacted(url);
    } else if (result.status == 0) {
        result.outcome = Fetch::Outcome::NetworkError;
        // Qt's error text may quote the full address, so it is replaced by its redacted form
        // before it can reach a log.
        QString text = reply->errorString();
        text.replace(url.toString(), redacted(url));
        result.error = text.isEmpty() ? QStringLiteral("Error de conexión") : text;
    } else if (result.status != 200) {
        result.outcome = Fetch::Outcome::HttpStatus;
    } else {
        result.body = reply->readAll();
        // Measures the bytes actually read, whereas the progress handler sees only reported
        // counts.
        if (result.body.size() > limits.maxBytes) {
            result.body.clear();
            result.outcome = Fetch::Outcome::TooLarge;
            result.error = QStringLiteral("La imagen supera el tamaño máximo de %1 bytes").arg(limits.maxBytes);
        } else if (result.body.isEmpty()) {
            // Grouped with the non-200 answers, so downloadAndSaveImage gives none without
            // logging; the explicit text keeps describeFetch from saying "HTTP 200".
            result.outcome = Fetch::Outcome::HttpStatus;
            result.error = QStringLiteral("Respuesta vacía");
        } else {
            result.outcome = Fetch::Outcome::Ok;
        }
    }
    // Deferred deletion, as the coroutine may have been resumed from inside the reply's own
    // "finished" signal.
    reply->deleteLater();
    co_return result;
}

QCoro::Task<ImageDownloadService::Download> ImageDownloadService::downloadToFolder(QUrl url, QString folder,
                                                                                   QString fileName, bool keepExisting)
{
    // The outcome starts as Failed, so the early returns below need to set only the error.
    Download result;
    // Reduced first because pathInside refuses a name that still holds other characters: "logo
    // 1.png" becomes "logo1.png".
    const QString name = ImagePreparation::safeFileName(fileName);
    if (name.isEmpty()) {
        result.error = QStringLiteral("Nombre de archivo no válido: ") + fileName;
        co_return result;
    }
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("No se pudo crear la carpeta ") + folder;
        co_return result;
    }
    QString path = ImagePreparation::pathInside(folder, name);
    if (path.isEmpty()) {
        result.error = QStringLiteral("La ruta del archivo sale de su carpeta: ") + name;
        co_return result;
    }
    // Comes after the path check, so a link leading out of the folder is not accepted as an
    // existing file. No request runs, so result.fetch keeps its defaults and says nothing about
    // this result.
    if (keepExisting && QFileInfo(path).isFile()) {
        result.outcome = Download::Outcome::Saved;
        result.path = path;
        co_return result;
    }

    result.fetch = co_await fetch(url);
    if (!result.fetch.ok()) {
        result.outcome = Download::Outcome::RequestFailed;
        result.error = describeFetch(result.fetch);
        co_return result;
    }

    // The folder may have changed while the request ran: check again.
    if (!QDir().mkpath(folder) || (path = ImagePreparation::pathInside(folder, name)).isEmpty()) {
        result.error = QStringLiteral("La ruta del archivo sale de su carpeta: ") + name;
        co_return result;
    }
    // The body goes to a temporary file that commit() renames over the target; without a
    // successful commit an older file stays untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(result.fetch.body) != result.fetch.body.size()
        || !file.commit()) {
        result.error = QStringLiteral("No se pudo guardar ") + path + QStringLiteral(": ") + file.errorString();
        co_return result;
    }
    result.outcome = Download::Outcome::Saved;
    result.path = path;
    co_return result;
}

QCoro::Task<std::optional<QString>> ImageDownloadService::downloadAndSaveImage(QString url, QString fileName)
{
    const auto logger = Logger::shared();
    try {
        const QUrl address(url);
        // Thrown only to reach the catch below, which logs it; the caller gets none.
        if (!address.isValid())
            throw std::runtime_error(("Dirección no válida: " + redacted(QUrl(url)).toStdString()));
        if (!address.path().startsWith(QLatin1Char('/')))
            co_return std::nullopt;
        // keepExisting stays false, so a logo is fetched again on each call and replaces the
        // stored one.
        const Download download = co_await downloadToFolder(address, companyLogosDir(), fileName);
        if (download.ok())
            co_return download.path;
        // Another status than 200 is an answer, not a fault.
        if (download.outcome == Download::Outcome::RequestFailed
            && download.fetch.outcome == Fetch::Outcome::HttpStatus)
            co_return std::nullopt;
        logger->error(QStringLiteral("Error al descargar y guardar imagen: ") + download.error);
    } catch (...) {
        logger->error(QStringLiteral("Error al descargar y guardar imagen: ") + Logger::describeCurrentException());
    }
    co_return std::nullopt;
}

QString ImageDownloadService::itemImageName(const QString &address, qint64 itemId)
{
    const QUrl url(address);
    // The query is not part of the name: "/img/cola 1.png?v=2" gives "cola1.png". A path ending in
    // "/" has no last segment, so item 42 gets "42.png".
    const QString name = url.isValid() ? ImagePreparation::safeFileName(url.fileName()) : QString();
    return name.isEmpty() ? QString::number(itemId) + QStringLiteral(".png") : name;
}

QCoro::Task<QString> ImageDownloadService::downloadItemImage(QString address, qint64 itemId)
{
    const auto logger = Logger::shared();
    const QString id = QString::number(itemId);
    try {
        const QUrl url(address);
        const Download download = co_await downloadToFolder(url, itemImagesDir(), itemImageName(address, itemId), true);
        if (download.ok())
            co_return download.path;
        // A refused address or redirect is excluded here and falls through to the empty result.
        if (download.outcome == Download::Outcome::RequestFailed
            && download.fetch.outcome != Fetch::Outcome::NotAllowed) {
            logger->error(QStringLiteral("Error descargando imagen del item ") + id + QStringLiteral(": ")
                          + download.error);
            co_return address;
        }
        // An address that is not http(s) is never kept as the image path.
        logger->error(QStringLiteral("Error en el donwloadAndSaveImage: ") + download.error);
    } catch (...) {
        logger->error(QStringLiteral("Error en el donwloadAndSaveImage: ") + Logger::describeCurrentException());
    }
    co_return QString();
}

void ImageDownloadService::clearCachedLogos()
{
    try {
        QDir dir(companyLogosDir());
        if (!dir.exists())
            return;
        // removeRecursively carries on past entries it cannot delete, so after a failure part of
        // the folder may be gone. downloadToFolder creates the folder again when needed.
        if (!dir.removeRecursively())
            throw std::runtime_error("no se pudo borrar " + dir.path().toStdString());
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al limpiar los logos: ") + Logger::describeCurrentException());
    }
}
