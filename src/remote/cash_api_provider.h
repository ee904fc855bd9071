#pragma once

#include "base_api_provider.h"

#include "models/api_response.h"
#include "models/cash.h"
#include "models/cash_report.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

// The HTTP client of cash sessions ("cash"). Besides the resource calls it
// wraps the cash routes that live on the API root (the base address without
// its first "synchronizations/"): the user's open session, the session
// report and the closing of a session. In client mode the same routes are
// the shop server's, under its "/api/".
class CashApiProvider : public BaseApiProvider<Cash>
{
public:
    static inline const QString Endpoint = QStringLiteral("cash");

    explicit CashApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    // A session from its JSON: "id" also read as the back-office id when
    // there is no "remote_id" key, "userId" as the user when there is no
    // "user_id" key.
    Cash fromJson(const QVariantMap &json) const override;

    // The API root: baseApiUrl() without its first "synchronizations/".
    QString apiRoot() const;

    // The user's open session: GET apiRoot + "cash/<userId>/open-cash";
    // on a 404, another success status or a reply without a session, the
    // list of the user's open sessions (page 1 of 50) and the newest opened
    // of them. A failed request (no reply, or a status other than 404)
    // gives none without asking the list. Never throws.
    QCoro::Task<std::optional<Cash>> checkUserOpenCash(qint64 userId);

    // GET apiRoot + "cash/report" with "cash_id" and, when given,
    // "establishment_id" and "user_id". Success carries the report; any
    // failure the empty report and a Spanish message. Never throws.
    QCoro::Task<ApiResponse<CashReport>> generateCashReport(qint64 cashId, std::optional<qint64> establishmentId,
                                                            std::optional<qint64> userId);

    // GET apiRoot + "cash/close/<id>" (the back-office id); no body: the
    // back office works out the closing figures. Success on 200 or 204.
    // Never throws.
    QCoro::Task<ApiResponse<bool>> closeCash(qint64 id);

    // POST the session to the resource, as createOrUpdateItem does (no
    // re-login on 401, every status read as a reply), with its own deadline:
    // when it passes the request is aborted and TimeoutException is thrown.
    QCoro::Task<ApiResponse<Cash>> createCashWithin(QVariantMap json, std::chrono::milliseconds limit);

    // The report given when none could be had: a closed session 0 of user 0
    // opened now, an empty company and branch, no seller, methods or documents.
    static CashReport emptyReport();

    // The list filters of the cash screen in the shop server's query names:
    // "date_opening" {start, end} as "start_date"/"end_date", "date_closed"
    // as "start_closing_date"/"end_closing_date", "created_at" as
    // "start_created_at"/"end_created_at" (ends that are absent, null or
    // empty are left out); every other key as it is.
    static QVariantMap routeFilters(const QVariantMap &filters);

private:
    QUrl rootUrl(const QString &path, const QVariantMap &query = {}) const;
    QCoro::Task<std::optional<Cash>> openCashFromList(qint64 userId);
};
