#pragma once

// Awaiting coroutines in tests. QCoro::waitFor loses a task's exception and
// then waits for ever, so the task is wrapped in one that catches.

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace TestSupport {

template<typename T>
QCoro::Task<std::pair<std::optional<T>, QString>> caught(QCoro::Task<T> task)
{
    try {
        co_return std::pair<std::optional<T>, QString>{co_await task, QString()};
    } catch (const std::exception &e) {
        co_return std::pair<std::optional<T>, QString>{std::nullopt, QString::fromUtf8(e.what())};
    }
}

inline QCoro::Task<QString> caughtVoid(QCoro::Task<void> task)
{
    try {
        co_await task;
        co_return QStringLiteral("ok");
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

template<typename T>
T await(QCoro::Task<T> task)
{
    auto result = QCoro::waitFor(caught(std::move(task)));
    if (!result.first)
        throw std::runtime_error(("unexpected exception: " + result.second).toStdString());
    return std::move(*result.first);
}

inline QString outcome(QCoro::Task<void> task)
{
    return QCoro::waitFor(caughtVoid(std::move(task)));
}

} // namespace TestSupport
