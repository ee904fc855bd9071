/*
 * Turns messages and questions into signal round trips between coroutines and whichever host draws
 * them. A question gets an id, is stored, and goes out in a request signal; the host answers by
 * id, and the finished signal wakes the waiting coroutine, which looks for its own outcome.
 * Questions and keypads draw from one id counter, so an id is unique across both. Outcomes have to
 * be stored before the finished signal, because the waiting loops check the tables and not the
 * signal's arguments. After a wait, the coroutines check a QPointer before touching members, since
 * the service may be gone by then.
 */
#include "dialog_service.h"

#include "ui/theme/theme.h"
#include "ui/widgets/numeric_keypad_state.h"

#include "core/coro_helpers.h"
#include "core/property_update.h"
#include "core/logger.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>
#include <QQmlEngine>

#include <chrono>

namespace {
QPointer<DialogService> g_qmlInstance;
}

DialogService::DialogService(QObject *parent) : QObject(parent) {}

void DialogService::setQmlInstance(DialogService *service)
{
    g_qmlInstance = service;
}

DialogService *DialogService::create(QQmlEngine *engine, QJSEngine *)
{
    // The QPointer turns null by itself when the registered service is destroyed, and the engine
    // then gets a new one. CppOwnership stops an engine from deleting the shared instance when it
    // shuts down.
    if (g_qmlInstance) {
        QQmlEngine::setObjectOwnership(g_qmlInstance, QQmlEngine::CppOwnership);
        return g_qmlInstance;
    }
    return new DialogService(engine);
}

void DialogService::setHostAttached(bool attached)
{
    updateProperty(this, m_hostAttached, attached, &DialogService::hostAttachedChanged);
}

void DialogService::setSnackbarBusy(bool busy)
{
    updateProperty(this, m_snackbarBusy, busy, &DialogService::snackbarBusyChanged);
}

QCoro::Task<void> DialogService::showSnackbar(QString message, SnackbarType type)
{
    // Read and set in one step, before the first wait: two calls back to
    // back cannot both pass.
    if (m_snackbarBusy)
        co_return;
    // With the default timings a message appears about 100 + 50 = 150 ms after the call, and the
    // flag clears 4000 ms after that. A call made in between is dropped, not queued.
    setSnackbarBusy(true);
    QPointer<DialogService> self(this);
    try {
        if (!m_hostAttached) {
            setSnackbarBusy(false);
            co_return;
        }
        emit closeSnackbarsRequested();
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.closeWait));
        if (!self)
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.beforeShow));
        if (!self)
            co_return;
        emit snackbarRequested(snackbarTitle(type), message, static_cast<int>(type), snackbarColor(type));
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.busy));
    } catch (...) {
        Logger::shared()->warning(QStringLiteral("No se pudo mostrar el mensaje"), Logger::describeCurrentException());
    }
    // Also reached after a caught exception, so that a failed message does not leave the flag set
    // and block later ones.
    if (self)
        setSnackbarBusy(false);
}

void DialogService::showMessage(const QString &message, int type)
{
    // QML can pass any int, so the value is forced into the enum's range before the cast: 7
    // becomes 3 (info), -1 becomes 0 (error).
    const int clamped = std::clamp(type, 0, 3);
    detached(showSnackbar(message, static_cast<SnackbarType>(clamped)), QStringLiteral("Error al mostrar mensaje"));
}

QCoro::Task<bool> DialogService::confirm(ConfirmRequest request)
{
    if (!m_hostAttached)
        co_return false;
    const int id = startConfirm(request);
    QPointer<DialogService> self(this);
    // confirmFinished fires for other questions too, so each wake-up checks this id again.
    // Checking before the first wait also covers a host that answers while confirmRequested is
    // still being emitted.
    while (self && !m_confirms.value(id).answered)
        co_await qCoro(this, &DialogService::confirmFinished);
    if (!self)
        co_return false;
    co_return m_confirms.take(id).yes;
}

int DialogService::startConfirm(const ConfirmRequest &request)
{
    // The increment comes first, so ids start at 1 and 0 is left to mean "not opened". The entry
    // is stored before the signal, so that an immediate answer finds it.
    const int id = ++m_nextId;
    m_confirms.insert(id, Outcome{});
    const QString color = request.confirmTextColor.isEmpty() ? Theme::primaryColor.name(QColor::HexRgb).toUpper()
                                                             : request.confirmTextColor;
    const QString cancelColor = request.cancelTextColor.isEmpty()
                                    ? Theme::primaryColor.name(QColor::HexRgb).toUpper()
                                    : request.cancelTextColor;
    emit confirmRequested(id, request.title, request.message, request.confirmText, color, request.cancelText,
                          cancelColor);
    return id;
}

int DialogService::openConfirm(const QString &title, const QString &message, const QString &confirmText,
                               const QString &confirmTextColor, const QString &cancelText,
                               const QString &cancelTextColor)
{
    if (!m_hostAttached)
        return 0;
    const int id = startConfirm(
        ConfirmRequest{title, message, confirmText, confirmTextColor, cancelText, cancelTextColor});
    // Nobody awaits it: the answer only goes out through confirmFinished.
    m_unawaitedConfirms.insert(id);
    return id;
}

void DialogService::answerConfirm(int id, bool confirmed)
{
    // The first answer stands: a repeated one, or one for an unknown id, changes nothing and emits
    // nothing.
    auto it = m_confirms.find(id);
    if (it == m_confirms.end() || it->answered)
        return;
    it->answered = true;
    it->yes = confirmed;
    // An entry without a waiting coroutine is dropped here; an awaited one stays until confirm
    // takes it out, and is still listed by openConfirms until then.
    if (m_unawaitedConfirms.remove(id))
        m_confirms.erase(it);
    emit confirmFinished(id, confirmed);
}

int DialogService::startKeypad(const KeypadRequest &request, bool awaited)
{
    const int id = ++m_nextId;
    m_keypads.insert(id, OpenKeypad{request.allowZero, request.onChanged, awaited});
    emit keypadRequested(id, request.allowDecimal, request.title, request.allowZero);
    return id;
}

int DialogService::openKeypad(bool allowDecimal, const QString &title, bool allowZero)
{
    if (!m_hostAttached)
        return 0;
    // No callback is passed, so the view follows the typing through keypadChanged alone.
    return startKeypad(KeypadRequest{allowDecimal, title, allowZero, {}}, false);
}

QCoro::Task<std::optional<QString>> DialogService::numericKeypad(KeypadRequest request)
{
    if (!m_hostAttached)
        co_return std::nullopt;
    const int id = startKeypad(request, true);
    QPointer<DialogService> self(this);
    while (self && !m_keypadOutcomes.contains(id))
        co_await qCoro(this, &DialogService::keypadFinished);
    if (!self)
        co_return std::nullopt;
    const Outcome outcome = m_keypadOutcomes.take(id);
    if (!outcome.yes)
        co_return std::nullopt;
    co_return outcome.text;
}

void DialogService::keypadEdited(int id, const QString &text)
{
    auto it = m_keypads.find(id);
    if (it == m_keypads.end())
        return;
    if (it->onChanged)
        it->onChanged(text);
    emit keypadChanged(id, text);
}

bool DialogService::finishKeypad(int id, bool accepted, const QString &text)
{
    auto it = m_keypads.find(id);
    if (it == m_keypads.end())
        return false;
    // A refused value leaves the entry in place, so the keypad stays open and can be finished
    // later. Cancelling skips this check.
    if (accepted && !KeypadRules::isValidValue(text, it->allowZero))
        return false;
    // Copied out first, because erasing the entry invalidates the iterator.
    const bool awaited = it->awaited;
    m_keypads.erase(it);
    const QString trimmed = accepted ? text.trimmed() : QString();
    // numericKeypad wakes on the signal below and looks here, so the outcome must already be
    // stored. For a keypad nobody awaits it is not kept, as nothing would ever take it out.
    if (awaited)
        m_keypadOutcomes.insert(id, Outcome{true, accepted, trimmed});
    emit keypadFinished(id, accepted, trimmed);
    return true;
}
