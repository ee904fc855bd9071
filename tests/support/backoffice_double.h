#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DateTime;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// An in-memory back office for tests and for the backoffice-sandbox program:
// an HTTP server on 127.0.0.1 that speaks the back office's paths, envelopes,
// paging, sign-in, identity look-ups and status rules, records every request
// it receives, and can be told to misbehave.
//
// Addresses: the API lives under "/api/" of baseUrl(); resource calls under
// "/api/synchronizations/<resource>". Records are kept per resource path
// ("categories", "persons/customers", "items", "documents", ...), each with an
// integer "id", in id order. Catalogues live under "catalogs/<table>"
// ("catalogs/cat_document_types"), the look-up answers under "service/ruc" and
// "service/dni", the two settings records under "configurations" and
// "configurations/inventory-configurations".
//
// As a back office does, a sale it receives (a new "documents" record)
// lowers the stock of what it sold in its establishment's warehouse, and
// that sale's annulment (state "11") gives it back. A stock row it receives
// ("itemWarehouse", naming its product by "remote_item_id" or else
// "item_id") is kept as sent under the back office's product, one row per
// product and warehouse (a new one for a warehouse already held replaces
// it), and shows in the product's "item_warehouses", the product counting
// as updated then (an incremental pull brings it).
//
// Path patterns (failPath, setDelay, setHandler, requests, answer401Once) are
// relative to "/api/" unless they start with "/"; "*" matches within one path
// segment, "**" across segments. A method of "" or "*" matches any method.
class BackofficeDouble : public QObject
{
    Q_OBJECT

public:
    // One request as the double received it.
    struct Request {
        QString method; // "GET", "POST", "PUT", "DELETE", ...
        QString path;   // URL path as sent, e.g. "/api/synchronizations/categories"
        QList<QPair<QString, QString>> query; // decoded, in the order sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int status = 0; // status answered; 0 while pending, -1 when the client left first
        quint64 sequence = 0; // order of arrival, from 1

        // The path below "/api/" ("synchronizations/categories"); the whole
        // path without its leading "/" for addresses outside the API.
        QString route() const;
        bool hasQuery(const QString &key) const;
        QString queryValue(const QString &key) const; // last value of the key
        QVariantMap queryMap() const;
        QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
        bool hasHeader(const QByteArray &name) const;
        QString bearerToken() const; // the token of "Authorization: Bearer <token>", or empty
        QVariant json() const;       // decoded body; invalid when it is not JSON
        QVariantMap jsonObject() const;
    };

    // An answer. A valid `json` is sent as compact JSON; otherwise `body` is
    // sent as it is with `contentType`.
    struct Reply {
        int status = 200;
        QVariant json;
        QByteArray body;
        QByteArray contentType;
        QList<QPair<QByteArray, QByteArray>> headers;

        static Reply ok(const QVariant &json, int status = 200);
        // The page of `records` the request asks for ("Page" from 1,
        // "PageSize"), as {"data": [...], "meta": {"totalCount": n}}.
        static Reply page(const QVariantList &records, const Request &request);
        // {"success": false, "message": message, "data": null}
        static Reply error(int status, const QString &message);
        static Reply bytes(const QByteArray &body, const QByteArray &contentType, int status = 200);
        static Reply noContent(int status = 204);
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit BackofficeDouble(QObject *parent = nullptr);
    ~BackofficeDouble() override;

    // Listens on 127.0.0.1; port 0 takes any free port.
    bool start(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/"
    QString apiUrl() const;  // baseUrl() + "api/"

    // ---- tenant, accounts and tokens ------------------------------------------
    // A sample tenant: company, branch, series, catalogues, configuration,
    // categories, customers, look-up answers and one user who can sign in.
    void seedSampleTenant();
    // `count` items, each with two sale units and two stock rows (one per
    // warehouse 1 and 2); their ids follow the items already stored. Call it
    // after start(): picture addresses carry the port.
    void seedItems(int count);
    // The sample shop's shelf, after seedSampleTenant(): twelve products of
    // the four sample categories, each with a valid EAN-13 barcode
    // (sampleBarcode(1) for the first, in the order below), a "NIU" sale unit
    // and most with a pack unit, stock in warehouses 1 and 2; the first three
    // are favourites.
    //   1 "Arroz extra 5 kg" (Abarrotes, 24.90, pack "Saco x5"),
    //   6 "Agua mineral 625 ml" (Bebidas, 1.50), 7 "Gaseosa 500 ml"
    //   (Bebidas, 2.50), 11 "Leche evaporada 400 g" (Lácteos, 4.10), ...
    void seedSampleCatalogue();
    static QString sampleBarcode(int n);

    // The signed-in user of the tenant. The password is made up per instance.
    QString userEmail() const;
    QString userPassword() const;
    qint64 userId() const;
    // Another account that "auth/login" accepts.
    void addAccount(const QString &email, const QString &password, qint64 userId);

    // A token accepted by every resource call (issued at construction for the
    // tenant user; a sign-in issues further ones).
    QString validToken() const;
    // A signed token with "nameid" = userId and "exp" = now + lifetime; it is
    // accepted until it expires or revokeTokens() is called.
    QString issueToken(qint64 userId, qint64 lifetimeSeconds = 3600);
    // Every token issued so far stops being accepted (a sign-in gets a new one).
    void revokeTokens();

    // ---- records ------------------------------------------------------------
    // Adds (or replaces, by "id") records; a record without "id" gets the next
    // one, and "created_at"/"updated_at" default to now.
    void seed(const QString &resource, const QList<QVariantMap> &records);
    QList<QVariantMap> records(const QString &resource) const;
    std::optional<QVariantMap> record(const QString &resource, qint64 id) const;
    void clearRecords(const QString &resource);
    // GET <path> (absolute, outside the API, no token) answers these bytes.
    void setFile(const QString &path, const QByteArray &bytes, const QByteArray &contentType);
    // The bytes of an image uploaded through "items/upload", by its unique name.
    QByteArray uploadedFile(const QString &uniqueName) const;

    // Keys a write to `resource` must carry (not null); otherwise 400 with a
    // message. Defaults exist for the resources the client writes.
    void setRequiredKeys(const QString &resource, const QStringList &keys);
    // GET <resource>/<id> answers the bare record instead of the envelope.
    void setBareRecords(const QString &resource, bool bare);

    // ---- request log ------------------------------------------------------------
    QList<Request> requests() const;
    QList<Request> requests(const QString &method, const QString &pathPattern) const;
    void clearRequests();

    // ---- switches -------------------------------------------------------------
    // The next token-checked request matching the pattern is answered 401,
    // whatever its token; later ones are checked as usual.
    void answer401Once(const QString &pathPattern = QStringLiteral("**"));
    // Matching requests are answered `status` with `message`; `times` < 0 for ever.
    void failPath(const QString &method, const QString &pathPattern, int status, const QString &message,
                  int times = -1);
    // Answers later (the event loop keeps running meanwhile).
    void setDelay(int ms);
    void setDelay(const QString &method, const QString &pathPattern, int ms);
    // List pages come back with no records but the true "totalCount".
    void setEmptyPages(bool on);
    // A route of the test's own; it wins over the built-in routes. With
    // `needsToken` the bearer token is checked first, as for every resource.
    void setHandler(const QString &method, const QString &pathPattern, Handler handler, bool needsToken = true);
    // Forgets failures, delays, handlers, the pending 401 and empty pages.
    void resetSwitches();

    // Matching requests are answered `status` with a status line and headers
    // only, written straight to the socket: no body and no Content-Type; a
    // 204 or 304 carries no Content-Length either (HTTP forbids a body there),
    // any other status "Content-Length: 0". `times` < 0 for ever.
    void answerWithoutBody(const QString &method, const QString &pathPattern, int status, int times = -1);

    // Matching requests are handled as usual (a POST is stored) and then
    // the connection is dropped without an answer, as when a line fails
    // after the back office has committed. `times` < 0 for ever.
    void dropAfterStoring(const QString &method, const QString &pathPattern, int times = 1);
    // The same, but the connection is closed before a single byte of the
    // answer went out (the client cannot tell whether the request arrived).
    void closeAfterStoring(const QString &method, const QString &pathPattern, int times = 1);

    static QRegularExpression patternToRegex(const QString &pathPattern);

    // ---- reachability and clock (additions for the cash and documents journeys) ----
    // While offline, every request's connection is dropped without an answer,
    // as when the back office cannot be reached (logged with status -1).
    void setOffline(bool offline);
    bool isOffline() const { return m_offline; }
    // The back office's own clock runs `seconds` ahead of this machine's (a
    // negative value: behind): the times it stamps on the records it writes
    // (created_at, updated_at) and on a closing (date_closed, time_closed).
    void setClockOffset(qint64 seconds);

signals:
    void requestReceived(const QString &method, const QString &path);

private:
    struct Pending;
    struct Rule {
        QString method;
        QRegularExpression path;
        int status = 0;
        QString message;
        int times = -1;
        int delayMs = 0;
        Handler handler;
        bool needsToken = true;
        bool withoutHead = false;
    };

    void onRequest(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    bool answeredWithoutBody(const Request &request, QHttpServerResponder &responder);
    void send(QHttpServerResponder &responder, const Reply &reply, bool headOnly);
    void setStatus(quint64 sequence, int status);
    Reply dispatch(const Request &request);
    Reply builtIn(const Request &request);
    Reply resourceRoute(const Request &request, const QString &rest);
    Reply listRecords(const Request &request, const QString &resource);
    Reply writeRecord(const Request &request, const QString &resource, std::optional<qint64> id);
    // Moves the stock of each line of a sale by its quantity in base units
    // times `sign` (-1: sold, +1: annulled): the product's stock rows of the
    // sale's establishment (its own "itemWarehouse" rows and the product's
    // "item_warehouses") and the product's "stock" when that is its
    // warehouse; each row moved counts as updated now.
    void moveSaleStock(const QVariantMap &document, double sign);
    // The id of the product's stock row in that warehouse, if it has one.
    std::optional<qint64> stockRowId(const QVariant &itemId, const QVariant &warehouseId) const;
    // A stock row written: it takes its warehouse's place in its product's
    // "item_warehouses" (and the product's "stock" when that is the
    // product's warehouse), and the product counts as updated now.
    void keepStockRow(const QVariantMap &row);
    Reply login(const Request &request);
    Reply lookUp(const Request &request, const QString &kind);
    Reply cashReport(const Request &request);
    Reply uploadImage(const Request &request);
    std::optional<Reply> missingKeys(const QVariantMap &body, const QStringList &keys) const;
    bool tokenAccepted(const QString &token) const;
    bool matches(const Rule &rule, const Request &request) const;
    QString resourceOf(const QString &rest, QString *tail) const;
    qint64 nextId(const QString &resource);
    void stamp(QVariantMap &record, bool touch) const;
    void assignChildIds(const QString &resource, QVariantMap &record);
    void seedCatalogues();

    QHttpServer *m_server = nullptr;
    quint16 m_port = 0;

    QMap<QString, QMap<qint64, QVariantMap>> m_records;
    QHash<QString, qint64> m_lastIds;
    QHash<QString, QStringList> m_requiredKeys;
    QSet<QString> m_bareRecords;
    QSet<QString> m_knownResources;
    QHash<QString, QByteArray> m_uploads;
    QHash<QString, QPair<QByteArray, QByteArray>> m_files;

    struct Account {
        QString password;
        qint64 userId = 0;
    };
    QHash<QString, Account> m_accounts; // by e-mail
    QString m_userEmail;
    QString m_userPassword;
    qint64 m_userId = 1;
    QByteArray m_signingKey;
    QHash<QString, qint64> m_tokens; // token -> expiry (seconds since the epoch)
    QString m_validToken;
    qint64 m_tokenSerial = 0;

    QList<Request> m_log;
    QList<Rule> m_failures;
    QList<Rule> m_delays;
    QList<Rule> m_handlers;
    QList<QRegularExpression> m_unauthorizedOnce;
    int m_delayAll = 0;
    bool m_emptyPages = false;
    QList<Rule> m_withoutBody;
    QList<Rule> m_dropAfterStoring;

    bool m_offline = false;
    qint64 m_clockOffset = 0;
    DateTime clockNow() const;

    QHash<quint64, std::shared_ptr<Pending>> m_pending;
    quint64 m_pendingSerial = 0;
    quint64 m_requestSerial = 0;
};
