#pragma once

// A UiMessages for controller tests: records every message and question,
// and answers questions from queues set up by the test (no answer queued:
// "no", or a cancelled keypad). Install it with UiMessages::setCurrent.

#include "core/ui_messages.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class UiMessagesDouble : public UiMessages
{
public:
    struct Snackbar {
        QString message;
        SnackbarType type;
    };

    QList<Snackbar> snackbars;
    QList<ConfirmRequest> confirms;
    QList<KeypadRequest> keypads;
    QList<bool> confirmAnswers;
    // Per keypad: the texts typed, in order, then the answer (nothing: cancelled).
    QList<std::pair<QStringList, std::optional<QString>>> keypadAnswers;

    // The texts of the snackbars shown, in order; of one type only when given.
    QStringList texts(std::optional<SnackbarType> type = std::nullopt) const
    {
        QStringList out;
        for (const Snackbar &s : snackbars)
            if (!type || s.type == *type)
                out << s.message;
        return out;
    }

    QCoro::Task<void> showSnackbar(QString message, SnackbarType type) override
    {
        snackbars.append({std::move(message), type});
        co_return;
    }

    QCoro::Task<bool> confirm(ConfirmRequest request) override
    {
        confirms.append(std::move(request));
        co_return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }

    QCoro::Task<std::optional<QString>> numericKeypad(KeypadRequest request) override
    {
        keypads.append(request);
        if (keypadAnswers.isEmpty())
            co_return std::nullopt;
        auto [typed, answer] = keypadAnswers.takeFirst();
        if (request.onChanged) {
            for (const QString &text : typed)
                request.onChanged(text);
        }
        co_return answer;
    }
};
