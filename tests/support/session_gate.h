#pragma once

// Holds every synchronisation run at its session check until release():
// while installed the stored token reads as unusable and its renewal waits
// for the gate. A test sees runs wait behind one another without timing.
// Install it after the fixture that resets the session hooks at its end,
// and keep it alive until then.

#include "remote/api_client_base.h"

#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

class SessionGate
{
public:
    SessionGate() = default;
    SessionGate(const SessionGate &) = delete;
    SessionGate &operator=(const SessionGate &) = delete;

    // The renewal gives `token` once the gate is open.
    void install(const QString &token)
    {
        ApiClientBase::SessionHooks hooks;
        hooks.isTokenValid = [this] { return m_open; };
        hooks.relogin = [this, token]() -> QCoro::Task<std::optional<QString>> {
            co_await Opened{this};
            co_return token;
        };
        ApiClientBase::setSessionHooks(hooks);
    }

    void release()
    {
        m_open = true;
        for (const std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

    bool isOpen() const { return m_open; }

private:
    struct Opened {
        SessionGate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};
