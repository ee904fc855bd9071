/*
 * Passes messages, questions and keypad requests to the installed UiMessages, or to a silent one
 * when none is set. The free functions pack their arguments into a request, ask current() at the
 * time of the call, await the answer and then run the caller's callbacks. The installed object is
 * held by a plain pointer that its destructor clears.
 */
#include "ui_messages.h"

#include "logger.h"

namespace {

// These coroutines finish without waiting for anything, so callers that await them carry on with
// "no" or no text.
class SilentMessages final : public UiMessages
{
public:
    QCoro::Task<void> showSnackbar(QString, SnackbarType) override { co_return; }
    QCoro::Task<bool> confirm(ConfirmRequest) override { co_return false; }
    QCoro::Task<std::optional<QString>> numericKeypad(KeypadRequest) override { co_return std::nullopt; }
};

UiMessages *g_current = nullptr;

UiMessages &silent()
{
    static SilentMessages messages;
    return messages;
}

} // namespace

UiMessages::~UiMessages()
{
    // Only the installed instance resets the pointer, so destroying an earlier one does not
    // disconnect its successor.
    if (g_current == this)
        g_current = nullptr;
}

UiMessages &UiMessages::current()
{
    return g_current ? *g_current : silent();
}

void UiMessages::setCurrent(UiMessages *messages)
{
    g_current = messages;
}

QString snackbarTypeText(SnackbarType type)
{
    switch (type) {
    case SnackbarType::error: return QStringLiteral("SnackbarType.error");
    case SnackbarType::success: return QStringLiteral("SnackbarType.success");
    case SnackbarType::warning: return QStringLiteral("SnackbarType.warning");
    case SnackbarType::info: return QStringLiteral("SnackbarType.info");
    }
    // Reached only by a value outside the enum. The switch has no default case, which lets a
    // compiler warn when a new kind is not handled.
    return QString();
}

QString snackbarTitle(SnackbarType type)
{
    switch (type) {
    case SnackbarType::error: return QStringLiteral("Error");
    case SnackbarType::success: return QStringLiteral("Éxito");
    case SnackbarType::warning: return QStringLiteral("Advertencia");
    case SnackbarType::info: return QStringLiteral("Información");
    }
    return QString();
}

QString snackbarColor(SnackbarType type)
{
    switch (type) {
    case SnackbarType::error: return QStringLiteral("#F44336");
    case SnackbarType::success: return QStringLiteral("#4CAF50");
    case SnackbarType::warning: return QStringLiteral("#FF9800");
    case SnackbarType::info: return QStringLiteral("#2196F3");
    }
    return QString();
}

// The text is taken by value because a coroutine can outlive the caller's argument; a reference
// might dangle after the first suspension.
QCoro::Task<void> showCustomSnackbar(QString message, SnackbarType type)
{
    co_await UiMessages::current().showSnackbar(std::move(message), type);
}

QCoro::Task<bool> ConfirmDialog::show(QString title, QString message, std::function<void()> action,
                                      QString confirmText, QString confirmTextColor)
{
    // The cancel button's text and colour keep the defaults of ConfirmRequest.
    ConfirmRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmText = std::move(confirmText);
    request.confirmTextColor = std::move(confirmTextColor);
    const bool confirmed = co_await UiMessages::current().confirm(std::move(request));
    if (confirmed && action) {
        // An exception from the action is logged and goes no further; the result is still true,
        // since it tells what the user chose and not whether the action worked.
        try {
            action();
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error en la acción confirmada"), Logger::describeCurrentException());
        }
    }
    co_return confirmed;
}

QCoro::Task<std::optional<QString>> showNumericKeyboardModal(bool allowDecimal, QString title, KeypadCallbacks callbacks)
{
    // The values follow the field order of KeypadRequest. `onChanged` is copied into the request,
    // while the other callbacks stay here for use after the wait.
    KeypadRequest request{allowDecimal, std::move(title), callbacks.allowZero, callbacks.onChanged};
    std::optional<QString> accepted = co_await UiMessages::current().numericKeypad(std::move(request));
    // Exactly one branch applies, and its callback runs before the awaiting caller gets the
    // result. Unlike in ConfirmDialog::show(), an exception from it is not caught here and reaches
    // that caller.
    if (accepted) {
        if (callbacks.onDone)
            callbacks.onDone(*accepted);
    } else if (callbacks.onCancel) {
        callbacks.onCancel();
    }
    co_return accepted;
}
