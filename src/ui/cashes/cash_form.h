#pragma once

#include "ui/widgets/form_field.h"
#include "core/ui_messages.h"
#include "models/cash.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class CashesController;

// The cash form (CashFormModal) that opens a session or edits one: its
// fields and their errors, the back-office check for an open session before
// a new one, and saving. Owned by the CashesController and reached from
// QML as its `form`.
//
// The three fields are parts whose text the view writes (referenceNumber,
// beginningBalance, user); their error texts are set by validation only.
class CashForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de CashesController")

    // Editing an existing session (title "Editar Caja", button "Actualizar")
    // or opening a new one ("Aperturar Caja", "Aperturar").
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY formChanged)
    // The three fields; the view writes what the user typed or chose. The
    // form shows only the user's error.
    Q_PROPERTY(FormField *referenceNumber READ referenceNumber CONSTANT)
    Q_PROPERTY(FormField *beginningBalance READ beginningBalance CONSTANT)
    Q_PROPERTY(FormField *user READ user CONSTANT)
    // The user field is a picker (an administrator opening a session) rather
    // than a disabled field with "El usuario no puede ser modificado".
    Q_PROPERTY(bool canChooseUser READ canChooseUser NOTIFY formChanged)
    // The pre-check of toCashForm runs ("Verificando...").
    Q_PROPERTY(bool isCheckingOpenCash READ isCheckingOpenCash NOTIFY isCheckingOpenCashChanged)
    // The form shows the offline warning.
    Q_PROPERTY(bool showOfflineWarning READ showOfflineWarning NOTIFY showOfflineWarningChanged)
    // The cash form is asked for as a dialog (toCashForm from the cash
    // screens); the view opens it while true and calls closeCashFormDialog().
    Q_PROPERTY(bool cashFormDialogOpen READ cashFormDialogOpen NOTIFY cashFormDialogOpenChanged)

public:
    explicit CashForm(CashesController *owner);

    bool isEditing() const { return m_isEditing; }
    const std::optional<Cash> &editingCash() const { return m_editingCash; }
    FormField *referenceNumber() const { return m_referenceNumber; }
    FormField *beginningBalance() const { return m_beginningBalance; }
    FormField *user() const { return m_user; }
    bool canChooseUser() const;
    bool isCheckingOpenCash() const { return m_isCheckingOpenCash; }
    bool showOfflineWarning() const { return m_showOfflineWarning; }
    bool cashFormDialogOpen() const { return m_cashFormDialogOpen; }

    // Opens the form as a dialog: for a new session (none) after the open-
    // session pre-check, or to edit `cash`. Gives whether the form opened.
    QCoro::Task<bool> toCashForm(std::optional<Cash> cash = std::nullopt);
    // Clears the form and prepares it for `cash` (edit) or a new session.
    void initializeFormSafely(std::optional<Cash> cash = std::nullopt);
    // Fills the fields from `cash`, or the defaults of a new session.
    void initializeForm(std::optional<Cash> cash = std::nullopt);
    // Finds the session `id` among the loaded ones and fills the form.
    QCoro::Task<void> loadCashForEdit(qint64 id);
    // Validates and saves: 1 saved; 2 not saved, but the sale screen now has
    // an open session of the signed-in user; 0 refused or failed (the form
    // keeps its contents).
    QCoro::Task<int> saveCash();
    // The save button: saves when editing or a user is given, otherwise
    // sets userError "El usuario es obligatorio" and gives 0.
    QCoro::Task<int> validateAndSave();
    bool validateForm();
    // The user list changed: a new session's empty user field takes its
    // default.
    void usersLoaded();

    // For the views.
    // initializeFormSafely with none (a new session) or the loaded session
    // with local id `cashId`.
    Q_INVOKABLE void prepareForm(const QVariant &cashId = QVariant());
    Q_INVOKABLE void clearForm();
    Q_INVOKABLE void resetController() { clearForm(); }
    // The picker's choice: the name goes into the user field, userError empties.
    Q_INVOKABLE void chooseUser(const QString &name);
    // Opens the numeric keypad on the opening balance ("Saldo Inicial").
    Q_INVOKABLE void editBeginningBalance();
    // The save button: starts validateAndSave(); the answer comes as
    // cashFormSaveFinished(result).
    Q_INVOKABLE void submitCashForm();
    Q_INVOKABLE void openCashForm(const QVariant &cashId = QVariant());
    Q_INVOKABLE void closeCashFormDialog();

signals:
    void formChanged();
    void isCheckingOpenCashChanged();
    void showOfflineWarningChanged();
    void cashFormDialogOpenChanged();
    // The answer of submitCashForm(): 0, 1 or 2 as saveCash gives it.
    void cashFormSaveFinished(int result);

private:
    QCoro::Task<void> askBeginningBalance();
    QCoro::Task<void> saveAndReport();
    QCoro::Task<int> recoverAfterFailedSave(QString warningWhenOpen, QString messageOtherwise, SnackbarType kindOtherwise);
    // The back-office check for an open session of the signed-in user before
    // a new one: whether the form may open.
    QCoro::Task<bool> checkNoOpenCash();

    CashesController *m_owner;
    bool m_isEditing = false;
    std::optional<Cash> m_editingCash;
    FormField *m_referenceNumber;
    FormField *m_beginningBalance;
    FormField *m_user;
    bool m_isCheckingOpenCash = false;
    bool m_showOfflineWarning = false;
    bool m_cashFormDialogOpen = false;
};
