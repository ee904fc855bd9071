/*
 * Runs the form that opens a cash session or edits one, from the check before the dialog appears
 * to the saved record. Opening goes through toCashForm(), which for a new session first asks the
 * server about one already open, then fills the fields and raises the dialog flag. Submitting
 * validates, writes through the owner's repository, reloads the list and repeats the sale screen's
 * cash check. The editing flag and the kept record select between update and creation. Save
 * results are numbers: 1 saved, 2 not saved but an open session was found, 0 neither.
 */
#include "cash_form.h"

#include "cash_filters.h"
#include "cashes_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "remote/cash_repository.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/money.h"
#include "core/number_text.h"
#include "models/app_exception.h"

#include <QPointer>

// The owner is the form's QObject parent and the form is the parent of its three fields, so they
// are all deleted together.
CashForm::CashForm(CashesController *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_referenceNumber(new FormField(this))
    , m_beginningBalance(new FormField(this))
    , m_user(new FormField(this))
{
    // The user field is a picker only for an administrator.
    connect(owner, &CashesController::isAdminChanged, this, &CashForm::formChanged);
}

bool CashForm::canChooseUser() const
{
    // The user of an existing session cannot be picked again, even by an administrator.
    return m_owner->isAdmin() && !m_isEditing;
}

void CashForm::usersLoaded()
{
    // Completes a new form that was prepared before the users were loaded. The three conditions
    // protect a chosen user and a record being edited, since initializeForm() also sets the
    // balance back to "0".
    if (!m_isEditing && m_user->text().isEmpty() && !m_editingCash)
        initializeForm(std::nullopt);
}

void CashForm::clearForm()
{
    for (FormField *field : {m_referenceNumber, m_beginningBalance, m_user})
        field->clear();
    m_isEditing = false;
    m_editingCash.reset();
    emit formChanged();
}

void CashForm::initializeFormSafely(std::optional<Cash> cash)
{
    // Clearing comes first because it resets the editing flag, which the next line then sets for
    // this record.
    clearForm();
    m_isEditing = cash.has_value();
    emit formChanged();
    // A record with an id is looked up again among the loaded sessions; one without an id, or no
    // record at all, goes straight to the fields.
    if (cash && cash->id)
        detached(loadCashForEdit(*cash->id), QStringLiteral("Error al cargar caja"));
    else
        initializeForm(cash);
}

void CashForm::prepareForm(const QVariant &cashId)
{
    if (!cashId.isValid() || cashId.isNull()) {
        initializeFormSafely(std::nullopt);
        return;
    }
    const qint64 id = cashId.toLongLong();
    for (const Cash &cash : m_owner->cashes()) {
        // The record's id is optional, and an empty one does not equal any number, so unsaved
        // records are skipped.
        if (cash.id == id) {
            initializeFormSafely(cash);
            return;
        }
    }
    // An id that is not among the loaded sessions gives a new, empty form.
    initializeFormSafely(std::nullopt);
}

void CashForm::initializeForm(std::optional<Cash> cash)
{
    if (cash) {
        m_editingCash = cash;
        m_isEditing = true;
        m_referenceNumber->setText(cash->referenceNumber.value_or(QString()));
        m_beginningBalance->setText(Money::amount(cash->beginningBalance));
        m_user->setText(cash->user);
        emit formChanged();
        return;
    }
    m_isEditing = false;
    m_beginningBalance->setText(QStringLiteral("0"));
    emit formChanged();
    const QStringList userNames = m_owner->staff()->userNames();
    // Without users the user field stays as it is; usersLoaded() can run this step again later.
    if (userNames.isEmpty())
        return;
    const QString selectedUserId = m_owner->filters()->selectedUserId();
    if (selectedUserId.isEmpty()) {
        // The first name is only a fallback, which the signed-in user replaces when found. With
        // Ana (3) and Luis (7) loaded and 7 signed in, the field gets "Ana" and then "Luis".
        if (m_user->text().isEmpty())
            m_user->setText(userNames.first());
        if (const auto own = CashesController::signedInUserId()) {
            for (const User &user : m_owner->staff()->users()) {
                if (user.remoteId == *own) {
                    m_user->setText(user.name);
                    break;
                }
            }
        }
    } else {
        bool found = false;
        // A user chosen in the list's filter is proposed for the new session too. If the id is not
        // a number or matches nobody, the first name is used, but only in a blank field.
        if (const auto chosen = NumberText::parseInteger(selectedUserId)) {
            for (const User &user : m_owner->staff()->users()) {
                if (user.remoteId == *chosen) {
                    m_user->setText(user.name);
                    found = true;
                    break;
                }
            }
        }
        if (!found && m_user->text().isEmpty())
            m_user->setText(userNames.first());
    }
    emit formChanged();
}

QCoro::Task<void> CashForm::loadCashForEdit(qint64 id)
{
    m_owner->setBusy(true);
    try {
        for (const Cash &cash : m_owner->cashes()) {
            if (cash.id == id) {
                // Passed by value, so the form keeps its own copy and does not depend on the
                // owner's list staying the same.
                initializeForm(cash);
                break;
            }
        }
    } catch (const std::exception &error) {
        Logger::shared()->error(QStringLiteral("Error al cargar caja: ") + exceptionText(error));
        showSnackbarNow(QStringLiteral("Error al cargar caja: ") + exceptionText(error), SnackbarType::error);
    }
    m_owner->setBusy(false);
    co_return;
}

void CashForm::chooseUser(const QString &name)
{
    m_user->setText(name);
    // Setting the text does not cover an earlier "required" error, so it is removed here.
    m_user->setError(QString());
}

QCoro::Task<void> CashForm::askBeginningBalance()
{
    QPointer<CashForm> self(this);
    KeypadCallbacks callbacks;
    // Zero has to be allowed because validateForm() accepts it as an opening balance.
    callbacks.allowZero = true;
    const auto value = co_await showNumericKeyboardModal(true, QStringLiteral("Saldo Inicial"), callbacks);
    // A cancelled or empty entry keeps the balance already in the field.
    if (self && value && !value->isEmpty())
        m_beginningBalance->setText(*value);
}

void CashForm::editBeginningBalance()
{
    detached(askBeginningBalance(), QStringLiteral("Error al abrir el teclado numérico"));
}

// Checks both fields before answering, so the user sees both errors at once. The balance must
// parse and not be negative: "0" passes, while "-5" and an empty text fail. The reference is
// optional, so its error is only cleared.
bool CashForm::validateForm()
{
    QString balanceError;
    const QString balance = m_beginningBalance->trimmed();
    if (balance.isEmpty()) {
        balanceError = QStringLiteral("El saldo inicial es requerido");
    } else {
        const auto parsed = NumberText::parseDecimal(balance);
        if (!parsed || *parsed < 0)
            balanceError = QStringLiteral("El saldo inicial debe ser un número válido");
    }
    const QString userError = m_user->isBlank() ? QStringLiteral("El usuario es requerido") : QString();
    m_referenceNumber->setError(QString());
    m_beginningBalance->setError(balanceError);
    m_user->setError(userError);
    return balanceError.isEmpty() && userError.isEmpty();
}

// Decides what a failed save means by running the cash check again. An open session gives a
// warning and 2; otherwise the caller's message is shown and the result is 0. The texts are taken
// by value so that they survive the wait.
QCoro::Task<int> CashForm::recoverAfterFailedSave(QString warningWhenOpen, QString messageOtherwise,
                                                          SnackbarType kindOtherwise)
{
    QPointer<CashForm> self(this);
    const bool open = co_await m_owner->runPosCashCheck();
    if (!self)
        co_return 0;
    if (open) {
        showSnackbarNow(warningWhenOpen, SnackbarType::warning);
        co_return 2;
    }
    showSnackbarNow(messageOtherwise, kindOtherwise);
    co_return 0;
}

QCoro::Task<int> CashForm::saveCash()
{
    QPointer<CashForm> self(this);
    if (!validateForm())
        co_return 0;
    m_owner->setBusy(true);

    const QString userName = m_user->trimmed();
    std::optional<User> chosen;
    // The field holds only a name, while the session needs the user's id. The trimmed name must
    // equal a loaded one exactly, and the first match wins.
    for (const User &user : m_owner->staff()->users()) {
        if (user.name == userName) {
            chosen = user;
            break;
        }
    }
    if (!chosen) {
        showSnackbarNow(QStringLiteral("Error: No se encontró información del usuario seleccionado. Intente recargar."),
                        SnackbarType::error);
        // This exit comes before the common ending, so it has to release the busy state itself.
        m_owner->setBusy(false);
        co_return 0;
    }

    // validateForm() has already parsed this text, so the zero is only a formal fallback.
    const double balance = NumberText::parseDecimal(m_beginningBalance->trimmed()).value_or(0.0);
    const QString reference = m_referenceNumber->trimmed();
    const DateTime now = DateTime::now();
    int result = 0;
    // C++ does not allow co_await inside a catch handler. The handlers therefore only note the
    // kind and text of the failure, and the recovery, which has to wait, runs after them.
    enum class Failure { None, OpenCash, Api, Other } failure = Failure::None;
    QString failureText;
    try {
        QString success;
        // The flag alone is not enough, because the update is built as a copy of the kept record.
        if (m_isEditing && m_editingCash) {
            Cash::Changes changes;
            changes.referenceNumber = reference;
            changes.beginningBalance = balance;
            changes.user = userName;
            // A user without a back-office id leaves the record's earlier user id in place.
            changes.userId = chosen->remoteId.value_or(m_editingCash->userId);
            changes.updatedAt = now;
            changes.syncStatus = QStringLiteral("PENDING_UPDATE");
            co_await m_owner->repository()->updateCash(m_editingCash->copyWith(changes));
            success = QStringLiteral("Caja actualizada exitosamente");
        } else {
            Cash session;
            session.userId = chosen->remoteId.value_or(1);
            session.user = userName;
            session.dateOpening = now;
            // The opening time is the local time of day in seconds, cut to the minute: 14:35:50
            // gives 14 * 3600 + 35 * 60 = 52500. The full moment is kept in the opening date.
            const QTime local = now.toQDateTime().toLocalTime().time();
            session.timeOpening = Cash::Duration(local.hour() * 3600 + local.minute() * 60);
            session.beginningBalance = balance;
            session.finalBalance = 0;
            session.income = 0;
            session.state = true;
            session.referenceNumber = reference;
            session.createdAt = now;
            session.updatedAt = now;
            session.syncStatus = QStringLiteral("SYNCED");
            co_await m_owner->repository()->createCash(session);
            success = QStringLiteral("Caja aperturada exitosamente");
        }
        if (!self)
            co_return 0;
        // The push is not awaited, so a slow connection does not hold back the form.
        if (m_owner->canPushCashes())
            detached(m_owner->pushCashes(), QStringLiteral("Error al sincronizar cajas"));
        clearForm();
        co_await m_owner->repository()->refreshForCashs();
        if (!self)
            co_return 0;
        co_await m_owner->runPosCashCheck();
        if (!self)
            co_return 0;
        m_owner->showMessage(success, SnackbarType::success);
        // Set last, so 1 means that the write, the reload and the cash check all finished.
        result = 1;
    } catch (const UserHasOpenCashException &error) {
        failure = Failure::OpenCash;
        failureText = error.message();
    } catch (const ApiException &error) {
        failure = Failure::Api;
        failureText = error.message();
    } catch (...) {
        failure = Failure::Other;
        failureText = currentErrorText();
    }
    if (!self)
        co_return 0;
    // All failures end in the same recovery and differ in their texts, in the logging and in how
    // severe the message is.
    switch (failure) {
    case Failure::None:
        break;
    case Failure::OpenCash:
        result = co_await recoverAfterFailedSave(
            QStringLiteral("⚠️ ") + failureText + QStringLiteral("\nSe ha cargado la caja abierta existente."),
            failureText, SnackbarType::warning);
        break;
    case Failure::Api: {
        Logger::shared()->error(QStringLiteral("Error de API al guardar caja: ") + failureText);
        // Chosen before the co_await (see QuotationCustomerPicker::filterCustomersTask).
        const QString shown = failureText.isEmpty()
                                  ? QStringLiteral("Error al comunicarse con el servidor. Intente nuevamente.")
                                  : failureText;
        result = co_await recoverAfterFailedSave(QStringLiteral("⚠️ Se ha cargado la caja abierta existente."),
                                                 shown, SnackbarType::warning);
        break;
    }
    case Failure::Other:
        Logger::shared()->error(QStringLiteral("Error al guardar caja: ") + failureText);
        result = co_await recoverAfterFailedSave(QStringLiteral("⚠️ Se ha cargado la caja abierta existente."),
                                                 QStringLiteral("Error al guardar caja: ") + failureText,
                                                 SnackbarType::error);
        break;
    }
    if (!self)
        co_return result;
    // Released only after the recovery, so submitCashForm() refuses a second save until the
    // outcome is known.
    m_owner->setBusy(false);
    co_return result;
}

QCoro::Task<int> CashForm::validateAndSave()
{
    // A new form with no user stops here with its own message; an edited one goes on to the full
    // validation in saveCash().
    if (m_isEditing || !m_user->text().isEmpty())
        co_return co_await saveCash();
    m_user->setError(QStringLiteral("El usuario es obligatorio"));
    co_return 0;
}

QCoro::Task<void> CashForm::saveAndReport()
{
    QPointer<CashForm> self(this);
    const int result = co_await validateAndSave();
    if (!self)
        co_return;
    // Both positive results close the dialog: after 2 there is already an open session to work
    // with. A 0 leaves it open for correction.
    if (result > 0 && m_cashFormDialogOpen) {
        m_cashFormDialogOpen = false;
        emit cashFormDialogOpenChanged();
    }
    // Sent for 0 as well, so QML learns of every attempt that ran to its end.
    emit cashFormSaveFinished(result);
}

void CashForm::submitCashForm()
{
    // A second press while a save or a load is running is ignored, which avoids creating two
    // sessions.
    if (m_owner->isBusy())
        return;
    detached(saveAndReport(), QStringLiteral("Error al guardar caja"));
}

// Answers whether a new session may be started. Only an open session reported by the server, or
// the loss of this object, gives false; being offline, having no signed-in user, a timeout or an
// error all let the form open.
QCoro::Task<bool> CashForm::checkNoOpenCash()
{
    QPointer<CashForm> self(this);
    const bool online = m_owner->online();
    // Written at every check, so a warning from an earlier offline attempt disappears once the
    // connection is back.
    m_showOfflineWarning = !online;
    emit showOfflineWarningChanged();
    if (!online)
        co_return true;
    m_isCheckingOpenCash = true;
    emit isCheckingOpenCashChanged();
    if (const auto id = CashesController::signedInUserId()) {
        std::optional<Cash> open;
        bool failed = false;
        try {
            open = co_await withTimeout(m_owner->repository()->checkUserOpenCashFromApiOnly(*id),
                                        m_owner->cashTimings().openCashPreCheck);
        } catch (const TimeoutException &) {
            // A slow answer counts as no open session and shows no warning, unlike the errors
            // below, which turn the offline warning on.
            open.reset();
        } catch (...) {
            failed = true;
            if (self)
                Logger::shared()->error(QStringLiteral("Error verificando caja abierta antes del modal: ")
                                        + currentErrorText());
        }
        if (!self)
            co_return false;
        if (failed) {
            m_showOfflineWarning = true;
            emit showOfflineWarningChanged();
        }
        if (open) {
            const QString reference = open->referenceNumber && !open->referenceNumber->isEmpty()
                                          ? *open->referenceNumber
                                          : QStringLiteral("S/N");
            showSnackbarNow(QStringLiteral("⚠️ Ya tienes una caja aperturada (Ref: ") + reference
                                + QStringLiteral(" — Apertura: ")
                                + open->dateOpening.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                + QStringLiteral("). Cierra la caja actual antes de abrir una nueva."),
                            SnackbarType::warning);
            // The checking flag is lowered on this exit and on the normal one below; otherwise QML
            // would go on showing a check in progress.
            m_isCheckingOpenCash = false;
            emit isCheckingOpenCashChanged();
            co_return false;
        }
    }
    m_isCheckingOpenCash = false;
    emit isCheckingOpenCashChanged();
    co_return true;
}

QCoro::Task<bool> CashForm::toCashForm(std::optional<Cash> cash)
{
    QPointer<CashForm> self(this);
    if (!cash) {
        // Only a new session needs this check; editing an existing one goes directly to the
        // fields.
        const bool mayOpen = co_await checkNoOpenCash();
        if (!self || !mayOpen)
            co_return false;
        m_isEditing = false;
    } else {
        m_isEditing = true;
    }
    initializeFormSafely(cash);
    // Raised after the fields are filled, so the dialog does not appear with the values of the
    // previous use.
    m_cashFormDialogOpen = true;
    emit cashFormDialogOpenChanged();
    co_return true;
}

void CashForm::openCashForm(const QVariant &cashId)
{
    std::optional<Cash> cash;
    if (cashId.isValid() && !cashId.isNull()) {
        for (const Cash &row : m_owner->cashes()) {
            // The session is copied for the coroutine. An id that matches nothing leaves it empty,
            // and the form then opens for a new session.
            if (row.id == cashId.toLongLong())
                cash = row;
        }
    }
    detached(toCashForm(cash), QStringLiteral("Error al abrir el formulario de caja"));
}

void CashForm::closeCashFormDialog()
{
    // Only the flag changes; what was typed stays in the fields until the next opening clears them
    // through initializeFormSafely().
    updateProperty(this, m_cashFormDialogOpen, false, &CashForm::cashFormDialogOpenChanged);
}
