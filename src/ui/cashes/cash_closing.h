#pragma once

#include "models/cash.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class CashesController;

// Closing and deleting a session, each after the user confirms, and the
// sale screen's open-cash check that follows. Owned by the
// CashesController and reached from QML as its `closing`.
class CashClosing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de CashesController")

public:
    explicit CashClosing(CashesController *owner);

    // Asks "Cerrar Caja" and closes the session: state false, closing date
    // and time now, "PENDING_CLOSED"; the store computes income and final
    // balance. Then the list, the sale screen's gate and (mode 2, online)
    // the push followed by the gate once more. Gives whether it was closed.
    QCoro::Task<bool> confirmCloseCash(Cash cash);
    // Asks "Eliminar registro" and deletes the session. Gives whether it
    // was deleted; a refusal (also a client-mode reply that is not 2xx or
    // says success false) shows "Error al eliminar caja".
    QCoro::Task<bool> deleteCash(Cash cash);

    // The id is a session's local id among the loaded ones, or the summary
    // card's session.
    Q_INVOKABLE void requestCloseCash(const QVariant &cashId);
    Q_INVOKABLE void requestDeleteCash(const QVariant &cashId);

private:
    QCoro::Task<void> processCloseCash(Cash cash);
    QCoro::Task<void> processDeleteCash(Cash cash);

    CashesController *m_owner;
};
