#pragma once

#include "models/cash.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

// The sale screen's open-cash gate: whether the cashier has an open cash
// session (asked of the back office, with a time limit, else of this
// device), the "Verificando" state while the first check runs, and the
// request to start the cash-opening form when there is none. Owned by the
// PosController and reached from QML as its `cashGate`.
class PosCashGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    Q_PROPERTY(bool isCheckingCash READ isCheckingCash NOTIFY cashStateChanged)
    Q_PROPERTY(bool hasOpenCash READ hasOpenCash NOTIFY cashStateChanged)
    Q_PROPERTY(bool isCashCheckOffline READ isCashCheckOffline NOTIFY cashStateChanged)
    // The open session's row map (empty when none).
    Q_PROPERTY(QVariantMap currentCash READ currentCashMap NOTIFY cashStateChanged)

public:
    // `checkTimeout` gives the time the back office has to answer.
    PosCashGate(std::function<std::chrono::milliseconds()> checkTimeout, QObject *parent = nullptr);

    bool isCheckingCash() const { return m_isCheckingCash; }
    bool hasOpenCash() const { return m_hasOpenCash; }
    bool isCashCheckOffline() const { return m_isCashCheckOffline; }
    const std::optional<Cash> &currentCash() const { return m_currentCash; }
    QVariantMap currentCashMap() const;

    QCoro::Task<void> checkUserOpenCashStatus();
    // The same check in the background (after a synchronisation): no
    // "Verificando" veil over the screen, the cash form is prepared only
    // when the session is found gone, and a failed check keeps the state.
    QCoro::Task<void> recheckOpenCashQuietly();
    Q_INVOKABLE void forceCashCheck();
    QCoro::Task<void> forceCashCheckTask();
    // Checks again and gives whether the cashier has an open session.
    QCoro::Task<bool> recheckOpenCash();

signals:
    void cashStateChanged();
    // The gate found no session: the cash-opening form starts afresh.
    void cashFormNeeded();

private:
    QCoro::Task<void> runCashCheck(bool quiet);
    void setCash(bool open, std::optional<Cash> cash, bool offline);
    // The user's open session in this device's database, if any.
    static std::optional<Cash> localOpenCash(qint64 userId);

    std::function<std::chrono::milliseconds()> m_checkTimeout;
    bool m_isCheckingCash = true;
    bool m_hasOpenCash = false;
    bool m_isCashCheckOffline = false;
    std::optional<Cash> m_currentCash;
};
