#pragma once

#include "customers/management_list_controller.h"

#include "models/cash.h"
#include "models/cash_report.h"
#include "models/user.h"
#include "printing/printer_device.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class CashRepository;
class FileOpener;
class FileSharer;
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
    // Each entry also carries the texts the cards and the table show:
    // "openingText" / "closingText" (dd/MM/yyyy, then HH:mm from the stored
    // time of day when there is one; closingText empty without a closing
    // date), "sales" (the loaded report's sales for an open session it
    // belongs to, else the stored income), "balance" (open: opening balance
    // plus sales; closed: the final balance), and "beginningBalanceText",
    // "salesText", "balanceText" as "S/ 0.00".
    Q_PROPERTY(QVariantList cashes READ cashesModel NOTIFY filteredCashesChanged)
    // `cashes` narrowed by the search text (reference number, else user name).
    Q_PROPERTY(QVariantList filteredCashes READ filteredCashesModel NOTIFY filteredCashesChanged)
    // What the cash screen shows: "loading" (placeholders), "emptyAdmin"
    // ("No se encontraron cajas."), "list" (cards or table), "card" (the
    // summary of summaryCash) or "emptyUser" (no session: "Aperturar Caja").
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY contentChanged)
    // The session on a non-administrator's summary card: the own open one,
    // else the newest listed; empty map when none. Its entry as in `cashes`
    // plus "openingDateTimeText"/"closingDateTimeText" (dd/MM/yyyy HH:mm:ss).
    Q_PROPERTY(QVariantMap summaryCash READ summaryCashModel NOTIFY contentChanged)
    // The summary card's amounts from paymentMethodSummaries, in the PEN
    // currency form ("S/1,000.50"): "salesText" (all methods), "totalText"
    // (opening balance + sales), "cashText" (code "01"), "yapeText",
    // "plinText" (description naming the wallet, any letter case).
    Q_PROPERTY(QVariantMap summaryAmounts READ summaryAmounts NOTIFY contentChanged)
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
    // The two filter pickers' entries ({"id", "description"}): "Todos" then
    // the states; "Todos los usuarios" then each user (back-office id as text).
    Q_PROPERTY(QVariantList stateFilterOptions READ stateFilterOptions CONSTANT)
    Q_PROPERTY(QVariantList userFilterOptions READ userFilterOptions NOTIFY usersChanged)
    Q_PROPERTY(QString selectedState READ selectedState WRITE setSelectedState NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedUserId READ selectedUserId WRITE setSelectedUserId NOTIFY filtersChanged)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY filtersChanged)
    Q_PROPERTY(QDate openingDateFrom READ openingDateFrom WRITE setOpeningDateFrom NOTIFY filtersChanged)
    Q_PROPERTY(QDate openingDateTo READ openingDateTo WRITE setOpeningDateTo NOTIFY filtersChanged)
    Q_PROPERTY(QDate closingDateFrom READ closingDateFrom WRITE setClosingDateFrom NOTIFY filtersChanged)
    Q_PROPERTY(QDate closingDateTo READ closingDateTo WRITE setClosingDateTo NOTIFY filtersChanged)
    // The four dates as local midnights for the date-range fields:
    // {"openingFrom", "openingTo", "closingFrom", "closingTo"}, null when unset.
    Q_PROPERTY(QVariantMap filterDates READ filterDates NOTIFY filtersChanged)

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

    // Reports.
    // A report is being printed, rendered or shared (the phone list's veil)
    // and the step in progress.
    Q_PROPERTY(bool isGeneratingReport READ isGeneratingReport NOTIFY reportStateChanged)
    Q_PROPERTY(QString reportStatusMessage READ reportStatusMessage NOTIFY reportStateChanged)
    // The reference number of the loaded report's session ("" when none),
    // named on the veil as "Reporte: " + it.
    Q_PROPERTY(QString activeReportReference READ activeReportReference NOTIFY activeCashReportChanged)
    // The report options dialog ("Opciones de Reporte") is asked for, for
    // the session reportOptionsCash (an entry as in `cashes`).
    Q_PROPERTY(bool reportOptionsOpen READ reportOptionsOpen NOTIFY reportOptionsChanged)
    Q_PROPERTY(QVariantMap reportOptionsCash READ reportOptionsCash NOTIFY reportOptionsChanged)

public:
    // Waits of the controller, injectable so tests need not wait.
    struct CashTimings {
        std::chrono::milliseconds openCashPreCheck{6000}; // toCashForm's back-office check
    };

    // Where report files go and how they leave the device; the platform's
    // layers unless a test sets doubles.
    void setFileOpener(std::shared_ptr<FileOpener> opener) { m_fileOpener = std::move(opener); }
    void setFileSharer(std::shared_ptr<FileSharer> sharer) { m_fileSharer = std::move(sharer); }

    // The name of a report file: "Reporte_Caja_" + user + "_" + reference
    // number (the id when there is none) + "_" + `now` as ISO-8601 + ".pdf",
    // every character other than ASCII letters, digits, "_", blanks, "." and
    // "-" replaced by "_". A missing name or number adds nothing (never
    // "null"); other white space than a blank becomes "_" as well.
    static QString cashReportFileName(const Cash &cash, const DateTime &now);
    // The greeting of a shared report by the local hour of `now`.
    static QString greeting(const QDateTime &now);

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
    // The date-range fields' choices (JavaScript dates or null).
    Q_INVOKABLE void setOpeningDates(const QVariant &from, const QVariant &to);
    Q_INVOKABLE void setClosingDates(const QVariant &from, const QVariant &to);
    QVariantMap filterDates() const;
    Q_INVOKABLE void applyFilters();
    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE void reloadTotalSales();

    // Closing, deleting and reporting (the id is a session's local id among
    // the loaded ones, or the summary card's session).
    Q_INVOKABLE void requestCloseCash(const QVariant &cashId);
    Q_INVOKABLE void requestDeleteCash(const QVariant &cashId);
    Q_INVOKABLE void requestPrintReport(const QVariant &cashId);
    Q_INVOKABLE void requestPdfReport(const QVariant &cashId);
    Q_INVOKABLE void requestShareReport(const QVariant &cashId);
    // The report options dialog: asked for, answered ("pdf" or "ticket";
    // the dialog closes first), dismissed.
    Q_INVOKABLE void showReportOptions(const QVariant &cashId);
    Q_INVOKABLE void chooseReportOption(const QString &option);
    Q_INVOKABLE void closeReportOptions();

    bool isGeneratingReport() const { return m_isGeneratingReport; }
    QString reportStatusMessage() const { return m_reportStatusMessage; }
    QString activeReportReference() const;
    bool reportOptionsOpen() const { return m_reportOptionsCash.has_value(); }
    QVariantMap reportOptionsCash() const;
    QString contentKind() const;
    std::optional<Cash> summaryCash() const;
    QVariantMap summaryCashModel() const;
    QVariantMap summaryAmounts() const;
    QVariantList stateFilterOptions() const;
    QVariantList userFilterOptions() const;
    const std::optional<PrinterDevice> &selectedPrinter() const { return m_selectedPrinter; }

    // Asks "Cerrar Caja" and closes the session: state false, closing date
    // and time now, "PENDING_CLOSED"; the store computes income and final
    // balance. Then the list, the sale screen's gate and (mode 2, online)
    // the push followed by the gate once more. Gives whether it was closed.
    QCoro::Task<bool> confirmCloseCash(Cash cash);
    // Asks "Eliminar registro" and deletes the session. Gives whether it
    // was deleted; a refusal (also a client-mode reply that is not 2xx or
    // says success false) shows "Error al eliminar caja".
    QCoro::Task<bool> deleteCash(Cash cash);
    // The report ticket on the saved printer; gives whether it was printed.
    QCoro::Task<bool> printCashReport(Cash cash);
    // The report PDF written to "cash_reports" and opened; gives the file's
    // path, empty on failure.
    QCoro::Task<QString> generatePdfReport(Cash cash);
    // The report PDF written to "cash_reports" and handed to the share
    // layer; gives the file's path, empty on failure.
    QCoro::Task<QString> shareCashReport(Cash cash);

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
    void filteredCashesChanged();
    void contentChanged();
    void reportStateChanged();
    void reportOptionsChanged();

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
    std::optional<Cash> findCash(const QVariant &cashId) const;
    QVariantMap rowOf(const Cash &cash) const;
    void setReportState(bool generating, const QString &message);
    QCoro::Task<void> processCloseCash(Cash cash);
    QCoro::Task<void> processDeleteCash(Cash cash);
    void loadSelectedPrinter();
    QString saveCashReportToStorage(const QByteArray &bytes, const QString &fileName);
    // The report of `cash` (its id set), kept as the active report, rendered
    // and saved as a PDF; gives the file's path (empty when the controller
    // went meanwhile).
    QCoro::Task<QString> saveCashReportPdf(Cash cash, std::optional<qint64> establishmentId,
                                           std::optional<qint64> userId);
    bool viewPdfFile(const QString &path);
    void shareCashReportFile(const QString &path, const Cash &cash);

    CashTimings m_cashTimings;
    std::shared_ptr<CashRepository> m_repository;
    std::shared_ptr<UserRepository> m_userRepository;
    PageSubscription<Cash> m_cashSubscription;
    PageSubscription<User> m_usersSubscription;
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

    std::optional<PrinterDevice> m_selectedPrinter;
    bool m_isGeneratingReport = false;
    QString m_reportStatusMessage;
    std::optional<Cash> m_reportOptionsCash;
    std::shared_ptr<FileOpener> m_fileOpener;
    std::shared_ptr<FileSharer> m_fileSharer;
};

// Registers the cash controller permanently (kept when one is registered
// already) and starts it; gives the registered one. Used by the sale
// screen's binding and, later, the cash screen's.
std::shared_ptr<CashesController> ensureCashesController();
