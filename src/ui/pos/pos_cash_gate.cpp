// The open-cash gate of the sale screen.

#include "pos_cash_gate.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "local/cash_local_data_source.h"
#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"

#include <QPointer>

// Finds out whether the current user has an open cash session and publishes the answer as one
// state. Loud, quiet and forced checks all end in runCashCheck, which asks the API within a time
// limit, falls back on the repository or the local database, and stores the result through
// setCash. cashStateChanged announces the state, and cashFormNeeded asks for the opening form when
// no session was found. The checks are coroutines, so they hold a QPointer and leave the members
// alone once the gate has been destroyed during a wait.
PosCashGate::PosCashGate(std::function<std::chrono::milliseconds()> checkTimeout, QObject *parent)
    : QObject(parent), m_checkTimeout(std::move(checkTimeout))
{
}

void PosCashGate::setCash(bool open, std::optional<Cash> cash, bool offline)
{
    // The three fields are stored before the one signal, so a listener cannot read a new flag
    // beside an old session.
    m_hasOpenCash = open;
    m_currentCash = std::move(cash);
    m_isCashCheckOffline = offline;
    emit cashStateChanged();
}

QVariantMap PosCashGate::currentCashMap() const
{
    return m_currentCash ? m_currentCash->toMapForDb() : QVariantMap();
}

QCoro::Task<void> PosCashGate::checkUserOpenCashStatus()
{
    co_await runCashCheck(false);
}

QCoro::Task<void> PosCashGate::recheckOpenCashQuietly()
{
    co_await runCashCheck(true);
}

QCoro::Task<void> PosCashGate::runCashCheck(bool quiet)
{
    QPointer<PosCashGate> self(this);
    if (!quiet) {
        m_isCheckingCash = true;
        emit cashStateChanged();
    }
    try {
        auto connectivity = Container::findOrNull<ConnectivityService>();
        const bool connected = connectivity && connectivity->isConnected();
        bool offline = !connected;
        const QString remoteUserId = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
        const auto userId = NumberText::parseInteger(remoteUserId);
        // A missing or non-numeric id ends in the outer catch: a loud check then reports no
        // session and offline, a quiet one changes nothing.
        if (!userId)
            throw std::runtime_error("remoteUserId no es un número: \"" + remoteUserId.toStdString() + "\"");
        auto repo = Container::find<CashRepository>();
        std::optional<Cash> cash;
        if (connected) {
            bool timedOut = false;
            try {
                cash = co_await withTimeout(repo->checkUserOpenCashFromApiOnly(*userId), m_checkTimeout());
            } catch (const TimeoutException &) {
                // The timeout is handled here and not by the outer catch, so a session kept on
                // this device can still be found.
                offline = true;
                timedOut = true;
                cash = std::nullopt;
            }
            if (!self)
                co_return;
            // A server that did not answer in time is not asked again (the
            // check would wait on it a second time): this device's own
            // sessions only.
            if (!cash && timedOut)
                cash = localOpenCash(*userId);
            else if (!cash)
                cash = co_await repo->checkUserOpenCash(*userId);
        } else {
            cash = co_await repo->checkUserOpenCash(*userId);
        }
        if (!self)
            co_return;
        if (!cash) {
            // Read before setCash clears it: a quiet check asks for the form only when the session
            // goes from open to gone.
            const bool wasOpen = m_hasOpenCash;
            setCash(false, std::nullopt, offline);
            // A background check leaves a form being filled in alone.
            if (!quiet || wasOpen)
                emit cashFormNeeded();
        } else {
            setCash(true, cash, offline);
        }
    } catch (...) {
        Logger::shared()->error(QStringLiteral("❌ [PosController] Error verificando estado de caja: ")
                                + Logger::describeCurrentException());
        if (!self)
            co_return;
        if (!quiet) {
            setCash(false, std::nullopt, true);
            emit cashFormNeeded();
        }
    }
    // A quiet check never raised the checking flag, so it must not lower it under a loud check
    // still running.
    if (!self || quiet)
        co_return;
    m_isCheckingCash = false;
    emit cashStateChanged();
}

std::optional<Cash> PosCashGate::localOpenCash(qint64 userId)
{
    // A client of the shop server keeps no sessions of its own.
    auto local = Container::findOrNull<CashLocalDataSource>();
    if (!local)
        return std::nullopt;
    // A failed lookup is logged and counts as no session, so it does not reach the caller's catch.
    try {
        return local->checkUserOpenCash(userId);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error buscando la caja abierta en la base local: ")
                                + Logger::describeCurrentException());
    }
    return std::nullopt;
}

void PosCashGate::forceCashCheck()
{
    detached(forceCashCheckTask(), QStringLiteral("Error verificando estado de caja"));
}

QCoro::Task<bool> PosCashGate::recheckOpenCash()
{
    QPointer<PosCashGate> self(this);
    co_await forceCashCheckTask();
    // A gate destroyed during the check gives false.
    co_return self && self->m_hasOpenCash;
}

QCoro::Task<void> PosCashGate::forceCashCheckTask()
{
    co_await checkUserOpenCashStatus();
}

