/*
 * Asks the configured host whether a newer version exists, puts the question to the user, then
 * downloads the archive and passes it to the UpdateInstaller. checkForUpdates() suspends on
 * questionAnswered, which answerQuestion() emits; a yes starts downloadAndInstallUpdate(), which
 * the check does not wait for. Both use get(), which applies the redirect, size and time rules and
 * throws on a breach. The object may be destroyed during a wait, so the coroutines test a QPointer
 * to it before they touch members again.
 */
#include "update_service.h"

#include "core/property_update.h"

#include "update_installer.h"

#include "core/app_paths.h"
#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/logger.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrlQuery>
#include <QtMath>

#include <stdexcept>

namespace {

constexpr int maxRedirects = 5;

// A scheme and a host are both required: a bare name such as "server" parses as a relative path
// and is refused.
bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The text is stored as UTF-8, which is why the catch blocks read what() back with fromUtf8.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The QPointer is held by value, so a reply deleted in the meantime reads as null here instead of
// dangling.
QCoro::Task<void> waitFinished(QPointer<QNetworkReply> reply)
{
    if (reply && !reply->isFinished())
        co_await reply.data();
}

} // namespace

// The network manager and the timer are children of this object and go away with it. When the
// error timer fires it clears the message, and the empty message is what closes the error dialog.
UpdateService::UpdateService(QObject *parent, std::shared_ptr<UpdateInstaller> installer)
    : QObject(parent), m_installer(installer ? std::move(installer) : UpdateInstaller::platform())
{
    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_errorTimer = new QTimer(this);
    m_errorTimer->setSingleShot(true);
    connect(m_errorTimer, &QTimer::timeout, this, [this] {
        m_errorMessage.clear();
        emit errorMessageChanged();
    });
}

UpdateService::~UpdateService()
{
    // A check waiting for the answer goes on as after "Más tarde".
    answerQuestion(false);
}

QString UpdateService::progressTitle() const
{
    return m_progress > 0 ? QStringLiteral("Descargando actualización") : QStringLiteral("Preparando descarga");
}

QString UpdateService::progressText() const
{
    if (m_progress <= 0)
        return QStringLiteral("Iniciando descarga...");
    return QString::number(qRound(m_progress * 100)) + u'%';
}

void UpdateService::setProgress(double progress)
{
    // qFuzzyCompare is of no use when one side is 0, so both values are shifted by 1 before they
    // are compared.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    emit progressChanged();
}

void UpdateService::setProgressDialogOpen(bool open)
{
    updateProperty(this, m_progressDialogOpen, open, &UpdateService::progressDialogOpenChanged);
}

void UpdateService::showErrorDialog(const QString &message)
{
    m_errorMessage = message;
    emit errorMessageChanged();
    // Starting a running timer begins its time again. With the default 3000 ms, a second error
    // shown 2000 ms after the first stays until 5000 ms, not 3000.
    m_errorTimer->start(m_timings.errorDialog);
}

void UpdateService::setDialogsAttached(bool attached)
{
    if (attached == m_dialogsAttached)
        return;
    m_dialogsAttached = attached;
    emit dialogsAttachedChanged();
    // The view went away with the question open: nobody can answer it.
    if (!attached && m_questionOpen)
        answerQuestion(false);
}

// The answer is stored and the question closed before questionAnswered is emitted, because the
// waiting check reads m_questionAnswer once that signal wakes it.
void UpdateService::answerQuestion(bool update)
{
    if (!m_questionOpen)
        return;
    m_questionAnswer = update;
    m_questionOpen = false;
    emit questionOpenChanged();
    emit questionAnswered();
}

std::optional<QUrl> UpdateService::hostUrl() const
{
    const QString host = InstallationSettings::instance()->updateHost();
    if (host.isEmpty())
        return std::nullopt;
    const QUrl url(host);
    if (!isHttp(url)) {
        Logger::shared()->warning(QStringLiteral("Dirección de actualizaciones no válida (solo http y https)"));
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> UpdateService::downloadUrl() const
{
    auto host = hostUrl();
    if (!host)
        return std::nullopt;
    // The path begins with a slash, so it replaces any path in the configured address: a host
    // given with /base still yields /api/fileupload/latest-zip.
    return host->resolved(QUrl(QString::fromLatin1(downloadPath)));
}

// A refusal inside a signal handler cannot throw to the awaiting caller. The handlers therefore
// write the reason to `refused` and abort the reply, which ends the wait; the reason is thrown
// after it. An HTTP error such as 404 is no failure here: it comes back in `status` for the caller
// to judge.
QCoro::Task<UpdateService::Fetched> UpdateService::get(QUrl url, qint64 maxBytes, std::chrono::milliseconds deadline,
                                                       bool reportProgress)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    QPointer<QNetworkReply> reply = m_network->get(request);
    QPointer<UpdateService> self(this);

    // Shared pointers, because the handlers are tied to the reply and the service, not to this
    // coroutine's frame.
    auto refused = std::make_shared<QString>();
    auto current = std::make_shared<QUrl>(url);
    // Under this redirect policy Qt waits at each hop for redirectAllowed. The target is resolved
    // against the last accepted address, so the downgrade test holds along a chain: http to https
    // is accepted, but a following hop back to http is refused.
    connect(reply, &QNetworkReply::redirected, reply, [reply, refused, current](const QUrl &target) {
        const QUrl next = current->resolved(target);
        const bool downgrade = current->scheme().toLower() == QLatin1String("https")
            && next.scheme().toLower() != QLatin1String("https");
        if (!reply)
            return;
        if (!isHttp(next) || downgrade) {
            *refused = QStringLiteral("redirección no permitida");
            reply->abort();
            return;
        }
        *current = next;
        emit reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply, refused, maxBytes, reportProgress](qint64 received, qint64 total) {
                if (!reply || !refused->isEmpty())
                    return;
                // A declared length above the limit stops the transfer early. An unknown length
                // arrives as -1 and passes this test, so then the bytes received decide.
                if (received > maxBytes || total > maxBytes) {
                    *refused = QStringLiteral("la descarga supera el tamaño máximo de %1 bytes").arg(maxBytes);
                    reply->abort();
                    return;
                }
                // Without a declared length Qt still reports the bytes read as
                // the total once the transfer ends: that is no known total.
                if (reportProgress && total > 0 && reply->header(QNetworkRequest::ContentLengthHeader).isValid())
                    setProgress(double(received) / double(total));
            });

    bool timedOut = false;
    try {
        co_await withTimeout(waitFinished(reply), deadline);
    } catch (const TimeoutException &) {
        timedOut = true;
        if (reply)
            reply->abort();
    }
    // The reply belongs to the service's network manager, so either may be gone after the wait;
    // nothing of them may be read before this test.
    if (!reply || !self)
        fail(QStringLiteral("la descarga se interrumpió"));
    reply->deleteLater();
    // The order matters: an abort also leaves a network error on the reply, so the refusal and the
    // timeout are reported first, or their cause would be lost.
    if (!refused->isEmpty())
        fail(*refused);
    if (timedOut)
        fail(QStringLiteral("tiempo de espera agotado"));
    Fetched result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No HTTP status means that no answer came, for instance with an unknown host or a refused
    // connection.
    if (result.status == 0)
        fail(reply->errorString());
    result.body = reply->readAll();
    // The size is tested again on the body itself, so the limit does not rest on progress signals
    // alone.
    if (result.body.size() > maxBytes)
        fail(QStringLiteral("la descarga supera el tamaño máximo de %1 bytes").arg(maxBytes));
    co_return result;
}

QCoro::Task<bool> UpdateService::checkForUpdates()
{
    const auto host = hostUrl();
    if (!host)
        co_return true;
    QPointer<UpdateService> self(this);
    bool hasUpdate = false;
    try {
        QUrl url = host->resolved(QUrl(QString::fromLatin1(checkPath)));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("version"), QCoreApplication::applicationVersion());
        url.setQuery(query);
        const Fetched answer = co_await get(url, m_limits.maxCheckBytes, m_timings.checkDeadline, false);
        if (answer.status == 200) {
            const QVariant body = Json::tryDecode(answer.body);
            if (body.typeId() == QMetaType::QVariantMap) {
                const QVariant flag = body.toMap().value(QStringLiteral("hasUpdate"));
                // Only a JSON true counts; the text "true" or the number 1 is taken as no update.
                hasUpdate = flag.typeId() == QMetaType::Bool && flag.toBool();
            }
        }
    } catch (const std::exception &e) {
        Logger::shared()->error(QStringLiteral("Error verificando actualización: ") + QString::fromUtf8(e.what()));
        co_return true;
    }
    if (!self || !hasUpdate)
        co_return true;

    // A second check that finds the question already open goes on without asking, since there is
    // one shared answer.
    if (!m_dialogsAttached || m_questionOpen) {
        Logger::shared()->info(QStringLiteral("Hay una actualización, pero no hay ventana para ofrecerla"));
        co_return true;
    }
    // The old answer is cleared before the signal, since a slot may answer during the emit. In
    // that case questionAnswered has already passed and waiting for it would never end, hence the
    // test before co_await.
    m_questionAnswer.reset();
    m_questionOpen = true;
    emit questionOpenChanged();
    if (!m_questionAnswer)
        co_await qCoro(this, &UpdateService::questionAnswered);
    if (!self || !m_questionAnswer.value_or(false))
        co_return true;
    detached(downloadAndInstallUpdate(), QStringLiteral("Error al descargar la actualización"));
    co_return false;
}

QCoro::Task<void> UpdateService::downloadAndInstallUpdate()
{
    QPointer<UpdateService> self(this);
    const QString temporary = AppPaths::temporaryDir();
    // Reset before the dialog opens, so it does not show the percentage of an earlier attempt.
    setProgress(0);
    setProgressDialogOpen(true);

    const auto url = downloadUrl();
    if (!url) {
        setProgressDialogOpen(false);
        showErrorDialog(QStringLiteral("URL de descarga no encontrada"));
        emit updateStopped();
        co_return;
    }

    QString archivePath;
    try {
        const Fetched answer = co_await get(*url, m_limits.maxDownloadBytes, m_timings.downloadDeadline, true);
        if (!self)
            co_return;
        setProgressDialogOpen(false);
        // Thrown to the catch below, so a bad status is logged and shown like a broken transfer.
        if (answer.status != 200)
            fail(QStringLiteral("HTTP ") + QString::number(answer.status));
        if (answer.body.isEmpty()) {
            showErrorDialog(QStringLiteral("La respuesta del servidor está vacía."));
            emit updateStopped();
            co_return;
        }
        if (!QDir().mkpath(temporary))
            fail(QStringLiteral("no se pudo crear la carpeta temporal"));
        archivePath = QDir(temporary).filePath(QStringLiteral("update.zip"));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves no half-written update.zip.
        QSaveFile file(archivePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(answer.body) != answer.body.size() || !file.commit())
            fail(QStringLiteral("no se pudo guardar ") + archivePath);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setProgressDialogOpen(false);
        Logger::shared()->error(QStringLiteral("Error al descargar la actualización: ") + QString::fromUtf8(e.what()));
        showErrorDialog(QStringLiteral("Error al descargar la actualización"));
        emit updateStopped();
        co_return;
    }

    try {
        co_await m_installer->install(archivePath, temporary);
    } catch (const UpdateInstallError &e) {
        if (!self)
            co_return;
        Logger::shared()->error(QStringLiteral("Error instalando actualización: ") + QString::fromUtf8(e.what()));
        showErrorDialog(e.userMessage());
        emit updateStopped();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Logger::shared()->error(QStringLiteral("Error instalando actualización: ") + QString::fromUtf8(e.what()));
        showErrorDialog(QString::fromUtf8(WindowsUpdateInstaller::failureMessage));
        emit updateStopped();
    }
}
