#pragma once

#include "base_repository.h"
#include "cash_api_provider.h"

#include "local/cash_local_data_source.h"
#include "models/cash.h"
#include "models/cash_report.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ConnectivityService;

// Cash sessions. Answers whether a user has an open session (the local
// database first, then the back office, or the shop server in client mode),
// opens a session only when the user has none open, edits, closes and
// deletes sessions, builds their report, and moves them between the local
// database and the back office: the pull brings the user's sessions of the
// last month the first time and the changes since the last pull afterwards;
// the push sends creations, edits, closings and deletions.
class CashRepository : public BaseRepository<Cash>
{
public:
    static inline const QString CashContext = QStringLiteral("cash");

    // The limits createCash gives its steps.
    struct TimeLimits {
        std::chrono::milliseconds onlineCheck{8000};  // open-session check against the server
        std::chrono::milliseconds offlineCheck{5000}; // open-session check without connection
        std::chrono::milliseconds creation{10000};    // the creation request
        std::chrono::milliseconds recheck{5000};      // the check after a refused creation
    };

    // `localDataSource` is null in client mode (mode 1). Without a
    // connectivity service the device counts as offline.
    CashRepository(std::shared_ptr<CashApiProvider> provider, std::shared_ptr<CashLocalDataSource> localDataSource,
                   std::shared_ptr<ConnectivityService> connectivity, std::shared_ptr<Logger> logger = Logger::shared());

    void setTimeLimits(const TimeLimits &limits) { m_limits = limits; }
    const TimeLimits &timeLimits() const { return m_limits; }

    const std::shared_ptr<CashApiProvider> &cashApiProvider() const { return m_api; }
    const std::shared_ptr<CashLocalDataSource> &cashLocalDataSource() const { return m_cashes; }

    // The user's open session: the local one, else the server's (stored
    // locally as "SYNCED" and given with its local id). None when there is
    // none or on any failure (logged). A session this device holds closed
    // (a closing still to be pushed included) is none, whatever the server
    // says. `userId` is the back-office user id.
    QCoro::Task<std::optional<Cash>> checkUserOpenCash(qint64 userId);
    // The open session the server knows of, stored locally as above. Server
    // trouble gives none; a failure of the local store is logged and thrown.
    QCoro::Task<std::optional<Cash>> checkUserOpenCashFromApiOnly(qint64 userId);

    // Opens a session after making sure its user has none open: throws
    // UserHasOpenCashException naming the open one; ApiException with the
    // server's message when the server refuses; AppException for time-outs
    // and an unreachable server during the online check.
    QCoro::Task<void> createCash(Cash cash);
    // Edits or closes a session (a closing carries "PENDING_CLOSED"): by
    // local id in the local database, posted to the shop server in client
    // mode without its links, which the server keeps (ApiException when
    // refused). Throws AppException when no stored session has the id.
    QCoro::Task<void> updateCash(Cash cash);
    // Deletes a session softly (closed, "PENDING_DELETE"), or in client mode
    // asks the shop server to (ApiException with its message when refused).
    QCoro::Task<void> deleteCash(qint64 id);

    // The report of a session: built from the local database, or in client
    // mode fetched from the shop server. Throws with the reason.
    QCoro::Task<CashReport> getCashReport(qint64 cashId, std::optional<qint64> establishmentId = std::nullopt,
                                          std::optional<qint64> userId = std::nullopt);
    QCoro::Task<CashReport> generateCashReport(qint64 cashId, std::optional<qint64> establishmentId,
                                               std::optional<qint64> userId);

    // The total of the user's valid sales in their open sessions; 0.0
    // without a local database or on any failure.
    QCoro::Task<double> getTotalSalesByUserId(qint64 userId);

    // The cash screen's list: a page of the context "cash" on its stream.
    QCoro::Task<void> refreshForCashs(std::optional<int> page = std::nullopt, std::optional<int> pageSize = std::nullopt,
                                      std::optional<QString> searchQuery = std::nullopt);
    std::shared_ptr<PageStream<Cash>> cashsStreamForCash() { return getItemsStream(CashContext); }

    // One page of a context without emitting it; in client mode the
    // context's date ranges go out under the shop server's query names.
    QCoro::Task<PaginatedItems<Cash>> getPage(int page, int pageSize, QString context = CashContext,
                                              std::optional<QString> searchQuery = std::nullopt);

    // The pull (modes 0 and 2; nothing in client mode). First the user's
    // open session; then, when the table is empty, the signed-in user's
    // sessions opened since the same day of last month; otherwise the
    // sessions changed since the table's sync mark (else its newest
    // update), or with `fullSync` every session opened in that window.
    // Sessions are matched by back-office id; one that cannot be stored is
    // logged and skipped; a session still waiting to be pushed here keeps
    // its local values. Failures are logged and thrown.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false, std::optional<QString> searchQuery = std::nullopt) override;
    // The push (modes 0 and 2; nothing in client mode): sessions the back
    // office has never seen are created first (oldest opening first; one
    // closed or edited meanwhile included, a closed one created and then
    // closed), then edits, closings and deletions of sessions it knows. An
    // accepted session becomes "SYNCED" unless it changed while its request
    // was out (it then keeps its change and state, with the back-office
    // id). A refused session keeps its pending state and is reported by
    // PushIncomplete once every session was tried; a store failure ends the
    // push and is thrown.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // Stores the signed-in user's open session from the server when this
    // device has none. Never throws.
    QCoro::Task<void> syncCurrentOpenCash();

protected:
    // In client mode the context's date ranges go out under the shop
    // server's query names (CashApiProvider::routeFilters).
    QVariantMap remoteListFilters(const QVariantMap &contextFilters) const override;

private:
    bool isOnline() const;
    // Reloads the context "cash" with its own page and search text.
    QCoro::Task<void> refreshForCurrentCashPage();
    // Stores one pulled session (see syncRemoteItems); never throws.
    void storePulledCash(const Cash &server, PullMarks &marks);
    // Push passes: each sends the sessions its list read (one changed since
    // is left to a later pass), writes the answer back only over a row that
    // did not change while the request was out, and notes a refused session
    // in the report.
    QCoro::Task<void> pushCreations(PushReport &report);
    QCoro::Task<void> pushClosings(PushReport &report);
    // The stored row of a listed session while it is still as listed.
    std::optional<QVariantMap> listedRow(const Cash &cash);
    // Sends a listed session the back office knows (an edit or a deletion):
    // true once it was accepted and the row did not change while the
    // request was out, so the caller writes it back; a refusal is noted in
    // the report.
    QCoro::Task<bool> pushKnown(Cash cash, PushReport &report);
    // Sends the closing of a session the back office knows; it becomes
    // "SYNCED" when accepted and its row is still `before`. A refusal is
    // noted in the report.
    QCoro::Task<void> pushClosing(Cash cash, std::optional<QVariantMap> before, PushReport &report);

    std::shared_ptr<CashApiProvider> m_api;
    std::shared_ptr<CashLocalDataSource> m_cashes;
    std::shared_ptr<ConnectivityService> m_connectivity;
    TimeLimits m_limits;
};
