#pragma once

// Awaiting coroutines in tests. QCoro::waitFor loses a task's exception and
// then waits for ever, so the task is wrapped in one that catches.
//
// A failure is reported by its message, or, with Failure::Named, by its
// message after "ApiException: " when the back office (or the shop server)
// answered unsuccessfully, so that a test can tell such an answer from a
// local error.

#include "core/logger.h"
#include "models/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace TestSupport {

enum class Failure { Message, Named };

// The text of the exception being handled (call inside a catch block).
inline QString currentFailure(Failure how)
{
    try {
        throw;
    } catch (const ApiException &e) {
        return how == Failure::Named ? QStringLiteral("ApiException: ") + e.message() : e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

template<typename T>
QCoro::Task<std::pair<std::optional<T>, QString>> caught(QCoro::Task<T> task, Failure how = Failure::Message)
{
    try {
        co_return std::pair<std::optional<T>, QString>{co_await task, QString()};
    } catch (const std::exception &) {
        co_return std::pair<std::optional<T>, QString>{std::nullopt, currentFailure(how)};
    }
}

inline QCoro::Task<QString> caughtVoid(QCoro::Task<void> task, Failure how = Failure::Message)
{
    try {
        co_await task;
        co_return QStringLiteral("ok");
    } catch (const std::exception &) {
        co_return currentFailure(how);
    }
}

// The value of the task; a failure throws "unexpected exception: <text>".
template<typename T>
T await(QCoro::Task<T> task, Failure how = Failure::Message)
{
    auto result = QCoro::waitFor(caught(std::move(task), how));
    if (!result.first)
        throw std::runtime_error(("unexpected exception: " + result.second).toStdString());
    return std::move(*result.first);
}

// "ok", or the text of the failure.
inline QString outcome(QCoro::Task<void> task, Failure how = Failure::Message)
{
    return QCoro::waitFor(caughtVoid(std::move(task), how));
}

// Awaits a call for its effect (or its failure) only.
template<typename T>
QCoro::Task<void> done(QCoro::Task<T> task)
{
    co_await std::move(task);
}

template<typename T>
QString outcome(QCoro::Task<T> task, Failure how = Failure::Message)
{
    return outcome(done(std::move(task)), how);
}

// "ok", "false", or the text of the failure of a task that reports success.
inline QCoro::Task<QString> passOrFail(QCoro::Task<bool> task)
{
    try {
        // Not one expression: GCC 12 destroys a conditional's temporary twice
        // when the expression also holds a co_await.
        const bool passed = co_await task;
        co_return passed ? QStringLiteral("ok") : QStringLiteral("false");
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

// A null text when the task completed, else the text of its failure ("?"
// for an exception that is no std::exception).
template<typename T>
QCoro::Task<QString> failureText(QCoro::Task<T> task, Failure how = Failure::Message)
{
    try {
        co_await task;
    } catch (const std::exception &) {
        co_return currentFailure(how);
    } catch (...) {
        co_return QStringLiteral("?");
    }
    co_return QString();
}

template<typename T>
QString failureOf(QCoro::Task<T> task, Failure how = Failure::Message)
{
    return QCoro::waitFor(failureText(std::move(task), how));
}

// Runs the task to its end; a failure throws "unexpected exception: <text>".
inline void await(QCoro::Task<void> task, Failure how = Failure::Message)
{
    const QString result = outcome(std::move(task), how);
    if (result != QLatin1String("ok"))
        throw std::runtime_error(("unexpected exception: " + result).toStdString());
}

// The exception a task ended with; null when it completed. (A task cannot
// hold an exception_ptr as its value, hence the wrapper.)
struct Ending {
    std::exception_ptr error;
};

inline QCoro::Task<Ending> caughtError(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Ending{std::current_exception()};
    }
    co_return Ending{};
}

inline std::exception_ptr errorOf(QCoro::Task<void> task)
{
    return QCoro::waitFor(caughtError(std::move(task))).error;
}

// The message of `error` when it is an E; otherwise "<no exception>" or
// "<other exception: ...>".
template<typename E>
QString messageIf(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("<other exception: ") + Logger::describe(error) + QLatin1Char('>');
    }
    return QStringLiteral("<no exception>");
}

} // namespace TestSupport
