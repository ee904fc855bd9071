#pragma once

#include "ui/widgets/client_follow.h"
#include "ui/widgets/management_list_controller.h"

#include "models/cash.h"
#include "models/cash_report.h"
#include "models/user.h"

#include "cash_closing.h"
#include "cash_filters.h"
#include "cash_form.h"
#include "cash_reports.h"
#include "cash_users.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimer>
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
// report and the sales total; the list filters, the cash form that opens or
// edits a session (CashFormModal), closing and deleting, the reports and the
// users are parts of their own that it owns. One instance lives for the
// signed-in session; the sale screen's binding or the cash screen's registers
// it permanently, whichever runs first.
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
    // date), "sales" (CashRows::sales: an open session's own count of its
    // valid sales, a closed one's stored income), "balance" (open: opening balance
    // plus sales; closed: the final balance), and "beginningBalanceText",
    // "salesText", "balanceText" as "S/ 0.00".
    Q_PROPERTY(QVariantList cashes READ cashesModel NOTIFY filteredCashesChanged)
    // `cashes` narrowed by the search text (reference number, else user name).
    Q_PROPERTY(QVariantList filteredCashes READ filteredCashesModel NOTIFY filteredCashesChanged)
    // What the cash screen shows: "loading" (placeholders: the first
    // load, or a client device's screen shown again until its fresh
    // reading is in, see followOtherDevices), "emptyAdmin"
    // ("No se encontraron cajas."), "list" (cards or table), "card" (the
    // summary of summaryCash) or "emptyUser" (no session: "Aperturar Caja").
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY contentChanged)
    // The session on a non-administrator's summary card: the own open one,
    // else the newest listed; empty map when none. Its entry as in `cashes`
    // plus "openingDateTimeText"/"closingDateTimeText" (dd/MM/yyyy HH:mm:ss).
    Q_PROPERTY(QVariantMap summaryCash READ summaryCashModel NOTIFY contentChanged)
    // The summary card's amounts, as every screen writes them ("S/ 1000.50"):
    // "salesText" (the summary session's sales, as its row shows them),
    // "totalText" (opening balance + sales), and from paymentMethodSummaries
    // (payments of valid sales only) "cashText" (code "01"), "yapeText",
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


    // The parts of the screen with a job of their own: the list's filters,
    // the cash form, closing and deleting a session, its reports, and the
    // users a session may belong to.
    Q_PROPERTY(CashFilters *filters READ filters CONSTANT)
    Q_PROPERTY(CashForm *form READ form CONSTANT)
    Q_PROPERTY(CashClosing *closing READ closing CONSTANT)
    Q_PROPERTY(CashReports *reports READ reports CONSTANT)
    Q_PROPERTY(CashUsers *staff READ staff CONSTANT)

    // The reference number of the loaded report's session ("" when none),
    // named on the veil as "Reporte: " + it.
    Q_PROPERTY(QString activeReportReference READ activeReportReference NOTIFY activeCashReportChanged)

public:
    // Waits of the controller, injectable so tests need not wait.
    struct CashTimings {
        std::chrono::milliseconds openCashPreCheck{6000}; // toCashForm's back-office check
        // How often a client device's shown list reads its pages again.
        std::chrono::milliseconds clientFollow{5000};
    };

    static inline const QString Route = QStringLiteral("/cashes");
    // The repository's list context of this screen.
    static inline const QString ListContext = QStringLiteral("cash");

    // Finds CashRepository, UserRepository and ConnectivityService in the
    // container (they must be registered); the sync service in mode 2.
    explicit CashesController(QObject *parent = nullptr);
    ~CashesController() override;

    void setCashTimings(CashTimings timings);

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

    CashFilters *filters() const { return m_filters; }
    CashForm *form() const { return m_form; }
    CashClosing *closing() const { return m_closing; }
    CashReports *reports() const { return m_reports; }
    CashUsers *staff() const { return m_staff; }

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
    Q_INVOKABLE void reloadTotalSales();
    // The cash form's (the sale screen's gate prepares it).
    void initializeFormSafely(std::optional<Cash> cash = std::nullopt);

    // For the parts of the screen.
    const std::shared_ptr<CashRepository> &repository() const { return m_repository; }
    const CashTimings &cashTimings() const { return m_cashTimings; }
    // The signed-in user's back-office id ("remoteUserId"), none when absent
    // or not a whole number.
    static std::optional<qint64> signedInUserId();
    void setBusy(bool on);
    void setActiveCashReport(CashReport report);
    // A message after the list's snackbar delay.
    void showMessage(const QString &message, SnackbarType type) { safeShowSnackbar(message, type); }
    // Whether a connection is reported.
    bool online() const;
    // Whether the cash sessions can be pushed now (mode 2, online), and
    // the push.
    bool canPushCashes() const;
    QCoro::Task<void> pushCashes();
    // Runs the sale screen's open-cash check; gives whether it found an
    // open session.
    QCoro::Task<bool> runPosCashCheck();
    // The loaded session with local id `cashId`, or the own open session.
    std::optional<Cash> findCash(const QVariant &cashId) const;
    QVariantMap rowOf(const Cash &cash) const;

    // A client device (mode 1) hears nothing of what the other devices
    // store: while "/cashes" is the page shown there, the pages on screen,
    // the totals and the report are read again every clientFollow, in place
    // as an announcement reads them (page, scroll, search and rows kept, no
    // loading state). Nothing runs on another mode or while another page
    // is shown. isFollowing says whether the reading is scheduled;
    // followOtherDevices is one such reading (nothing when the list is not
    // to be followed now, when the previous one still runs or when the
    // device has no network link). When the screen is shown again there,
    // it is read at once, and what was read before is not shown meanwhile
    // (isReadingAfresh: the content is "loading") but where the device has
    // no network link.
    bool isFollowing() const { return m_follow->isFollowing(); }
    bool isReadingAfresh() const { return m_readingAfresh; }
    QCoro::Task<void> followOtherDevices();

    QString activeReportReference() const;
    QString contentKind() const;
    std::optional<Cash> summaryCash() const;
    QVariantMap summaryCashModel() const;
    QVariantMap summaryAmounts() const;

signals:
    void cashesChanged();
    void isBusyChanged();
    void isAdminChanged();
    void myOpenCashChanged();
    void totalSalesChanged();
    void activeCashReportChanged();
    void filteredCashesChanged();
    void contentChanged();
    // A reading of reloadChangedCashes ended (those asked during it too).
    void changedCashesReloaded();

protected:
    QCoro::Task<void> reloadThroughStream(int page) override;

private:
    void subscribeToCashesStream();
    // The screen shown again on a client device: read before it is shown.
    void readAfresh();
    QCoro::Task<void> updateMyOpenCash();
    void setCashes(QList<Cash> cashes);
    void setMyOpenCash(std::optional<Cash> cash);
    // A session opened or closed or a sale (see the constructor): the rows
    // shown and the totals read again. Asked again while it runs (a sale
    // tells both of its changes), it reads once more at its end instead of
    // a second reading alongside, and the second ask ends with that.
    QCoro::Task<void> reloadChangedCashes();

    CashTimings m_cashTimings;
    ClientFollow *m_follow = nullptr;
    bool m_followReading = false;
    bool m_readingAfresh = false;
    std::shared_ptr<CashRepository> m_repository;
    std::shared_ptr<UserRepository> m_userRepository;
    PageSubscription<Cash> m_cashSubscription;

    QList<Cash> m_cashes;
    bool m_isBusy = false;
    bool m_isAdmin = false;
    std::optional<Cash> m_myOpenCash;
    double m_totalSales = 0.0;
    bool m_isLoadingTotalSales = false;
    std::optional<CashReport> m_activeCashReport;
    bool m_reloadingChanged = false;
    bool m_reloadChangedAgain = false;

    CashFilters *m_filters;
    CashForm *m_form;
    CashClosing *m_closing;
    CashReports *m_reports;
    CashUsers *m_staff;
};

// Registers the cash controller permanently (kept when one is registered
// already) and starts it; gives the registered one. Used by the sale
// screen's binding and, later, the cash screen's.
std::shared_ptr<CashesController> ensureCashesController();
