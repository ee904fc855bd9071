#pragma once

#include "core/ui_messages.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

// The Qt Quick side of UiMessages: it keeps the message busy flag and the
// open questions; the window's root (`DialogHost`) draws what it asks for
// and answers through answerConfirm / keypadEdited / finishKeypad. Tests
// attach themselves as the host and answer the same way, without a screen.
// In QML it is the singleton `Dialogs`.
class DialogService : public QObject, public UiMessages
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Dialogs)
    QML_SINGLETON

    // Whether a view is there to draw messages and dialogs; without one a
    // message is dropped and every question answered with "no".
    Q_PROPERTY(bool hostAttached READ hostAttached WRITE setHostAttached NOTIFY hostAttachedChanged)
    Q_PROPERTY(bool snackbarBusy READ snackbarBusy NOTIFY snackbarBusyChanged)
    // How long a message stays on screen and how long it slides in.
    Q_PROPERTY(int snackbarVisibleMs READ snackbarVisibleMs CONSTANT)
    Q_PROPERTY(int snackbarSlideMs READ snackbarSlideMs CONSTANT)

public:
    // The waits of a message, in milliseconds (tests shorten them).
    struct Timings {
        int closeWait = 100;   // after closing the messages on screen
        int beforeShow = 50;
        int visible = 3000;
        int slideIn = 1000;
        int busy = 4000;       // from showing until the next call may show
    };

    explicit DialogService(QObject *parent);

    // The instance handed to the QML engines; without one each engine gets
    // its own.
    static void setQmlInstance(DialogService *service);
    static DialogService *create(QQmlEngine *engine, QJSEngine *);

    void setTimings(Timings timings) { m_timings = timings; }
    Timings timings() const { return m_timings; }

    bool hostAttached() const { return m_hostAttached; }
    void setHostAttached(bool attached);
    bool snackbarBusy() const { return m_snackbarBusy; }
    int snackbarVisibleMs() const { return m_timings.visible; }
    int snackbarSlideMs() const { return m_timings.slideIn; }

    QCoro::Task<void> showSnackbar(QString message, SnackbarType type) override;
    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<QString>> numericKeypad(KeypadRequest request) override;

    // For views: a message without waiting (type: 0 error, 1 success,
    // 2 warning, 3 info).
    Q_INVOKABLE void showMessage(const QString &message, int type);
    // For views: asks a question and gives its id; the answer arrives
    // through confirmFinished with that id.
    Q_INVOKABLE int openConfirm(const QString &title, const QString &message, const QString &confirmText = QStringLiteral("Sí"),
                                const QString &confirmTextColor = QString(),
                                const QString &cancelText = QStringLiteral("Cancelar"),
                                const QString &cancelTextColor = QString());
    // For views: opens the keypad and gives its id; the outcome arrives
    // through keypadChanged and keypadFinished with that id.
    Q_INVOKABLE int openKeypad(bool allowDecimal, const QString &title, bool allowZero);

    // Answers from the host.
    Q_INVOKABLE void answerConfirm(int id, bool confirmed);
    Q_INVOKABLE void keypadEdited(int id, const QString &text);
    // "Aceptar" (accepted) or any other way of closing. Accepting a value
    // the keypad does not allow is refused; an id that is no longer open is
    // ignored, so a keypad closes, and runs its cancel step, only once.
    Q_INVOKABLE bool finishKeypad(int id, bool accepted, const QString &text);

    // Ids of the questions still open.
    QList<int> openConfirms() const { return m_confirms.keys(); }
    QList<int> openKeypads() const { return m_keypads.keys(); }

signals:
    void hostAttachedChanged();
    void snackbarBusyChanged();
    void closeSnackbarsRequested();
    void snackbarRequested(const QString &title, const QString &message, int type, const QString &color);
    void confirmRequested(int id, const QString &title, const QString &message, const QString &confirmText,
                          const QString &confirmTextColor, const QString &cancelText, const QString &cancelTextColor);
    void confirmFinished(int id, bool confirmed);
    void keypadRequested(int id, bool allowDecimal, const QString &title, bool allowZero);
    void keypadChanged(int id, const QString &text);
    void keypadFinished(int id, bool accepted, const QString &text);

private:
    struct OpenKeypad {
        bool allowZero = false;
        std::function<void(const QString &)> onChanged;
        bool awaited = false;
    };
    struct Outcome {
        bool answered = false;
        bool yes = false;
        QString text;
    };

    void setSnackbarBusy(bool busy);
    int startKeypad(const KeypadRequest &request, bool awaited);
    int startConfirm(const ConfirmRequest &request);

    Timings m_timings;
    bool m_hostAttached = false;
    bool m_snackbarBusy = false;
    int m_nextId = 0;
    QHash<int, Outcome> m_confirms;
    QSet<int> m_unawaitedConfirms;
    QHash<int, OpenKeypad> m_keypads;
    QHash<int, Outcome> m_keypadOutcomes;
};
