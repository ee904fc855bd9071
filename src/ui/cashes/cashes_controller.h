#pragma once

#include "customers/management_list_controller.h"

#include "models/cash.h"
#include "models/cash_report.h"
#include "models/user.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class CashRepository;
class Router;
class UserRepository;

// The cash sessions: the list of the "/cashes" screen (paged through the
// repository's "cash" context), the signed-in user's own open session and its
// report, the sales total, the list filters, and the cash form that opens or
// edits a session (CashFormModal). One instance lives for the signed-in
// session; the sale screen's binding or the cash screen's registers it
// permanently, whichever runs first.
//
// Texts of the form are properties the view writes (referenceNumber,
// beginningBalance, user); error texts are set by validation only.
class CashesController : public ManagementListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /pos o /cashes")

    // The loaded sessions, in list order. Each entry: {"id", "remoteId",
    // "userId", "user", "dateOpening" (yyyy-MM-dd HH:mm), "dateClosed",
    // "beginningBalance", "finalBalance", "income", "state" (true open),
    // "referenceNumber", "syncStatus"}; absent keys are none.
    Q_PROPERTY(QVariantList cashes READ cashesModel NOTIFY cashesChanged)
    // `cashes` narrowed by the search text (reference number, else user name).
    Q_PROPERTY(QVariantList filteredCashes READ filteredCashesModel NOTIFY cashesChanged)
    // A reload, filter change, form load or save runs: the form's save
    // button is disabled and a veil with a spinner covers the form.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY isAdminChanged)
    // The signed-in user's open session as a map like a `cashes` entry, or an
    // empty map; hasMyOpenCash says which.
    Q_PROPERTY(QVariantMap myOpenCash READ myOpenCashModel NOTIFY myOpenCashChanged)
    Q_PROPERTY(bool hasMyOpenCash READ hasMyOpenCash NOTIFY myOpenCashChanged)
    Q_PROPERTY(double totalSales READ totalSales NOTIFY totalSalesChanged)
    Q_PROPERTY(bool isLoadingTotalSales READ isLoadingTotalSales NOTIFY totalSalesChanged)
    // The report last loaded (CashReport::toMap), empty when none.
    Q_PROPERTY(QVariantMap activeCashReport READ activeCashReportModel NOTIFY activeCashReportChanged)
    Q_PROPERTY(QVariantList paymentMethodSummaries READ paymentMethodSummariesModel NOTIFY activeCashReportChanged)

    // Users: every active user of the tenant ({"id", "remoteId", "name",
    // "type"}), and the names the form's user picker offers (sorted, no
    // duplicates; "Admin" alone when none).
    Q_PROPERTY(QVariantList users READ usersModel NOTIFY usersChanged)
    Q_PROPERTY(QStringList userNames READ userNames NOTIFY usersChanged)

    // Filters of the list.
    Q_PROPERTY(QVariantList stateOptions READ stateOptions CONSTANT)
    Q_PROPERTY(QString selectedState READ selectedState WRITE setSelectedState NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedUserId READ selectedUserId WRITE setSelectedUserId NOTIFY filtersChanged)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY filtersChanged)
    Q_PROPERTY(QDate openingDateFrom READ openingDateFrom WRITE setOpeningDateFrom NOTIFY filtersChanged)
    Q_PROPERTY(QDate openingDateTo READ openingDateTo WRITE setOpeningDateTo NOTIFY filtersChanged)
    Q_PROPERTY(QDate closingDateFrom READ closingDateFrom WRITE setClosingDateFrom NOTIFY filtersChanged)
    Q_PROPERTY(QDate closingDateTo READ closingDateTo WRITE setClosingDateTo NOTIFY filtersChanged)

    // The cash form.
    // Editing an existing session (title "Editar Caja", button "Actualizar")
    // or opening a new one ("Aperturar Caja", "Aperturar").
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY formChanged)
    // The three fields; the view writes what the user typed or chose.
    Q_PROPERTY(QString referenceNumber READ referenceNumber WRITE setReferenceNumber NOTIFY formChanged)
    Q_PROPERTY(QString beginningBalance READ beginningBalance WRITE setBeginningBalance NOTIFY formChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY formChanged)
    // Error texts, empty when none. The form shows only userError.
    Q_PROPERTY(QString referenceNumberError READ referenceNumberError NOTIFY formChanged)
    Q_PROPERTY(QString beginningBalanceError READ beginningBalanceError NOTIFY formChanged)
    Q_PROPERTY(QString userError READ userError NOTIFY formChanged)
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
    // Waits of the controller, injectable so tests need not wait.
    struct CashTimings {
        std::chrono::milliseconds openCashPreCheck{6000}; // toCashForm's back-office check
    };

    static inline const QString Route = QStringLiteral("/cashes");

    // Finds CashRepository, UserRepository and ConnectivityService in the
    // container (they must be registered); the sync service in mode 2.
    explicit CashesController(QObject *parent = nullptr);
    ~CashesController() override;

    void setCashTimings(CashTimings timings) { m_cashTimings = timings; }

    // Start-up: users, administrator test, the first page, the sales total,
    // the own-open-session worker. Started by the binding.
    QCoro::Task<void> onInit();
    void onClose() override;

    QList<Cash> cashes() const { return m_cashes; }
    QVariantList cashesModel() const;
    QList<Cash> filteredCashes() const;
    QVariantList filteredCashesModel() const;
    bool isBusy() const { return m_isBusy; }
    bool isAdmin() const { return m_isAdmin; }
    const std::optional<Cash> &myOpenCash() const { return m_myOpenCash; }
    QVariantMap myOpenCashModel() const;
    bool hasMyOpenCash() const { return m_myOpenCash.has_value(); }
    double totalSales() const { return m_totalSales; }
    bool isLoadingTotalSales() const { return m_isLoadingTotalSales; }
    const std::optional<CashReport> &activeCashReport() const { return m_activeCashReport; }
    QVariantMap activeCashReportModel() const;
    QVariantList paymentMethodSummariesModel() const;
    QList<User> users() const { return m_users; }
    QVariantList usersModel() const;
    QStringList userNames() const { return m_userNames; }

    QVariantList stateOptions() const;
    QString selectedState() const { return m_selectedState; }
    void setSelectedState(const QString &value);
    QString selectedUserId() const { return m_selectedUserId; }
    void setSelectedUserId(const QString &value);
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool on);
    QDate openingDateFrom() const { return m_openingDateFrom; }
    void setOpeningDateFrom(const QDate &date);
    QDate openingDateTo() const { return m_openingDateTo; }
    void setOpeningDateTo(const QDate &date);
    QDate closingDateFrom() const { return m_closingDateFrom; }
    void setClosingDateFrom(const QDate &date);
    QDate closingDateTo() const { return m_closingDateTo; }
    void setClosingDateTo(const QDate &date);

    bool isEditing() const { return m_isEditing; }
    const std::optional<Cash> &editingCash() const { return m_editingCash; }
    QString referenceNumber() const { return m_referenceNumber; }
    void setReferenceNumber(const QString &text);
    QString beginningBalance() const { return m_beginningBalance; }
    void setBeginningBalance(const QString &text);
    QString user() const { return m_user; }
    void setUser(const QString &text);
    QString referenceNumberError() const { return m_referenceNumberError; }
    QString beginningBalanceError() const { return m_beginningBalanceError; }
    QString userError() const { return m_userError; }
    bool canChooseUser() const { return m_isAdmin && !m_isEditing; }
    bool isCheckingOpenCash() const { return m_isCheckingOpenCash; }
    bool showOfflineWarning() const { return m_showOfflineWarning; }
    bool cashFormDialogOpen() const { return m_cashFormDialogOpen; }

    // Reloads the list (page 1, with the user and ordering filters), the
    // sales total and the own open session.
    QCoro::Task<void> refreshData() override;
    // Sets isAdmin and the user defaults from the signed-in user.
    QCoro::Task<void> checkIfAdmin();
    // Loads one session's report and its payment-method totals; failures are
    // logged and keep the previous report.
    QCoro::Task<void> fetchActiveCashReport(qint64 cashId);
    // Reloads the signed-in user's sales total; 0 on failure.
    QCoro::Task<void> loadTotalSales();
    QCoro::Task<void> applyFiltersAsync();
    QCoro::Task<void> resetFiltersAsync();

    // The cash form.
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
    Q_INVOKABLE void applyFilters();
    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE void reloadTotalSales();

signals:
    void cashesChanged();
    void isBusyChanged();
    void isAdminChanged();
    void myOpenCashChanged();
    void totalSalesChanged();
    void activeCashReportChanged();
    void usersChanged();
    void filtersChanged();
    void formChanged();
    void isCheckingOpenCashChanged();
    void showOfflineWarningChanged();
    void cashFormDialogOpenChanged();
    // The answer of submitCashForm(): 0, 1 or 2 as saveCash gives it.
    void cashFormSaveFinished(int result);

protected:
    QString listContext() const override;
    QCoro::Task<void> reloadThroughStream(int page) override;
    QCoro::Task<int> fetchAndPlacePage(int page, bool atTop) override;

private:
    void subscribeToCashesStream();
    void loadUsers();
    QCoro::Task<void> readAllUsers();
    QCoro::Task<void> askBeginningBalance();
    QCoro::Task<void> saveAndReport();
    void updateAvailableUsers(const QList<User> &users);
    QCoro::Task<void> updateMyOpenCash();
    void setBusy(bool on);
    void setCashes(QList<Cash> cashes);
    void setMyOpenCash(std::optional<Cash> cash);
    std::optional<qint64> signedInUserId() const;
    QCoro::Task<int> recoverAfterFailedSave(QString warningWhenOpen, QString messageOtherwise, SnackbarType kindOtherwise);
    QCoro::Task<bool> runPosCashCheck();

    CashTimings m_cashTimings;
    std::shared_ptr<CashRepository> m_repository;
    std::shared_ptr<UserRepository> m_userRepository;
    int m_cashSubscription = 0;
    int m_usersSubscription = 0;
    int m_usersGeneration = 0;

    QList<Cash> m_cashes;
    bool m_isBusy = false;
    bool m_isAdmin = false;
    std::optional<Cash> m_myOpenCash;
    double m_totalSales = 0.0;
    bool m_isLoadingTotalSales = false;
    std::optional<CashReport> m_activeCashReport;
    QList<User> m_users;
    QStringList m_userNames;

    QString m_selectedState;
    QString m_selectedUserId;
    bool m_showFilters = false;
    QDate m_openingDateFrom, m_openingDateTo, m_closingDateFrom, m_closingDateTo;

    bool m_isEditing = false;
    std::optional<Cash> m_editingCash;
    QString m_referenceNumber, m_beginningBalance, m_user;
    QString m_referenceNumberError, m_beginningBalanceError, m_userError;
    bool m_isCheckingOpenCash = false;
    bool m_showOfflineWarning = false;
    bool m_cashFormDialogOpen = false;
};

// Registers the cash controller permanently (kept when one is registered
// already) and starts it; gives the registered one. Used by the sale
// screen's binding and, later, the cash screen's.
std::shared_ptr<CashesController> ensureCashesController();
