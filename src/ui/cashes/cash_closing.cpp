/*
 * Closes or deletes a cash session once the user has confirmed, then brings the list and the sale
 * screen's open-cash check up to date. QML enters through the two request methods, which find the
 * session and start a detached coroutine. Everything shared, such as the repository, the busy flag
 * and the messages, is reached through the owning controller. Because that owner can go away
 * during a wait, each coroutine tests a guarded pointer to itself before touching members again.
 */
#include "cash_closing.h"

#include "cashes_controller.h"

#include "ui/widgets/screen_support.h"

#include "remote/cash_repository.h"
#include "core/logger.h"
#include "models/app_exception.h"

#include <QPointer>

CashClosing::CashClosing(CashesController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

namespace {

// Supplies the name used in the questions: a reference "A-12" reads "la caja A-12", while a
// missing or empty one reads "la caja seleccionada".
QString referenceOrSelected(const Cash &cash)
{
    return cash.referenceNumber && !cash.referenceNumber->isEmpty() ? *cash.referenceNumber
                                                                    : QStringLiteral("seleccionada");
}

const QString kRed = QStringLiteral("#F44336");

} // namespace

QCoro::Task<bool> CashClosing::confirmCloseCash(Cash cash)
{
    // The dialog can outlive this object. The session is taken by value, so it stays valid in the
    // coroutine while the question is open.
    QPointer<CashClosing> self(this);
    const bool confirmed = co_await ConfirmDialog::show(
        QStringLiteral("Cerrar Caja"),
        QStringLiteral("¿Estás seguro de cerrar la caja ") + referenceOrSelected(cash) + QStringLiteral("?"), {},
        QStringLiteral("Cerrar"), kRed);
    if (!self || !confirmed)
        co_return false;
    co_await processCloseCash(cash);
    co_return true;
}

QCoro::Task<void> CashClosing::processCloseCash(Cash cash)
{
    QPointer<CashClosing> self(this);
    m_owner->setBusy(true);
    try {
        Cash::Changes changes;
        // The closing is written as a set of changes on a copy of the session, and
        // "PENDING_CLOSED" marks it as not yet sent.
        changes.state = false;
        changes.dateClosed = DateTime::now();
        changes.timeClosed = Cash::currentTime();
        changes.syncStatus = QStringLiteral("PENDING_CLOSED");
        co_await m_owner->repository()->updateCash(cash.copyWith(changes));
        if (!self)
            co_return;
        m_owner->showMessage(QStringLiteral("Caja cerrada correctamente"), SnackbarType::success);
        co_await m_owner->refreshData();
        if (!self)
            co_return;
        // The sale screen's gate follows at once: a session closed here is
        // no open session, whatever the back office still holds.
        co_await m_owner->runPosCashCheck();
        if (!self)
            co_return;
        if (m_owner->canPushCashes()) {
            co_await m_owner->pushCashes();
            if (!self)
                co_return;
            // And again once the closing went up, with the back office's answer.
            co_await m_owner->runPosCashCheck();
        }
    } catch (...) {
        // The text is read here because the current exception is available only inside the
        // handler.
        const QString error = currentErrorText();
        if (self) {
            Logger::shared()->error(QStringLiteral("Error al cerrar caja: ") + error);
            m_owner->showMessage(QStringLiteral("Error al cerrar caja"), SnackbarType::error);
        }
    }
    // Reached after success and after a caught failure alike, so the busy state does not stay on.
    if (self)
        m_owner->setBusy(false);
}

QCoro::Task<bool> CashClosing::deleteCash(Cash cash)
{
    QPointer<CashClosing> self(this);
    const bool confirmed = co_await confirmDeletion(
        QStringLiteral("Eliminar registro"),
        QStringLiteral("¿Eliminar la caja ") + referenceOrSelected(cash) + QStringLiteral("?"));
    if (!self || !confirmed)
        co_return false;
    // Separates a failed deletion from a failed reload: it turns true as soon as the repository
    // call returns, and decides both the error message and the result.
    bool deleted = false;
    try {
        // Thrown so that a session without an id takes the same path as a refused deletion:
        // logged, reported and answered with false.
        if (!cash.id)
            throw AppException(QStringLiteral("La caja no tiene identificador"));
        co_await m_owner->repository()->deleteCash(*cash.id);
        deleted = true;
        // The session is already gone from the store, so the answer is true even though this
        // object no longer exists.
        if (!self)
            co_return true;
        m_owner->showMessage(QStringLiteral("Registro eliminado"), SnackbarType::success);
        co_await m_owner->repository()->refreshForCashs();
        if (!self)
            co_return true;
        co_await m_owner->runPosCashCheck();
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            Logger::shared()->error(QStringLiteral("Error al eliminar caja: ") + error);
            // A deletion that went through is not reported as failed when
            // only the reload after it failed.
            if (!deleted)
                m_owner->showMessage(QStringLiteral("Error al eliminar caja"), SnackbarType::error);
        }
    }
    co_return deleted;
}

QCoro::Task<void> CashClosing::processDeleteCash(Cash cash)
{
    // Drops the yes-or-no answer, which the detached call has no use for.
    co_await deleteCash(std::move(cash));
}

void CashClosing::requestCloseCash(const QVariant &cashId)
{
    // An id that matches no session does nothing. The found session is copied into the coroutine,
    // so a reload of the list cannot change it meanwhile.
    if (const auto cash = m_owner->findCash(cashId))
        detached(confirmCloseCash(*cash), QStringLiteral("Error al cerrar caja"));
}

void CashClosing::requestDeleteCash(const QVariant &cashId)
{
    if (const auto cash = m_owner->findCash(cashId))
        detached(processDeleteCash(*cash), QStringLiteral("Error al eliminar caja"));
}
