#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The kind of a short message, in this order.
enum class SnackbarType { error, success, warning, info };

// "SnackbarType." + the value's name.
QString snackbarTypeText(SnackbarType type);
// "Error", "Éxito", "Advertencia", "Información".
QString snackbarTitle(SnackbarType type);
// The kind's background colour as "#RRGGBB".
QString snackbarColor(SnackbarType type);

// A yes-or-cancel question.
struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmText = QStringLiteral("Sí");
    // "#RRGGBB"; empty means the primary colour.
    QString confirmTextColor;
    QString cancelText = QStringLiteral("Cancelar");
    // "#RRGGBB"; empty means the primary colour.
    QString cancelTextColor;
};

// The on-screen numeric keypad, opened empty.
struct KeypadRequest {
    bool allowDecimal = true;
    QString title;
    bool allowZero = false;
    // Called with the keypad's text after every change.
    std::function<void(const QString &)> onChanged;
};

// How the application talks to the user: short messages, confirmations and
// the numeric keypad. Controllers and lower layers call it; the window's
// root draws it (the Qt Quick implementation lives with the views), and
// tests answer it without a screen. One instance per process, set by the
// start-up wiring; until then a silent stand-in drops messages and answers
// every question with "no".
class UiMessages
{
public:
    virtual ~UiMessages();

    // Shows one message at the top of the window. A call made while another
    // message is being shown is dropped. Completes when the message's busy
    // period ends, or at once when dropped.
    virtual QCoro::Task<void> showSnackbar(QString message, SnackbarType type) = 0;
    // True when the user pressed the confirm button, false for "Cancelar".
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    // The accepted text (trimmed, never empty), or nothing when the keypad
    // closed without "Aceptar".
    virtual QCoro::Task<std::optional<QString>> numericKeypad(KeypadRequest request) = 0;

    static UiMessages &current();
    // Not owned; nullptr restores the silent stand-in.
    static void setCurrent(UiMessages *messages);
};

// The one way screens show a short message (UiMessages::showSnackbar).
QCoro::Task<void> showCustomSnackbar(QString message, SnackbarType type);

struct ConfirmDialog {
    // Asks the question; on confirmation starts `action` (not awaited) and
    // gives true. "Cancelar" gives false and runs nothing.
    static QCoro::Task<bool> show(QString title, QString message, std::function<void()> action = {},
                                  QString confirmText = QStringLiteral("Sí"),
                                  QString confirmTextColor = QString());
};

struct KeypadCallbacks {
    bool allowZero = false;
    // Runs once, only when the keypad closes without "Aceptar".
    std::function<void()> onCancel;
    std::function<void(const QString &)> onChanged;
    // Runs after "Aceptar", with the accepted text.
    std::function<void(const QString &)> onDone;
};

// Opens the numeric keypad; gives the accepted text (which the caller writes
// into its field) or nothing when cancelled.
QCoro::Task<std::optional<QString>> showNumericKeyboardModal(bool allowDecimal, QString title,
                                                             KeypadCallbacks callbacks = {});
