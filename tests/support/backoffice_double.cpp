/*
 * Runs an HTTP server on the loopback address that plays the back office for tests and keeps its
 * records, accounts, tokens and files in memory. A request enters at onRequest, which logs it and
 * applies the offline and bare-answer switches; dispatch then tries forced failures, the token
 * check, handlers set by the test, plain files and the built-in routes. The reply goes out at
 * once, after a delay, or not at all when the test wants the connection dropped. Writes and
 * seeding share one store per resource, so a list read sees what a test seeded or a client posted.
 * Call start() before anything that uses baseUrl(), and seed the sample tenant before sample
 * products, which look up its categories.
 */
#include "backoffice_double.h"

#include "core/date_time.h"
#include "core/json_codec.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Compared after route() has taken "/api/" off, so "/api/synchronizations/items/5" becomes
// "synchronizations/items/5" and builtIn goes on with "items/5".
const QString kSync = QStringLiteral("synchronizations/");

// Resources the back office serves under "synchronizations/".
const QStringList kResources = {
    QStringLiteral("categories"), QStringLiteral("persons/customers"), QStringLiteral("items"),
    QStringLiteral("itemWarehouse"), QStringLiteral("companies"), QStringLiteral("series"),
    QStringLiteral("users"), QStringLiteral("documents"), QStringLiteral("quotations"),
    QStringLiteral("cash"), QStringLiteral("cash_documents"), QStringLiteral("establishments"),
};

// Query keys of the list filter; every other key is an equality filter.
const QSet<QString> kListKeys = {
    QStringLiteral("Page"), QStringLiteral("PageSize"), QStringLiteral("page"), QStringLiteral("pageSize"),
    QStringLiteral("per_page"), QStringLiteral("column"), QStringLiteral("value"), QStringLiteral("date_start"),
    QStringLiteral("date_end"), QStringLiteral("around"), QStringLiteral("last_sync_time"),
};

// Child lists whose elements get back-office ids, and the key under which a
// child names its parent.
const QStringList kChildLists = {
    QStringLiteral("document_items"), QStringLiteral("document_payments"), QStringLiteral("items"),
    QStringLiteral("payments"), QStringLiteral("item_unit_types"), QStringLiteral("item_warehouse_prices"),
    QStringLiteral("item_warehouses"), QStringLiteral("cash_documents"),
};
// A resource that is not listed here still gets ids for its children, but the children are given
// no key naming the parent.
const QHash<QString, QString> kParentKey = {
    {QStringLiteral("documents"), QStringLiteral("document_id")},
    {QStringLiteral("quotations"), QStringLiteral("quotation_id")},
    {QStringLiteral("items"), QStringLiteral("item_id")},
    {QStringLiteral("cash"), QStringLiteral("cash_id")},
};

// Reply key of the catalogue download -> table of the catalogue.
const QList<QPair<QString, QString>> kCatalogues = {
    {QStringLiteral("person_types"), QStringLiteral("person_types")},
    {QStringLiteral("document_types"), QStringLiteral("cat_document_types")},
    {QStringLiteral("affectation_igv_types"), QStringLiteral("cat_affectation_igv_types")},
    {QStringLiteral("identity_document_types"), QStringLiteral("cat_identity_document_types")},
    {QStringLiteral("currency_types"), QStringLiteral("cat_currency_types")},
    {QStringLiteral("cat_payment_method_types"), QStringLiteral("cat_payment_method_types")},
    {QStringLiteral("unitTypes"), QStringLiteral("cat_unit_types")},
    {QStringLiteral("payment_method_types"), QStringLiteral("payment_method_types")},
    {QStringLiteral("state_types"), QStringLiteral("state_types")},
    {QStringLiteral("cat_permissions"), QStringLiteral("cat_permissions")},
};

// A 1x1 grey PNG, served as the sample logo and item pictures.
const QByteArray kTinyPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==");

// Reads the real clock and ignores the offset set by setClockOffset, unlike clockNow. Sample
// records carry these times explicitly, and stamp leaves them alone when they are seeded.
QString nowIso()
{
    return DateTime::now().toUtc().toIsoString();
}

// Whole seconds, because the "iat" and "exp" of a token are written in seconds. The clock offset
// does not apply, so shifting the double's clock does not expire its tokens.
qint64 nowSeconds()
{
    return DateTime::now().millisecondsSinceEpoch() / 1000;
}

// The parts of a JWT use the URL alphabet without "=" padding; plain Base64 would give characters
// that a token must not contain.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomText(int length)
{
    // Letters and digits that are easily confused (I, O, l, o, 0, 1) are left out, which matters
    // when a password has to be read off a screen and typed.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    out.reserve(length);
    // sizeof counts the closing NUL, hence the minus one; bounded() excludes its upper limit, so
    // the index stays within the 56 characters.
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
    return out;
}

// True both for a key that is absent from a map and for a null value. An empty text is a value, so
// a required key sent as "" counts as present.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// The form in which query texts and stored values are compared.
QString normalized(const QVariant &v)
{
    // Absent and null values compare as an empty text.
    if (isNull(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON numbers may arrive as doubles: 5.0 becomes "5" and so equals the query text "5",
        // while 2.5 stays "2.5". The finite check and the limit of 1e15 keep the cast to qint64
        // defined and within the range where doubles hold whole numbers exactly.
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        break;
    }
    // A flag stored as text, or sent as "True" in a query, meets a stored boolean as "1" or "0".
    const QString text = v.toString();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0");
    return text;
}

// Gives a number for 12, 12.0 and "12" alike, and 1 for true. Null, empty and fractional values,
// and other texts, give nothing, so ids can be compared without caring how the JSON wrote them.
std::optional<qint64> intOf(const QVariant &v)
{
    if (isNull(v))
        return std::nullopt;
    bool ok = false;
    const qint64 n = normalized(v).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The state of an annulled document.
const QString kAnnulled = QStringLiteral("11");

// The quantity of a sale line in the product's base unit, as the shop
// counts it: the quantity times the "quantity_unit" of the line's
// presentation (a pack of 12 sold twice is 24), or the quantity alone.
double lineBaseQuantity(const QVariantMap &line)
{
    const double quantity = line.value(QStringLiteral("quantity")).toDouble();
    QVariant item = line.value(QStringLiteral("item"));
    // The product of a line may be a nested object or the same object as JSON text; both are read.
    if (item.typeId() == QMetaType::QString)
        item = Json::tryDecode(item.toString().toUtf8());
    const QVariant unit = item.toMap().value(QStringLiteral("presentation")).toMap().value(QStringLiteral("quantity_unit"));
    bool ok = false;
    const double factor = normalized(unit).trimmed().toDouble(&ok);
    // Without a readable, finite "quantity_unit" the factor is 1, so a line of 3 with no
    // presentation counts as 3.
    return quantity * (ok && std::isfinite(factor) ? factor : 1.0);
}

// An empty result means that there is no usable date. Callers decide what that implies: a filter
// is skipped or refused, and a record without a date fails a date filter.
std::optional<DateTime> dateOf(const QVariant &v)
{
    if (isNull(v))
        return std::nullopt;
    return DateTime::parseIso(v.toString().trimmed());
}

// Accepts true, 1, 1.0, "1" and "TRUE"; other numbers, such as 2, do not count.
bool truthy(const QVariant &v)
{
    return normalized(v) == QLatin1String("1");
}

// The routes compare these names exactly, as in method == "GET", so they must stay in upper case.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect:
        return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace:
        return QStringLiteral("TRACE");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// The shape of most successful answers. listRecords adds "meta" beside "data"; some routes answer
// with the bare record or list instead, because that is the form their clients read.
QVariantMap envelope(const QVariant &data, const QString &message)
{
    return {
        {QStringLiteral("success"), true},
        {QStringLiteral("message"), message},
        {QStringLiteral("data"), data},
    };
}

BackofficeDouble::Reply notFound()
{
    return BackofficeDouble::Reply::error(404, QStringLiteral("Registro no encontrado"));
}

// A part of a multipart/form-data body.
struct FormPart {
    // Compared exactly by uploadImage, including upper and lower case ("Name", but "file").
    QString name;
    // Stays empty for a plain form field.
    QString filename;
    QByteArray data;
};

// Cuts the body at its delimiters and splits each part into headers and content. Nothing is
// returned for another content type, an empty boundary, a part without a blank line after its
// headers, or a body that lacks its closing delimiter; a half-received form is thus refused as a
// whole.
std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    // Sought in the original bytes and not in a lower-case copy, because the boundary itself is
    // case-sensitive.
    const int at = contentType.indexOf("boundary=");
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // Nine is the length of "boundary=". What follows may be quoted or carry further parameters,
    // which the next steps strip.
    QByteArray boundary = contentType.mid(at + 9);
    const int semicolon = boundary.indexOf(';');
    if (semicolon >= 0)
        boundary.truncate(semicolon);
    boundary = boundary.trimmed();
    // A boundary written as "abc" in quotes appears in the body as abc without them.
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        return std::nullopt;

    // In the body a boundary X is written --X before each part and --X-- after the last one.
    const QByteArray delimiter = "--" + boundary;
    QList<FormPart> parts;
    // The first delimiter may stand at the very start, with no line break before it, so it is
    // searched for without one. Anything in front of it is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    // At the top of each turn pos stands on the first dash of a delimiter.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        // The line break before a delimiter belongs to the delimiter, not to the content.
        // Including it in the search keeps two stray bytes off the end of an uploaded file.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            return std::nullopt;
        const QByteArray part = body.mid(pos, next - pos);
        // A blank line ends the headers; the four bytes of this separator are skipped below when
        // the content is taken.
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split < 0)
            return std::nullopt;
        FormPart fp;
        const QList<QByteArray> headerLines = part.left(split).split('\n');
        for (QByteArray line : headerLines) {
            line = line.trimmed();
            if (!line.toLower().startsWith("content-disposition:"))
                continue;
            // Twenty is the length of "content-disposition:". The first piece, "form-data", has no
            // "=" and is passed over.
            for (QByteArray attr : line.mid(20).split(';')) {
                attr = attr.trimmed();
                const int eq = attr.indexOf('=');
                if (eq < 0)
                    continue;
                const QByteArray key = attr.left(eq).trimmed().toLower();
                QByteArray value = attr.mid(eq + 1).trimmed();
                if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
                    value = value.mid(1, value.size() - 2);
                if (key == "name")
                    fp.name = QString::fromUtf8(value);
                else if (key == "filename")
                    fp.filename = QString::fromUtf8(value);
            }
        }
        // Taken byte for byte, with no text conversion, so pictures survive unchanged.
        fp.data = part.mid(split + 4);
        parts.append(fp);
        // Steps over the line break so that pos stands on the next delimiter again.
        pos = next + 2;
    }
    return parts;
}

} // namespace

// ---- Request ----------------------------------------------------------------

QString BackofficeDouble::Request::route() const
{
    // "/api/auth/login" gives "auth/login", while "/storage/a.png" only loses its slash. Since
    // "/auth/login" gives the same route as the API path, dispatch looks at the path itself to
    // tell whether a request belongs to the API.
    if (path.startsWith(QLatin1String("/api/")))
        return path.mid(5);
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// Tells a key sent with an empty value from one that was not sent; queryValue gives an empty text
// for both.
bool BackofficeDouble::Request::hasQuery(const QString &key) const
{
    return std::any_of(query.cbegin(), query.cend(), [&key](const auto &item) { return item.first == key; });
}

// When a key is repeated the last value wins, which agrees with queryMap, where a later insert
// replaces an earlier one.
QString BackofficeDouble::Request::queryValue(const QString &key) const
{
    QString value;
    for (const auto &item : query)
        if (item.first == key)
            value = item.second;
    return value;
}

QVariantMap BackofficeDouble::Request::queryMap() const
{
    QVariantMap map;
    for (const auto &item : query)
        map.insert(item.first, item.second);
    return map;
}

// HTTP header names are case-insensitive. The first header of that name is returned, and empty
// bytes when there is none.
QByteArray BackofficeDouble::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool BackofficeDouble::Request::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Gives an empty text for an absent header or another scheme, which tokenAccepted refuses. The
// scheme is matched in any case; seven is the length of "bearer ".
QString BackofficeDouble::Request::bearerToken() const
{
    const QByteArray value = header("Authorization").trimmed();
    if (!value.toLower().startsWith("bearer "))
        return {};
    return QString::fromUtf8(value.mid(7).trimmed());
}

QVariant BackofficeDouble::Request::json() const
{
    return Json::tryDecode(body);
}

// A body that is not a JSON object gives an empty map, so missingKeys then reports the first
// required key instead of the route failing in some other way.
QVariantMap BackofficeDouble::Request::jsonObject() const
{
    return json().toMap();
}

// ---- Reply ------------------------------------------------------------------

BackofficeDouble::Reply BackofficeDouble::Reply::ok(const QVariant &json, int status)
{
    Reply r;
    r.status = status;
    r.json = json;
    return r;
}

// A helper for handlers that hold their whole list: it cuts out the page asked for and reports the
// full count. The request must carry "Page" and "PageSize", spelled so and counted from 1: page 2
// of size 10 over 25 records gives records 11 to 20 and a totalCount of 25.
BackofficeDouble::Reply BackofficeDouble::Reply::page(const QVariantList &records, const Request &request)
{
    const qint64 page = request.queryValue(QStringLiteral("Page")).toLongLong();
    const qint64 size = request.queryValue(QStringLiteral("PageSize")).toLongLong();
    return ok(QVariantMap{{QStringLiteral("data"), records.mid((page - 1) * size, size)},
                          {QStringLiteral("meta"), QVariantMap{{QStringLiteral("totalCount"), records.size()}}}});
}

// The status goes out as the HTTP status too, and the body keeps the keys of a successful answer,
// with "success" false and null data.
BackofficeDouble::Reply BackofficeDouble::Reply::error(int status, const QString &message)
{
    return ok(QVariantMap{{QStringLiteral("success"), false},
                          {QStringLiteral("message"), message},
                          {QStringLiteral("data"), QVariant()}},
              status);
}

// Leaves json invalid, which is how send() knows to use these bytes and this type as they are.
BackofficeDouble::Reply BackofficeDouble::Reply::bytes(const QByteArray &body, const QByteArray &contentType,
                                                       int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Neither json nor body is set, so send() writes an empty answer.
BackofficeDouble::Reply BackofficeDouble::Reply::noContent(int status)
{
    Reply r;
    r.status = status;
    return r;
}

// ---- set-up -----------------------------------------------------------------

struct BackofficeDouble::Pending {
    // Becomes null by itself when the socket is destroyed, so a late answer can tell that its
    // client has gone.
    QPointer<QTcpSocket> socket;
    // A responder can be moved but not copied; holding it here keeps it alive after onRequest
    // returns.
    std::unique_ptr<QHttpServerResponder> responder;
    Reply reply;
    bool headOnly = false;
};

BackofficeDouble::BackofficeDouble(QObject *parent)
    : QObject(parent)
    , m_server(new QHttpServer(this))
{
    for (const QString &r : kResources)
        m_knownResources.insert(r);

    // Checked against the body that was sent, on updates as well as on new records. A PUT that
    // leaves one of these keys out is refused even when the stored record already has it;
    // setRequiredKeys changes the list for a resource.
    m_requiredKeys = {
        {QStringLiteral("categories"), {QStringLiteral("name")}},
        {QStringLiteral("persons/customers"),
         {QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("identity_document_type_id")}},
        {QStringLiteral("items"), {QStringLiteral("description")}},
        {QStringLiteral("itemWarehouse"), {QStringLiteral("item_id"), QStringLiteral("warehouse_id")}},
        {QStringLiteral("documents"),
         {QStringLiteral("document_type_id"), QStringLiteral("series"), QStringLiteral("establishment_id"),
          QStringLiteral("document_items")}},
        {QStringLiteral("quotations"), {QStringLiteral("establishment_id")}},
        {QStringLiteral("cash"), {QStringLiteral("user_id"), QStringLiteral("date_opening")}},
        {QStringLiteral("cash_documents"), {QStringLiteral("cash_id")}},
        {QStringLiteral("users"), {QStringLiteral("name"), QStringLiteral("email")}},
    };

    // Made anew for each instance and needed by issueToken, so it must be set before the first
    // token is issued below.
    m_signingKey = randomText(32).toLatin1();
    m_userEmail = QStringLiteral("cajero@tienda-demo.test");
    m_userPassword = randomText(16);
    m_userId = 1;
    // Accounts are kept under the lower-case email, as login looks them up, so the case typed by a
    // user does not matter.
    m_accounts.insert(m_userEmail.toLower(), Account{m_userPassword, m_userId});
    m_validToken = issueToken(m_userId, 24 * 3600);

    // No route is registered with the server, so requests arrive at this one handler and onRequest
    // alone decides what happens to them.
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        onRequest(request, std::move(responder));
    });
}

BackofficeDouble::~BackofficeDouble()
{
    // Unanswered replies go before the server and its sockets do.
    m_pending.clear();
}

// Listens on the loopback address only. Port 0 lets the system pick a free one, which port() then
// reports; a result of 0 means that listening failed.
bool BackofficeDouble::start(quint16 port)
{
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

quint16 BackofficeDouble::port() const
{
    return m_port;
}

// Contains the port, so it is of use only after start() has succeeded. It ends in a slash, and
// paths are appended without one.
QString BackofficeDouble::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QString BackofficeDouble::apiUrl() const
{
    return baseUrl() + QStringLiteral("api/");
}

// ---- accounts and tokens ------------------------------------------------------

QString BackofficeDouble::userEmail() const
{
    return m_userEmail;
}

QString BackofficeDouble::userPassword() const
{
    return m_userPassword;
}

qint64 BackofficeDouble::userId() const
{
    return m_userId;
}

// Adds a sign-in, or replaces the one under the same email. It creates no record in "users";
// without one, login answers with a user that has just the id and the email.
void BackofficeDouble::addAccount(const QString &email, const QString &password, qint64 userId)
{
    m_accounts.insert(email.toLower(), Account{password, userId});
}

// The token issued by the constructor. It is still returned after revokeTokens or after its day
// has passed, but is then refused.
QString BackofficeDouble::validToken() const
{
    return m_validToken;
}

// Builds a JWT signed with HMAC-SHA256 and remembers it with its expiry. A lifetime of zero or
// less gives a token that is refused from the start, which is a way to test expired sessions.
QString BackofficeDouble::issueToken(qint64 userId, qint64 lifetimeSeconds)
{
    const qint64 now = nowSeconds();
    const qint64 exp = now + lifetimeSeconds;
    const QVariantMap header{{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
    // The serial in "jti" makes two tokens for the same user in the same second different texts;
    // they would otherwise share one entry in m_tokens.
    const QVariantMap payload{
        {QStringLiteral("nameid"), QString::number(userId)},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), exp},
        {QStringLiteral("jti"), ++m_tokenSerial},
        {QStringLiteral("iss"), QStringLiteral("backoffice-double")},
    };
    // The signature covers exactly this text, both parts encoded and joined by a dot, so it is
    // computed before the third part is added.
    const QByteArray signingInput = base64Url(Json::encode(header)) + '.' + base64Url(Json::encode(payload));
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signingInput, m_signingKey, QCryptographicHash::Sha256);
    const QString token = QString::fromLatin1(signingInput + '.' + base64Url(signature));
    // Acceptance depends on this entry; a well-formed token that was not registered here is
    // refused.
    m_tokens.insert(token, exp);
    return token;
}

// Forgets all tokens, including the one validToken returns. Those issued afterwards by login or
// issueToken work again.
void BackofficeDouble::revokeTokens()
{
    m_tokens.clear();
}

// Looks the token up as text instead of parsing it. The comparison is strict: a token that expires
// at second 1060 is accepted through 1059 and refused at 1060.
bool BackofficeDouble::tokenAccepted(const QString &token) const
{
    const auto it = m_tokens.constFind(token);
    return !token.isEmpty() && it != m_tokens.cend() && it.value() > nowSeconds();
}

// ---- records --------------------------------------------------------------------

qint64 BackofficeDouble::nextId(const QString &resource)
{
    // The counter is first raised to the highest stored id and then advanced: with ids 1, 2 and 7
    // the next is 8. It is kept apart from the records, so an id is not handed out again after its
    // record was deleted or cleared.
    qint64 &last = m_lastIds[resource];
    const auto &stored = m_records.value(resource);
    for (const QVariantMap &r : stored)
        if (const auto id = intOf(r.value(QStringLiteral("id"))))
            last = std::max(last, *id);
    return ++last;
}

// The double's own clock. The offset lets a test have the back office run ahead of or behind the
// device; it affects the stamps of records and the closing time of a cash, not the tokens.
DateTime BackofficeDouble::clockNow() const
{
    return DateTime::now().addSeconds(m_clockOffset);
}

void BackofficeDouble::setOffline(bool offline)
{
    m_offline = offline;
}

void BackofficeDouble::setClockOffset(qint64 seconds)
{
    m_clockOffset = seconds;
}

// Fills in the dates that are absent. With touch the record counts as changed now and "updated_at"
// is replaced; without it a seeded date stays, so tests can plant records with old dates for the
// last_sync_time filter.
void BackofficeDouble::stamp(QVariantMap &record, bool touch) const
{
    const QString now = clockNow().toUtc().toIsoString();
    if (isNull(record.value(QStringLiteral("created_at"))))
        record.insert(QStringLiteral("created_at"), now);
    if (touch || isNull(record.value(QStringLiteral("updated_at"))))
        record.insert(QStringLiteral("updated_at"), now);
}

// Stores records, replacing those whose id is already there. Absent ids and dates are filled in,
// and the resource becomes known, so its routes are served from then on, even if the list is
// empty.
void BackofficeDouble::seed(const QString &resource, const QList<QVariantMap> &records)
{
    m_knownResources.insert(resource);
    auto &stored = m_records[resource];
    for (QVariantMap record : records) {
        if (isNull(record.value(QStringLiteral("id"))))
            record.insert(QStringLiteral("id"), nextId(resource));
        stamp(record, false);
        // Integer ids order the records; text ids (catalogue codes) keep their
        // arrival order after them.
        const auto id = intOf(record.value(QStringLiteral("id")));
        // A code such as "01" reads as a number but is still a text id and must keep its place in
        // the arrival order.
        const bool textId = record.value(QStringLiteral("id")).typeId() == QMetaType::QString;
        qint64 key = 0;
        if (id && !textId) {
            key = *id;
            // Keeps nextId above ids chosen by the test or the client.
            m_lastIds[resource] = std::max(m_lastIds.value(resource), *id);
        } else {
            // The base of 2 to the power 40 puts text ids after ordinary integer ids: the first
            // three codes of an empty resource get base + 0, + 1 and + 2. A code that is already
            // stored takes over its old key, so it is replaced in place and not added twice.
            key = (qint64(1) << 40) + stored.size();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                if (normalized(it.value().value(QStringLiteral("id"))) == normalized(record.value(QStringLiteral("id"))))
                    key = it.key();
        }
        stored.insert(key, record);
    }
}

// A copy in key order; changing it does not change what the double serves.
QList<QVariantMap> BackofficeDouble::records(const QString &resource) const
{
    return m_records.value(resource).values();
}

// Goes through the records by their "id" instead of using the map key, because a record with a
// text id is stored under another key. The text "5" is found as 5; an id that is no number never
// matches.
std::optional<QVariantMap> BackofficeDouble::record(const QString &resource, qint64 id) const
{
    const auto &stored = m_records.value(resource);
    for (const QVariantMap &r : stored)
        if (intOf(r.value(QStringLiteral("id"))) == id)
            return r;
    return std::nullopt;
}

// Removes the records but leaves the resource known and its id counter as it was. A list then
// answers with an empty page rather than 404, and new ids continue after the old ones.
void BackofficeDouble::clearRecords(const QString &resource)
{
    m_records.remove(resource);
}

// Files are looked up by the full request path, hence the leading slash. They are served without a
// token, and only for paths outside "/api/".
void BackofficeDouble::setFile(const QString &path, const QByteArray &bytes, const QByteArray &contentType)
{
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    m_files.insert(absolute, {bytes, contentType});
}

// Empty bytes mean that nothing was uploaded under this name, since uploadImage refuses empty
// files.
QByteArray BackofficeDouble::uploadedFile(const QString &uniqueName) const
{
    return m_uploads.value(uniqueName);
}

// Replaces the whole list for the resource; an empty list switches the check off.
void BackofficeDouble::setRequiredKeys(const QString &resource, const QStringList &keys)
{
    m_requiredKeys.insert(resource, keys);
}

// Affects reading one record by its id, which then comes without the success, message and data
// wrapper. Lists and writes keep their usual form.
void BackofficeDouble::setBareRecords(const QString &resource, bool bare)
{
    if (bare)
        m_bareRecords.insert(resource);
    else
        m_bareRecords.remove(resource);
}

// ---- request log and switches -------------------------------------------------------

QList<BackofficeDouble::Request> BackofficeDouble::requests() const
{
    // A snapshot in order of arrival. A request is logged before it is answered, so its status may
    // still change after this call.
    return m_log;
}

// Uses the same matching as the switches, so a pattern that selects requests for failPath finds
// the same ones in the log. An empty method or "*" stands for any method.
QList<BackofficeDouble::Request> BackofficeDouble::requests(const QString &method, const QString &pathPattern) const
{
    Rule rule;
    rule.method = method;
    rule.path = patternToRegex(pathPattern);
    QList<Request> out;
    for (const Request &r : m_log)
        if (matches(rule, r))
            out.append(r);
    return out;
}

void BackofficeDouble::clearRequests()
{
    m_log.clear();
}

QRegularExpression BackofficeDouble::patternToRegex(const QString &pathPattern)
{
    QString pattern = pathPattern.startsWith(QLatin1Char('/')) ? pathPattern : QStringLiteral("/api/") + pathPattern;
    QString re = QStringLiteral("^");
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1Char('*')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('*')) {
                re += QStringLiteral(".*");
                // The second star has been used up and must not be read as a pattern of its own.
                ++i;
            } else {
                re += QStringLiteral("[^/]*");
            }
        } else {
            // Escaped so that a dot in a file name matches only a dot.
            re += QRegularExpression::escape(pattern.at(i));
        }
    }
    re += QLatin1Char('$');
    return QRegularExpression(re);
}

// Compares the method in any case and the path as a whole. The query takes no part, so a rule
// cannot tell two pages of the same list apart.
bool BackofficeDouble::matches(const Rule &rule, const Request &request) const
{
    if (!rule.method.isEmpty() && rule.method != QLatin1String("*")
        && rule.method.compare(request.method, Qt::CaseInsensitive) != 0)
        return false;
    return rule.path.match(request.path).hasMatch();
}

// Each call arms one refusal, so two calls with the same pattern refuse two requests. It applies
// where a token is needed; a request that needs none does not use it up.
void BackofficeDouble::answer401Once(const QString &pathPattern)
{
    m_unauthorizedOnce.append(patternToRegex(pathPattern));
}

// Forces an error for a number of matching requests. A negative number of times never runs out,
// and 0 marks a used-up rule. Rules are tried in the order they were added: 500 once and then 404
// once on the same path give 500, 404 and then the normal answer.
void BackofficeDouble::failPath(const QString &method, const QString &pathPattern, int status, const QString &message,
                                int times)
{
    Rule rule;
    rule.method = method;
    rule.path = patternToRegex(pathPattern);
    rule.status = status;
    rule.message = message;
    rule.times = times;
    m_failures.append(rule);
}

// The delay for requests that no route rule matches; it does not add to theirs.
void BackofficeDouble::setDelay(int ms)
{
    m_delayAll = ms;
}

// Takes the place of the general delay. When several rules match, the last one added wins, so a
// later rule of 0 ms makes a route immediate again.
void BackofficeDouble::setDelay(const QString &method, const QString &pathPattern, int ms)
{
    Rule rule;
    rule.method = method;
    rule.path = patternToRegex(pathPattern);
    rule.delayMs = ms;
    m_delays.append(rule);
}

// Pages come back without records while "meta" still gives the true count, so a client that counts
// on reaching totalCount can be tested.
void BackofficeDouble::setEmptyPages(bool on)
{
    m_emptyPages = on;
}

// The handler takes precedence over files and built-in routes, and needsToken replaces the usual
// rule for the path. Forced failures, and a one-time 401 where a token is needed, still come
// first.
void BackofficeDouble::setHandler(const QString &method, const QString &pathPattern, Handler handler, bool needsToken)
{
    Rule rule;
    rule.method = method;
    rule.path = patternToRegex(pathPattern);
    rule.handler = std::move(handler);
    rule.needsToken = needsToken;
    // The latest handler for a route wins.
    m_handlers.prepend(rule);
}

// Clears the rules, delays and handlers. Records, files, accounts, tokens and the request log
// stay, and so do the offline state, the clock offset, the required keys and the bare resources,
// which have their own setters.
void BackofficeDouble::resetSwitches()
{
    m_failures.clear();
    m_delays.clear();
    m_handlers.clear();
    m_unauthorizedOnce.clear();
    m_delayAll = 0;
    m_emptyPages = false;
    m_withoutBody.clear();
    m_dropAfterStoring.clear();
}

// ---- serving ------------------------------------------------------------------------

void BackofficeDouble::onRequest(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    Request r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    // Decoded before logging, so filters compare plain text. The pairs keep their order and any
    // repeated keys.
    const auto items = request.query().queryItems(QUrl::FullyDecoded);
    for (const auto &item : items)
        r.query.append({item.first, item.second});
    r.headers = request.headers();
    r.body = request.body();
    // Identifies the log entry later, when a delayed answer sets its status; a position in the log
    // would be wrong once the log has been cleared.
    r.sequence = ++m_requestSerial;
    m_log.append(r);
    const quint64 sequence = r.sequence;
    // Sent after the entry is in the log, so a slot connected to it already finds the request
    // there, but before the request has been handled.
    emit requestReceived(r.method, r.path);

    if (m_offline) {
        // Unreachable: the connection goes without an answer.
        setStatus(sequence, -1);
        if (QTcpSocket *socket = responder.socket())
            socket->abort();
        return;
    }
    // Comes before dispatch: a request answered this way stores nothing, needs no token and uses
    // up no forced failure.
    if (answeredWithoutBody(r, responder))
        return;

    Reply reply;
    // An exception from a test's handler or a built-in route reaches the client as a 500 with its
    // text and does not leave the server's callback.
    try {
        reply = dispatch(r);
    } catch (const std::exception &e) {
        reply = Reply::error(500, QString::fromUtf8(e.what()));
    }
    // HEAD is routed like GET, and the body is left out only when the answer is sent.
    const bool headOnly = r.method == QLatin1String("HEAD");

    // Checked after dispatch, so a write has already taken effect when the connection ends. That
    // is the case to test: the back office has the sale, but the client cannot know it.
    for (Rule &rule : m_dropAfterStoring) {
        if (rule.times == 0 || !matches(rule, r))
            continue;
        if (rule.times > 0)
            --rule.times;
        // The head of an answer and then nothing: the client has received
        // bytes, so it cannot send the request again on its own, and sees
        // the connection end before the answer did. Without the head, the
        // connection ends with no byte of the answer. Closed on the next
        // turn of the loop, once the server has finished with this request.
        QTcpSocket *socket = responder.socket();
        if (!rule.withoutHead) {
            // Announces 1000 bytes and sends one, so the client cannot take the answer as
            // complete.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
            socket->flush();
        }
        // With the socket as its context the timer is dropped if the socket is destroyed first.
        QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
        setStatus(sequence, -1);
        return;
    }

    // No break in the loop: a later matching rule replaces an earlier one.
    int delay = m_delayAll;
    for (const Rule &rule : std::as_const(m_delays))
        if (matches(rule, r))
            delay = rule.delayMs;

    if (delay <= 0) {
        send(responder, reply, headOnly);
        setStatus(sequence, reply.status);
        return;
    }

    // Answer later through the responder; the client may be gone by then.
    auto pending = std::make_shared<Pending>();
    // Must be read before the responder is moved away on the next line.
    pending->socket = responder.socket();
    pending->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    // The reply was computed on arrival. A change to the records during the delay does not show in
    // it, while the effects of the request itself are visible to others at once.
    pending->reply = reply;
    pending->headOnly = headOnly;
    const quint64 key = ++m_pendingSerial;
    m_pending.insert(key, pending);
    // The timer carries only the key, and this object is its context, so it does not fire after
    // the double is destroyed. The event loop stays free meanwhile, and other requests can
    // overtake this one.
    QTimer::singleShot(delay, this, [this, key, sequence]() {
        const std::shared_ptr<Pending> p = m_pending.take(key);
        if (!p)
            return;
        // A client that timed out has closed its connection; the log then says -1 instead of a
        // status that nobody received.
        const bool gone = !p->socket || p->socket->state() != QAbstractSocket::ConnectedState;
        if (!gone)
            send(*p->responder, p->reply, p->headOnly);
        setStatus(sequence, gone ? -1 : p->reply.status);
    });
}

// The request is carried out, then the connection breaks in the middle of the answer. Times are
// counted as in failPath: negative for always.
void BackofficeDouble::dropAfterStoring(const QString &method, const QString &pathPattern, int times)
{
    Rule rule;
    rule.method = method;
    rule.path = patternToRegex(pathPattern);
    rule.times = times;
    m_dropAfterStoring.append(rule);
}

void BackofficeDouble::closeAfterStoring(const QString &method, const QString &pathPattern, int times)
{
    // Relies on the rule being appended last, so that the flag lands on the one just made.
    dropAfterStoring(method, pathPattern, times);
    m_dropAfterStoring.last().withoutHead = true;
}

// In contrast to failPath there is neither a JSON body nor a content type, as when a proxy answers
// in place of the application. The request is not carried out.
void BackofficeDouble::answerWithoutBody(const QString &method, const QString &pathPattern, int status, int times)
{
    Rule rule;
    rule.method = method;
    rule.path = patternToRegex(pathPattern);
    rule.status = status;
    rule.times = times;
    m_withoutBody.append(rule);
}

bool BackofficeDouble::answeredWithoutBody(const Request &request, QHttpServerResponder &responder)
{
    // Used-up rules stay in the list with times at 0 and are passed over, which lets a later rule
    // for the same path take its turn.
    for (Rule &rule : m_withoutBody) {
        if (rule.times == 0 || !matches(rule, request))
            continue;
        if (rule.times > 0)
            --rule.times;
        // QHttpServerResponder always ends the header block with a body, so
        // the bare answer goes straight to the socket.
        const QByteArray reason = rule.status == 204 ? "No Content" : rule.status == 401 ? "Unauthorized" : "Status";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(rule.status) + ' ' + reason + "\r\n";
        // HTTP answers with 204 or 304 have no body by definition. With other statuses the client
        // would wait for more data unless told that the length is 0.
        if (rule.status != 204 && rule.status != 304)
            head += "Content-Length: 0\r\n";
        head += "\r\n";
        responder.socket()->write(head);
        setStatus(request.sequence, rule.status);
        return true;
    }
    return false;
}

void BackofficeDouble::setStatus(quint64 sequence, int status)
{
    // The log may have been cleared meanwhile.
    for (qsizetype i = m_log.size() - 1; i >= 0; --i)
        if (m_log.at(i).sequence == sequence) {
            m_log[i].status = status;
            return;
        }
}

// Writes a reply in the order HTTP demands: status line, headers, body. A valid json value takes
// precedence over the raw body and sets the content type.
void BackofficeDouble::send(QHttpServerResponder &responder, const Reply &reply, bool headOnly)
{
    QByteArray body = reply.body;
    QByteArray type = reply.contentType;
    if (reply.json.isValid()) {
        body = Json::encode(reply.json);
        type = QByteArrayLiteral("application/json");
    }
    const bool noBody = reply.status == 204 || reply.status == 304;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!type.isEmpty() && !noBody)
        responder.writeHeader(QByteArrayLiteral("Content-Type"), type);
    for (const auto &h : reply.headers)
        responder.writeHeader(h.first, h.second);
    // For HEAD the length is that of the body a GET would bring, although no body follows.
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(noBody ? 0 : body.size()));
    // writeBody also ends the header block, so it runs even without a body.
    responder.writeBody(headOnly || noBody ? QByteArray() : body);
}

// Finds the reply in a fixed order: forced failure, token check, test handler, file, content type
// check, built-in route. A forced failure therefore hits a request even without a valid token, and
// nothing is stored for it.
BackofficeDouble::Reply BackofficeDouble::dispatch(const Request &request)
{
    for (Rule &rule : m_failures) {
        if (rule.times == 0 || !matches(rule, request))
            continue;
        if (rule.times > 0)
            --rule.times;
        return Reply::error(rule.status, rule.message);
    }

    const Rule *handler = nullptr;
    // The newest handler stands first in the list, so the first match is the one to use.
    for (const Rule &rule : std::as_const(m_handlers))
        if (matches(rule, request)) {
            handler = &rule;
            break;
        }

    const QString route = request.route();
    const bool api = request.path.startsWith(QLatin1String("/api/"));
    // Signing in cannot need a token, and the catalogue by table name is open as well. Other API
    // paths need one; plain files do not, unless a handler asks for it.
    const bool exempt = route == QLatin1String("auth/login") || route == kSync + QStringLiteral("catalogs");
    const bool needsToken = handler ? handler->needsToken : (api && !exempt);
    if (needsToken) {
        // Comes before the real check, so even a valid token is refused once. A client that then
        // signs in again and repeats the request gets through.
        for (qsizetype i = 0; i < m_unauthorizedOnce.size(); ++i)
            if (m_unauthorizedOnce.at(i).match(request.path).hasMatch()) {
                m_unauthorizedOnce.removeAt(i);
                return Reply::error(401, QStringLiteral("No autenticado."));
            }
        if (!tokenAccepted(request.bearerToken()))
            return Reply::error(401, QStringLiteral("No autenticado."));
    }

    if (handler) {
        // The copy must be made before the call: a handler that calls setHandler or resetSwitches
        // changes the list that the pointer leads into.
        const Handler fn = handler->handler; // the handler may change the handlers
        return fn(request);
    }
    if (!api) {
        if (request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD")) {
            const auto it = m_files.constFind(request.path);
            if (it != m_files.cend())
                return Reply::bytes(it->first, it->second);
        }
        return Reply::error(404, QStringLiteral("Ruta no encontrada"));
    }

    // JSON writes must say so.
    if ((request.method == QLatin1String("POST") || request.method == QLatin1String("PUT")) && !request.body.isEmpty()
        && !request.header("Content-Type").toLower().startsWith("multipart/form-data")
        && !request.header("Content-Type").toLower().startsWith("application/json"))
        return Reply::error(400, QStringLiteral("Content-Type debe ser application/json"));

    return builtIn(request);
}

// Reports the first absent key in list order, or nothing when the body is complete. A null value
// counts as absent; 0, an empty text and an empty list do not.
std::optional<BackofficeDouble::Reply> BackofficeDouble::missingKeys(const QVariantMap &body,
                                                                     const QStringList &keys) const
{
    for (const QString &key : keys)
        if (isNull(body.value(key)))
            return Reply::error(400, QStringLiteral("El campo \"") + key + QStringLiteral("\" es requerido."));
    return std::nullopt;
}

// Tries the fixed routes first and leaves the rest to resourceRoute. The order matters below
// "synchronizations/": a path such as "items/upload" would otherwise be read as a record of
// "items" with an unusable id and end in 404.
BackofficeDouble::Reply BackofficeDouble::builtIn(const Request &request)
{
    const QString route = request.route();
    const QString &method = request.method;
    const bool get = method == QLatin1String("GET") || method == QLatin1String("HEAD");
    const bool post = method == QLatin1String("POST");
    QRegularExpressionMatch m;

    if (route == QLatin1String("auth/login"))
        return post ? login(request) : Reply::error(404, QStringLiteral("Ruta no encontrada"));
    if (post && route == QLatin1String("service/ruc"))
        return lookUp(request, QStringLiteral("ruc"));
    if (post && route == QLatin1String("service/dni"))
        return lookUp(request, QStringLiteral("dni"));

    // Cash routes on the API root.
    static const QRegularExpression openCash(QStringLiteral("^cash/(\\d+)/open-cash$"));
    static const QRegularExpression closeCash(QStringLiteral("^cash/close/(\\d+)$"));
    // Picks the user's open cash with the latest "date_opening". An undated cash loses to a dated
    // one, because an empty optional compares lower, and on equal dates the first one found stays.
    if (get && (m = openCash.match(route)).hasMatch()) {
        const QString userId = m.captured(1);
        std::optional<QVariantMap> newest;
        for (const QVariantMap &c : records(QStringLiteral("cash"))) {
            if (normalized(c.value(QStringLiteral("user_id"))) != userId || !truthy(c.value(QStringLiteral("state"))))
                continue;
            if (!newest
                || dateOf(c.value(QStringLiteral("date_opening"))) > dateOf(newest->value(QStringLiteral("date_opening"))))
                newest = c;
        }
        if (!newest)
            return Reply::error(404, QStringLiteral("El usuario no tiene una caja abierta"));
        return Reply::ok(envelope(*newest, QStringLiteral("Caja abierta encontrada")));
    }
    // A GET that changes data, as the route is defined. Closing a cash again succeeds too and
    // renews its closing time.
    if (get && (m = closeCash.match(route)).hasMatch()) {
        // A reference into the store, so the changes below are kept without seeding the record
        // again.
        auto &stored = m_records[QStringLiteral("cash")];
        for (QVariantMap &c : stored) {
            if (normalized(c.value(QStringLiteral("id"))) != m.captured(1))
                continue;
            // One reading of the clock serves both the date and the time, so they cannot fall on
            // different sides of midnight.
            const DateTime now = clockNow();
            c.insert(QStringLiteral("state"), false);
            c.insert(QStringLiteral("date_closed"), now.toUtc().toIsoString());
            c.insert(QStringLiteral("time_closed"), now.timeText());
            stamp(c, true);
            return Reply::ok(envelope(c, QStringLiteral("Caja cerrada")));
        }
        return notFound();
    }
    if (get && route == QLatin1String("cash/report"))
        return cashReport(request);
    if (post && route == QLatin1String("cash/cash_document")) {
        const QVariantMap body = request.jsonObject();
        if (const auto missing = missingKeys(body, m_requiredKeys.value(QStringLiteral("cash_documents"))))
            return *missing;
        QVariantMap link = body;
        // The id is always the double's own and replaces one sent by the client, so this route
        // adds a link and never updates one.
        link.insert(QStringLiteral("id"), nextId(QStringLiteral("cash_documents")));
        stamp(link, true);
        seed(QStringLiteral("cash_documents"), {link});
        return Reply::ok(envelope(link, QStringLiteral("Registro creado")));
    }

    if (!route.startsWith(kSync))
        return Reply::error(404, QStringLiteral("Ruta no encontrada"));
    const QString rest = route.mid(kSync.size());

    // Special routes below "synchronizations/".
    static const QRegularExpression sendXml(QStringLiteral("^documents/send_xml/(\\d+)/(\\d+)$"));
    static const QRegularExpression quotationRecord(QStringLiteral("^quotations/record/(\\d+)$"));
    static const QRegularExpression establishmentRecord(QStringLiteral("^establishments/record/(\\d+)$"));
    static const QRegularExpression moduleValues(QStringLiteral("^users/(\\d+)/module-values$"));

    if (get && rest == QLatin1String("companies")) {
        const QList<QVariantMap> companies = records(QStringLiteral("companies"));
        if (companies.isEmpty())
            return Reply::noContent();
        const QVariantMap company = companies.first();
        // Answers 204 unless the company changed strictly after the given time: a company updated
        // at 10:00 is not sent again to a client that last synchronized at 10:00. Without
        // "updated_at" it counts as unchanged, and a time that cannot be read is ignored.
        if (request.hasQuery(QStringLiteral("last_sync_time"))) {
            const auto since = dateOf(request.queryValue(QStringLiteral("last_sync_time")));
            const auto updated = dateOf(company.value(QStringLiteral("updated_at")));
            if (since && (!updated || !(*updated > *since)))
                return Reply::noContent();
        }
        return Reply::ok(envelope(company, QStringLiteral("Empresa")));
    }
    if (get
        && (rest == QLatin1String("configurations")
            || rest == QLatin1String("configurations/inventory-configurations"))) {
        // The settings are stored under their route name, so each of the two routes reads the
        // first record of its own resource. They go out without a wrapper, unlike the company.
        const QList<QVariantMap> stored = records(rest);
        if (stored.isEmpty())
            return Reply::error(404, QStringLiteral("Configuración no encontrada"));
        const QVariantMap config = stored.first();
        if (request.hasQuery(QStringLiteral("last_sync_time"))) {
            const auto since = dateOf(request.queryValue(QStringLiteral("last_sync_time")));
            const auto updated = dateOf(config.value(QStringLiteral("updated_at")));
            if (since && (!updated || !(*updated > *since)))
                return Reply::noContent();
        }
        return Reply::ok(config);
    }
    if (get && rest == QLatin1String("configurations/tables")) {
        QVariantMap tables;
        // A table that was not seeded appears as an empty list, so the client finds all the keys
        // in any case.
        for (const auto &[key, table] : kCatalogues) {
            QVariantList list;
            for (const QVariantMap &r : records(QStringLiteral("catalogs/") + table))
                list.append(r);
            tables.insert(key, list);
        }
        return Reply::ok(tables);
    }
    if (get && rest == QLatin1String("catalogs")) {
        const QString table = request.queryValue(QStringLiteral("tableName"));
        const QString column = request.queryValue(QStringLiteral("columnName"));
        if (table.isEmpty())
            return Reply::error(400, QStringLiteral("El parámetro \"tableName\" es requerido."));
        // An unknown table is 404, but one that was seeded and then cleared gives an empty list.
        if (!m_knownResources.contains(QStringLiteral("catalogs/") + table))
            return Reply::error(404, QStringLiteral("Catálogo no encontrado"));
        QVariantList list;
        // The chosen column always goes out as "description": with columnName "short", document
        // type "01" of the sample gives {id: "01", description: "FT"}.
        for (const QVariantMap &r : records(QStringLiteral("catalogs/") + table))
            list.append(QVariantMap{{QStringLiteral("id"), r.value(QStringLiteral("id"))},
                                    {QStringLiteral("description"),
                                     r.value(column.isEmpty() ? QStringLiteral("description") : column)}});
        return Reply::ok(envelope(list, QStringLiteral("Catálogo")));
    }
    // A plain list without wrapper or pages. With a usable last_sync_time only records changed
    // strictly later are listed, and undated ones are left out.
    if (get && rest == QLatin1String("establishments/records")) {
        QVariantList list;
        const auto since = dateOf(request.queryValue(QStringLiteral("last_sync_time")));
        for (const QVariantMap &r : records(QStringLiteral("establishments"))) {
            const auto updated = dateOf(r.value(QStringLiteral("updated_at")));
            if (!since || (updated && *updated > *since))
                list.append(r);
        }
        return Reply::ok(list);
    }
    if (get && (m = establishmentRecord.match(rest)).hasMatch()) {
        const auto found = record(QStringLiteral("establishments"), m.captured(1).toLongLong());
        return found ? Reply::ok(*found) : notFound();
    }
    // The first number is the document's id; the second is required by the path but not read. The
    // answer's data is just the new state code, and the stored document is stamped, so it also
    // comes up in the next incremental download.
    if (get && (m = sendXml.match(rest)).hasMatch()) {
        auto &stored = m_records[QStringLiteral("documents")];
        for (QVariantMap &d : stored) {
            if (normalized(d.value(QStringLiteral("id"))) != m.captured(1))
                continue;
            // The tax authority accepts every document the double sends.
            d.insert(QStringLiteral("state_type_id"), QStringLiteral("05"));
            stamp(d, true);
            return Reply::ok(envelope(QStringLiteral("05"), QStringLiteral("Documento enviado")));
        }
        return notFound();
    }
    // Needs a route of its own, since resourceRoute accepts only a number or "remote/" and a
    // number after the resource.
    if (get && (m = quotationRecord.match(rest)).hasMatch()) {
        const auto found = record(QStringLiteral("quotations"), m.captured(1).toLongLong());
        return found ? Reply::ok(envelope(*found, QStringLiteral("Cotización"))) : notFound();
    }
    // A user without "module_values" gives an empty list, an unknown user 404.
    if (get && (m = moduleValues.match(rest)).hasMatch()) {
        const auto user = record(QStringLiteral("users"), m.captured(1).toLongLong());
        if (!user)
            return notFound();
        return Reply::ok(QVariantMap{{QStringLiteral("values"), user->value(QStringLiteral("module_values")).toList()}});
    }
    if (post && rest == QLatin1String("items/upload"))
        return uploadImage(request);

    return resourceRoute(request, rest);
}

// Finds the longest known resource that begins the path: "configurations/inventory-configurations"
// wins over "configurations". The slash in the test keeps "cash" from matching "cash_documents/3".
// The tail is what follows, empty when the path names the resource itself.
QString BackofficeDouble::resourceOf(const QString &rest, QString *tail) const
{
    QString best;
    for (const QString &r : m_knownResources) {
        if (r.size() <= best.size())
            continue;
        if (rest == r || rest.startsWith(r + QLatin1Char('/')))
            best = r;
    }
    if (!best.isEmpty() && tail)
        *tail = rest.mid(best.size() + 1);
    return best;
}

// Serves the usual operations on a resource: list and create on its own path, read, write and
// delete below it. A path with "remote/" before the id can only be read.
BackofficeDouble::Reply BackofficeDouble::resourceRoute(const Request &request, const QString &rest)
{
    QString tail;
    const QString resource = resourceOf(rest, &tail);
    if (resource.isEmpty())
        return Reply::error(404, QStringLiteral("Ruta no encontrada"));
    const QString &method = request.method;
    const bool get = method == QLatin1String("GET") || method == QLatin1String("HEAD");

    if (tail.isEmpty()) {
        if (get)
            return listRecords(request, resource);
        if (method == QLatin1String("POST"))
            return writeRecord(request, resource, std::nullopt);
        return Reply::error(405, QStringLiteral("Método no permitido"));
    }

    // Negative ids are let through, so they end in a plain "not found" or a lookup instead of an
    // unknown route.
    static const QRegularExpression byId(QStringLiteral("^(?:remote/)?(-?\\d+)$"));
    const QRegularExpressionMatch m = byId.match(tail);
    if (!m.hasMatch())
        return Reply::error(404, QStringLiteral("Ruta no encontrada"));
    const qint64 id = m.captured(1).toLongLong();
    const bool remote = tail.startsWith(QLatin1String("remote/"));

    if (get) {
        const auto found = record(resource, id);
        if (!found)
            return notFound();
        if (m_bareRecords.contains(resource))
            return Reply::ok(*found);
        return Reply::ok(envelope(*found, QStringLiteral("Registro encontrado")));
    }
    if (remote)
        return Reply::error(405, QStringLiteral("Método no permitido"));
    // With an id in the path POST does the same as PUT: it updates the record and gives 404 if
    // there is none.
    if (method == QLatin1String("PUT") || method == QLatin1String("POST"))
        return writeRecord(request, resource, id);
    if (method == QLatin1String("DELETE")) {
        auto &stored = m_records[resource];
        // Searched by the record's id and not by the map key, which differs for text ids.
        // Returning right after the erase avoids using the iterator that it invalidated.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (intOf(it.value().value(QStringLiteral("id"))) == id) {
                stored.erase(it);
                return Reply::ok(envelope(QVariant(), QStringLiteral("Registro eliminado")));
            }
        return notFound();
    }
    return Reply::error(405, QStringLiteral("Método no permitido"));
}

BackofficeDouble::Reply BackofficeDouble::listRecords(const Request &request, const QString &resource)
{
    // Takes the first spelling that was sent, even if its value is empty; later spellings are then
    // not looked at.
    const auto firstOf = [&request](std::initializer_list<const char *> keys) -> QString {
        for (const char *k : keys)
            if (request.hasQuery(QLatin1String(k)))
                return request.queryValue(QLatin1String(k));
        return {};
    };
    bool ok = false;
    qint64 page = firstOf({"Page", "page"}).toLongLong(&ok);
    // Missing, unreadable or too small values fall back to page 1, and below to 10 records per
    // page, instead of an error.
    if (!ok || page < 1)
        page = 1;
    qint64 pageSize = firstOf({"PageSize", "pageSize", "per_page"}).toLongLong(&ok);
    if (!ok || pageSize < 1)
        pageSize = 10;

    const QString column = request.queryValue(QStringLiteral("column"));
    const QString value = request.queryValue(QStringLiteral("value")).trimmed();
    const auto since = dateOf(request.queryValue(QStringLiteral("last_sync_time")));
    // A bad synchronization time is refused, since ignoring it would send the whole table. An
    // unreadable start or end date is simply not applied.
    if (request.hasQuery(QStringLiteral("last_sync_time")) && !since)
        return Reply::error(400, QStringLiteral("Fecha inválida en \"last_sync_time\""));
    const auto start = dateOf(request.queryValue(QStringLiteral("date_start")));
    const auto end = dateOf(request.queryValue(QStringLiteral("date_end")));

    // A key that is not part of the list filter, such as establishment_id=1, must equal the
    // record's value. Both sides are normalized, so "true" finds a stored true.
    QList<QPair<QString, QString>> equals;
    for (const auto &item : request.query)
        if (!kListKeys.contains(item.first))
            equals.append({item.first, normalized(item.second)});

    // Without a filter the page is sliced straight from the stored records,
    // so the double's time for a page does not grow with what it holds.
    const bool filtered = since || start || end || !value.isEmpty() || !equals.isEmpty();
    const auto matches = [&](const QVariantMap &r) {
        if (since) {
            const auto updated = dateOf(r.value(QStringLiteral("updated_at")));
            // Strictly later, as on the other synchronization routes; a record without a readable
            // "updated_at" is left out.
            if (!updated || !(*updated > *since))
                return false;
        }
        if (start || end) {
            QVariant dateValue;
            // The first of these that is set dates the record, so a sale is filtered by its issue
            // date and a cash by its opening. Both limits of the range are included.
            for (const char *key : {"date_of_issue", "date_opening", "created_at"})
                if (!isNull(r.value(QLatin1String(key)))) {
                    dateValue = r.value(QLatin1String(key));
                    break;
                }
            const auto date = dateOf(dateValue);
            if (!date || (start && *date < *start) || (end && *date > *end))
                return false;
        }
        // Searches for part of the text in any case. With a column that column is searched,
        // numbers included; without one, the record's text values are. A column without a value
        // filters nothing.
        if (!value.isEmpty()) {
            bool hit = false;
            if (!column.isEmpty()) {
                hit = normalized(r.value(column)).contains(value, Qt::CaseInsensitive);
            } else {
                for (const QVariant &v : r)
                    if (v.typeId() == QMetaType::QString && v.toString().contains(value, Qt::CaseInsensitive)) {
                        hit = true;
                        break;
                    }
            }
            if (!hit)
                return false;
        }
        return std::all_of(equals.cbegin(), equals.cend(), [&r](const auto &e) {
            // A record that lacks the key fails, even when the filter's value is empty.
            return r.contains(e.first) && normalized(r.value(e.first)) == e.second;
        });
    };

    qint64 total = 0;
    QVariantList data;
    // Page 3 with 10 records per page starts at index 20.
    const qint64 first = (page - 1) * pageSize;
    if (!filtered) {
        const auto found = m_records.constFind(resource);
        if (found != m_records.cend()) {
            total = found->size();
            // Tested before std::next, which must not step past the end of the map. A page beyond
            // the last one is therefore empty but still carries the right total.
            if (first < total && !m_emptyPages) {
                auto it = std::next(found->cbegin(), first);
                for (qint64 i = 0; i < pageSize && it != found->cend(); ++i, ++it)
                    data.append(*it);
            }
        }
    } else {
        QVariantList matched;
        for (const QVariantMap &r : records(resource))
            if (matches(r))
                matched.append(r);
        // Counted before the page is cut, so the client learns how many records match in all.
        total = matched.size();
        if (!m_emptyPages)
            data = matched.mid(first, pageSize);
    }
    // Rounds up: 25 records at 10 per page give (25 + 9) / 10 = 3 pages. An empty list still
    // counts as one page.
    const qint64 totalPages = std::max<qint64>(1, (total + pageSize - 1) / pageSize);
    const QVariantMap meta{
        {QStringLiteral("totalCount"), total},
        {QStringLiteral("pageSize"), pageSize},
        {QStringLiteral("currentPage"), page},
        {QStringLiteral("totalPages"), totalPages},
        {QStringLiteral("hasNextPage"), page < totalPages},
        {QStringLiteral("hasPreviousPage"), page > 1},
    };
    QVariantMap body = envelope(data, QStringLiteral("Consulta exitosa"));
    body.insert(QStringLiteral("meta"), meta);
    return Reply::ok(body);
}

// Gives ids to the lines, payments and other child rows of a record and points them at their
// parent. The record must have its own id already, because that id is copied into the children.
void BackofficeDouble::assignChildIds(const QString &resource, QVariantMap &record)
{
    const QString parentKey = kParentKey.value(resource);
    for (const QString &key : kChildLists) {
        const QVariant value = record.value(key);
        // A list that was sent as JSON text is left as it is.
        if (value.typeId() != QMetaType::QVariantList)
            continue;
        QVariantList children = value.toList();
        // Each child list counts by itself under a name such as "documents#document_items", apart
        // from the ids of the documents.
        const QString childResource = resource + QLatin1Char('#') + key;
        for (QVariant &child : children) {
            if (child.typeId() != QMetaType::QVariantMap)
                continue;
            QVariantMap c = child.toMap();
            // A child without an id takes the next number; one that has an id keeps it and lifts
            // the counter, so after a child with id 7 the next new one gets 8.
            if (isNull(c.value(QStringLiteral("id"))))
                c.insert(QStringLiteral("id"), ++m_lastIds[childResource]);
            else if (const auto id = intOf(c.value(QStringLiteral("id"))))
                m_lastIds[childResource] = std::max(m_lastIds.value(childResource), *id);
            if (!parentKey.isEmpty())
                c.insert(parentKey, record.value(QStringLiteral("id")));
            // The loop works on copies: the child is put back into the list here, and the list
            // into the record below.
            child = c;
        }
        record.insert(key, children);
    }
}

// Creates a record when no id is known and updates it otherwise. The body is merged into the
// stored record, dated, given child ids and stored; rows of stock and sales then carry their
// effect over to the products. Checks come before the first change, so a refused request leaves
// the store as it was.
BackofficeDouble::Reply BackofficeDouble::writeRecord(const Request &request, const QString &resource,
                                                      std::optional<qint64> id)
{
    const QVariant json = request.json();
    if (json.typeId() != QMetaType::QVariantMap)
        return Reply::error(400, QStringLiteral("El cuerpo debe ser un objeto JSON"));
    QVariantMap body = json.toMap();
    // The id in the path takes precedence over one in the body. A POST with an id in its body is
    // thus an update and gives 404 if the record does not exist; clients cannot choose ids for new
    // records.
    if (!id)
        id = intOf(body.value(QStringLiteral("id")));
    if (!isNull(body.value(QStringLiteral("id"))) && !intOf(body.value(QStringLiteral("id"))))
        return Reply::error(400, QStringLiteral("El campo \"id\" debe ser un número"));
    const bool stockRow = resource == QLatin1String("itemWarehouse");
    if (stockRow) {
        // The shop names the product by the back office's id under
        // "remote_item_id" (its "item_id" is the shop's own): the row is
        // kept under the back office's product. A product has one row per
        // warehouse: a new row for a warehouse it has already replaces it.
        if (const auto product = intOf(body.value(QStringLiteral("remote_item_id"))); product && *product > 0)
            body.insert(QStringLiteral("item_id"), *product);
        // Finding the existing row turns this into an update, which is what keeps one row per
        // product and warehouse.
        if (!id)
            id = stockRowId(body.value(QStringLiteral("item_id")), body.value(QStringLiteral("warehouse_id")));
    }

    QVariantMap stored;
    if (id) {
        const auto existing = record(resource, *id);
        if (!existing)
            return notFound();
        stored = *existing;
    }
    if (const auto missing = missingKeys(body, m_requiredKeys.value(resource)))
        return *missing;
    // Read before the merge below overwrites the state; it shows later whether this very request
    // annulled the sale.
    const bool wasAnnulled = stored.value(QStringLiteral("state_type_id")).toString() == kAnnulled;

    // Merged key by key: what the client did not send stays, and a null that it did send replaces
    // the old value.
    for (auto it = body.cbegin(); it != body.cend(); ++it)
        stored.insert(it.key(), it.value());
    if (!id) {
        stored.insert(QStringLiteral("id"), nextId(resource));
        // The client's creation date is dropped so that stamp sets the back office's own.
        stored.remove(QStringLiteral("created_at"));
    } else {
        stored.insert(QStringLiteral("id"), *id);
    }
    // The back office keeps its own id under "remote_id" on documents.
    stored.remove(QStringLiteral("remote_id"));
    if (resource == QLatin1String("documents"))
        stored.insert(QStringLiteral("remote_id"), stored.value(QStringLiteral("id")));
    stamp(stored, true);
    // Comes after the id is set and before the record is stored, so that the children name the
    // right parent and are saved with it.
    assignChildIds(resource, stored);
    seed(resource, {stored});
    if (stockRow)
        keepStockRow(stored);
    // A sale received takes its goods off the shelf; its annulment puts
    // them back (once, however often the annulled sale is sent again).
    if (resource == QLatin1String("documents")) {
        const bool annulled = stored.value(QStringLiteral("state_type_id")).toString() == kAnnulled;
        // A new sale lowers the stock and an update that annuls it raises it again: two packs of
        // 12 take 24 away and later bring 24 back. A sale that arrives already annulled moves
        // nothing, and neither do other updates.
        if (!id && !annulled)
            moveSaleStock(stored, -1.0);
        else if (id && annulled && !wasAnnulled)
            moveSaleStock(stored, 1.0);
    }
    return Reply::ok(envelope(stored, id ? QStringLiteral("Registro actualizado") : QStringLiteral("Registro creado")));
}

// The id of the row that holds this product in this warehouse, or nothing if there is none yet or
// either id is not a number.
std::optional<qint64> BackofficeDouble::stockRowId(const QVariant &itemId, const QVariant &warehouseId) const
{
    const auto item = intOf(itemId);
    const auto warehouse = intOf(warehouseId);
    if (!item || !warehouse)
        return std::nullopt;
    for (const QVariantMap &row : m_records.value(QStringLiteral("itemWarehouse")))
        if (intOf(row.value(QStringLiteral("item_id"))) == item
            && intOf(row.value(QStringLiteral("warehouse_id"))) == warehouse)
            return intOf(row.value(QStringLiteral("id")));
    return std::nullopt;
}

// Copies a written stock row into its product, which carries its own list of rows. Both views must
// agree, since clients may download either the products or the stock. A product that is not stored
// is passed over.
void BackofficeDouble::keepStockRow(const QVariantMap &row)
{
    const auto itemId = intOf(row.value(QStringLiteral("item_id")));
    const auto warehouse = intOf(row.value(QStringLiteral("warehouse_id")));
    auto &items = m_records[QStringLiteral("items")];
    // Uses the map key directly, which works because records with integer ids are stored under
    // their id.
    const auto it = itemId ? items.find(*itemId) : items.end();
    if (!warehouse || it == items.end())
        return;
    QVariantMap &product = it.value();
    QVariantList rows;
    bool placed = false;
    for (const QVariant &value : product.value(QStringLiteral("item_warehouses")).toList()) {
        // The new row takes the place of the first one for its warehouse and further ones for it
        // are dropped; other warehouses keep their order. Rows for 1 and 2 with a new row for 2
        // give 1 and the new one.
        if (intOf(value.toMap().value(QStringLiteral("warehouse_id"))) != warehouse) {
            rows.append(value);
        } else if (!placed) {
            rows.append(row);
            placed = true;
        }
    }
    if (!placed)
        rows.append(row);
    product.insert(QStringLiteral("item_warehouses"), rows);
    // The "stock" of the product itself is that of its own warehouse, so a row for another
    // warehouse leaves it alone.
    if (intOf(product.value(QStringLiteral("warehouse_id"))) == warehouse)
        product.insert(QStringLiteral("stock"), row.value(QStringLiteral("stock")));
    // Marks the product as changed, which brings it into the next download that filters by
    // last_sync_time.
    stamp(product, true);
}

// Moves the quantities of a sale in the three places that hold stock: the "itemWarehouse" rows,
// the rows inside the product and the product's own "stock". The sign is -1 for a sale and +1 for
// its annulment.
void BackofficeDouble::moveSaleStock(const QVariantMap &document, double sign)
{
    // The shop sells from the warehouse of its establishment.
    const auto warehouse = intOf(document.value(QStringLiteral("establishment_id")));
    if (!warehouse)
        return;
    const auto sameRow = [&](const QVariantMap &row, qint64 itemId) {
        return intOf(row.value(QStringLiteral("item_id"))) == itemId
               && intOf(row.value(QStringLiteral("warehouse_id"))) == *warehouse;
    };
    // An absent stock counts as 0, and there is no lower limit: selling 24 from a stock of 10
    // leaves -14.
    const auto moved = [](const QVariant &stock, double change) {
        return QVariant(stock.toDouble() + change);
    };
    for (const QVariant &entry : document.value(QStringLiteral("document_items")).toList()) {
        const QVariantMap line = entry.toMap();
        const auto itemId = intOf(line.value(QStringLiteral("item_id")));
        if (!itemId)
            continue;
        const double change = sign * lineBaseQuantity(line);
        // By reference, so the row changes in the store itself.
        for (QVariantMap &row : m_records[QStringLiteral("itemWarehouse")]) {
            if (sameRow(row, *itemId)) {
                row.insert(QStringLiteral("stock"), moved(row.value(QStringLiteral("stock")), change));
                stamp(row, true);
            }
        }
        auto &items = m_records[QStringLiteral("items")];
        const auto it = items.find(*itemId);
        // The separate stock rows have been moved by now; only the copies inside the product are
        // skipped when it is not stored.
        if (it == items.end())
            continue;
        QVariantMap &product = it.value();
        QVariantList rows = product.value(QStringLiteral("item_warehouses")).toList();
        // These rows are copies: each changed row is put back into the list, and the list back
        // into the product after the loop.
        for (QVariant &value : rows) {
            QVariantMap row = value.toMap();
            if (sameRow(row, *itemId)) {
                row.insert(QStringLiteral("stock"), moved(row.value(QStringLiteral("stock")), change));
                stamp(row, true);
                value = row;
            }
        }
        product.insert(QStringLiteral("item_warehouses"), rows);
        if (intOf(product.value(QStringLiteral("warehouse_id"))) == *warehouse)
            product.insert(QStringLiteral("stock"), moved(product.value(QStringLiteral("stock")), change));
        stamp(product, true);
    }
}

// Checks the email, trimmed and in any case, and the password exactly as typed. An unknown user
// and a wrong password get the same answer.
BackofficeDouble::Reply BackofficeDouble::login(const Request &request)
{
    const QVariantMap body = request.jsonObject();
    if (const auto missing = missingKeys(body, {QStringLiteral("username"), QStringLiteral("password")}))
        return *missing;
    const auto it = m_accounts.constFind(body.value(QStringLiteral("username")).toString().trimmed().toLower());
    if (it == m_accounts.cend() || it->password != body.value(QStringLiteral("password")).toString())
        return Reply::error(401, QStringLiteral("Usuario o contraseña incorrectos"));

    // An account without a record in "users" still signs in, with a user made of its id and email.
    QVariantMap user = record(QStringLiteral("users"), it->userId)
                           .value_or(QVariantMap{{QStringLiteral("id"), it->userId},
                                                 {QStringLiteral("email"), it.key()}});
    // The stored user carries a password hash and salt for other routes; they are taken out of
    // this copy before it is sent.
    for (const char *secret : {"password", "password_hash", "password_salt", "api_token", "remember_token"})
        user.remove(QLatin1String(secret));
    return Reply::ok(QVariantMap{
        {QStringLiteral("success"), true},
        {QStringLiteral("message"), QStringLiteral("Inicio de sesión exitoso")},
        {QStringLiteral("token"), issueToken(it->userId)},
        {QStringLiteral("user"), user},
    });
}

// Looks a taxpayer (11 digits) or a person (8 digits) up among the records seeded under
// "service/ruc" or "service/dni".
BackofficeDouble::Reply BackofficeDouble::lookUp(const Request &request, const QString &kind)
{
    const QVariantMap body = request.jsonObject();
    // "maxLength" must be sent, but its value is not read; the length is fixed by the kind of
    // number.
    if (const auto missing = missingKeys(body, {QStringLiteral("value"), QStringLiteral("maxLength")}))
        return *missing;
    const bool ruc = kind == QLatin1String("ruc");
    const int digits = ruc ? 11 : 8;
    const QString value = normalized(body.value(QStringLiteral("value"))).trimmed();
    static const QRegularExpression onlyDigits(QStringLiteral("^\\d+$"));
    if (value.size() != digits || !onlyDigits.match(value).hasMatch())
        return Reply::error(422, (ruc ? QStringLiteral("El RUC debe tener ") : QStringLiteral("El DNI debe tener "))
                                     + QString::number(digits) + QStringLiteral(" dígitos"));

    for (QVariantMap r : records(QStringLiteral("service/") + kind)) {
        const QString number = ruc ? normalized(r.value(QStringLiteral("ruc")))
                                   : normalized(r.value(QStringLiteral("numeroDocumento")));
        // A person's number may be stored under either of two keys. For a taxpayer this text is
        // empty and cannot equal the value, which has 11 digits.
        const QString alt = ruc ? QString() : normalized(r.value(QStringLiteral("dni")));
        if (number != value && alt != value)
            continue;
        // Removes what seeding added, so the answer holds just the fields of the lookup. The
        // record is a copy, and the stored one keeps them.
        r.remove(QStringLiteral("id"));
        r.remove(QStringLiteral("created_at"));
        r.remove(QStringLiteral("updated_at"));
        return Reply::ok(envelope(r, QStringLiteral("Consulta exitosa")));
    }
    // Finding nothing is not an HTTP error here: the status is 200, and "success" tells the
    // client.
    return Reply::ok(QVariantMap{{QStringLiteral("success"), false},
                                 {QStringLiteral("message"), QStringLiteral("No se encontraron resultados")},
                                 {QStringLiteral("data"), QVariant()}});
}

// Puts together the report of one cash from the company, establishment, seller and the sales
// linked to it through "cash_documents". Parts that are not stored are replaced by empty values;
// only an unknown cash makes it fail.
BackofficeDouble::Reply BackofficeDouble::cashReport(const Request &request)
{
    if (request.queryValue(QStringLiteral("cash_id")).isEmpty())
        return Reply::error(400, QStringLiteral("El parámetro \"cash_id\" es requerido."));
    const auto cash = record(QStringLiteral("cash"), request.queryValue(QStringLiteral("cash_id")).toLongLong());
    if (!cash)
        return notFound();

    const QList<QVariantMap> companies = records(QStringLiteral("companies"));
    const QString now = nowIso();
    const QVariantMap company = companies.isEmpty()
        ? QVariantMap{{QStringLiteral("name"), QString()}, {QStringLiteral("trade_name"), QString()},
                      {QStringLiteral("created_at"), now}, {QStringLiteral("updated_at"), now}}
        : companies.first();
    QVariantMap establishment{{QStringLiteral("description"), QString()}, {QStringLiteral("created_at"), now},
                              {QStringLiteral("updated_at"), now}};
    const QString wantedEstablishment = request.queryValue(QStringLiteral("establishment_id"));
    const QList<QVariantMap> establishments = records(QStringLiteral("establishments"));
    // Without an establishment in the query the first one is used. If the wanted one is not found,
    // the blank record above stays.
    for (const QVariantMap &e : establishments)
        if (wantedEstablishment.isEmpty() || normalized(e.value(QStringLiteral("id"))) == wantedEstablishment) {
            establishment = e;
            break;
        }

    QString seller;
    // Ids given out by the double start at 1, so a cash without a user looks for 0 and the name
    // stays empty.
    if (const auto user = record(QStringLiteral("users"), intOf(cash->value(QStringLiteral("user_id"))).value_or(0)))
        seller = user->value(QStringLiteral("name")).toString();

    QHash<QString, QString> methodNames;
    for (const QVariantMap &pm : records(QStringLiteral("catalogs/payment_method_types")))
        methodNames.insert(normalized(pm.value(QStringLiteral("id"))), pm.value(QStringLiteral("description")).toString());

    QVariantList documents;
    // An ordered map, so the payment methods appear in the order of their codes.
    QMap<QString, double> totals;
    const QString cashId = normalized(cash->value(QStringLiteral("id")));
    for (const QVariantMap &link : records(QStringLiteral("cash_documents"))) {
        if (normalized(link.value(QStringLiteral("cash_id"))) != cashId)
            continue;
        // A link whose document is not stored is left out of the report.
        const auto doc = record(QStringLiteral("documents"), intOf(link.value(QStringLiteral("document_id"))).value_or(0));
        if (!doc)
            continue;
        QString customer;
        // A sale may hold its customer as an object or as a name. If neither gives a name, the
        // customer is looked up by "customer_id".
        const QVariant c = doc->value(QStringLiteral("customer"));
        if (c.typeId() == QMetaType::QVariantMap)
            customer = c.toMap().value(QStringLiteral("name")).toString();
        else if (c.typeId() == QMetaType::QString)
            customer = c.toString();
        if (customer.isEmpty())
            if (const auto p = record(QStringLiteral("persons/customers"),
                                      intOf(doc->value(QStringLiteral("customer_id"))).value_or(0)))
                customer = p->value(QStringLiteral("name")).toString();
        documents.append(QVariantMap{
            {QStringLiteral("status"), normalized(doc->value(QStringLiteral("state_type_id")))},
            {QStringLiteral("transaction_type"), QStringLiteral("Venta")},
            {QStringLiteral("document_type"), normalized(doc->value(QStringLiteral("document_type_id")))},
            {QStringLiteral("series"), normalized(doc->value(QStringLiteral("series")))},
            {QStringLiteral("number"), intOf(doc->value(QStringLiteral("number"))).value_or(0)},
            {QStringLiteral("issue_date"), doc->value(QStringLiteral("date_of_issue")).toString().isEmpty()
                                               ? now
                                               : doc->value(QStringLiteral("date_of_issue")).toString()},
            {QStringLiteral("customer"), customer},
            {QStringLiteral("currency"), doc->value(QStringLiteral("currency_type_id")).toString().isEmpty()
                                             ? QStringLiteral("PEN")
                                             : doc->value(QStringLiteral("currency_type_id")).toString()},
            {QStringLiteral("total"), doc->value(QStringLiteral("total")).toDouble()},
        });
        for (const QVariant &p : doc->value(QStringLiteral("document_payments")).toList()) {
            const QVariantMap pay = p.toMap();
            // Adds up across all linked sales: payments of 10 and 5.5 with code "01" give one row
            // of 15.5. A code seen for the first time starts at 0.
            totals[normalized(pay.value(QStringLiteral("payment_method_type_id")))] +=
                pay.value(QStringLiteral("payment")).toDouble();
        }
    }
    QVariantList methods;
    // A method that is not in the catalogue is described by its code.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        methods.append(QVariantMap{{QStringLiteral("payment_method_type"), it.key()},
                                   {QStringLiteral("description"), methodNames.value(it.key(), it.key())},
                                   {QStringLiteral("total"), it.value()}});

    const QVariantMap report{
        {QStringLiteral("cash"), *cash},
        {QStringLiteral("company"), company},
        {QStringLiteral("establishment"), establishment},
        {QStringLiteral("seller"), seller},
        {QStringLiteral("payment_methods"), methods},
        {QStringLiteral("documents"), documents},
        {QStringLiteral("report_date"), now},
    };
    return Reply::ok(envelope(report, QStringLiteral("Reporte generado")));
}

// Takes a picture from a form and keeps it twice: by name for uploadedFile, and as a file that
// clients can fetch from the returned path. A second upload under the same name replaces the
// first.
BackofficeDouble::Reply BackofficeDouble::uploadImage(const Request &request)
{
    const auto parts = parseMultipart(request.header("Content-Type"), request.body);
    if (!parts)
        return Reply::error(400, QStringLiteral("Se esperaba un formulario multipart/form-data"));
    QString name, uniqueName, filename;
    QByteArray file;
    bool hasFile = false;
    for (const FormPart &p : *parts) {
        if (p.name == QLatin1String("Name"))
            name = QString::fromUtf8(p.data);
        else if (p.name == QLatin1String("UniqueName"))
            uniqueName = QString::fromUtf8(p.data);
        else if (p.name == QLatin1String("file")) {
            file = p.data;
            filename = p.filename;
            hasFile = true;
        }
    }
    if (!hasFile || file.isEmpty())
        return Reply::error(400, QStringLiteral("El campo \"file\" es requerido."));
    // The name the client chose as unique comes first, then the file's own name, then the "Name"
    // field.
    const QString stored = !uniqueName.isEmpty() ? uniqueName : !filename.isEmpty() ? filename : name;
    // The name becomes the last segment of the path below, so one with a slash or ".." is refused.
    if (stored.isEmpty() || stored.contains(QLatin1Char('/')) || stored.contains(QLatin1String("..")))
        return Reply::error(400, QStringLiteral("Nombre de archivo inválido"));
    m_uploads.insert(stored, file);
    const QString path = QStringLiteral("storage/uploads/items/") + stored;
    setFile(path, file, QByteArrayLiteral("application/octet-stream"));
    return Reply::ok(envelope(QVariantMap{{QStringLiteral("filename"), stored}, {QStringLiteral("temp_path"), path}},
                              QStringLiteral("Imagen subida")));
}

// ---- sample tenant ----------------------------------------------------------------

void BackofficeDouble::seedCatalogues()
{
    // Builds catalogue rows with text ids, which seed keeps in the order written here. The extra
    // fields are put in first, so the row's own id, description and "active" win over them.
    const auto codes = [](std::initializer_list<std::pair<const char *, const char *>> rows, const QVariantMap &extra = {}) {
        QList<QVariantMap> out;
        for (const auto &[id, description] : rows) {
            QVariantMap m = extra;
            m.insert(QStringLiteral("id"), QString::fromUtf8(id));
            m.insert(QStringLiteral("description"), QString::fromUtf8(description));
            m.insert(QStringLiteral("active"), true);
            out.append(m);
        }
        return out;
    };
    seed(QStringLiteral("catalogs/person_types"),
         {{{QStringLiteral("id"), 1}, {QStringLiteral("description"), QStringLiteral("Cliente frecuente")}},
          {{QStringLiteral("id"), 2}, {QStringLiteral("description"), QStringLiteral("Cliente mayorista")}}});
    QList<QVariantMap> documentTypes = codes({{"01", "FACTURA ELECTRÓNICA"}, {"03", "BOLETA DE VENTA ELECTRÓNICA"},
                                              {"80", "NOTA DE VENTA"}});
    // Goes by position with the document types above: a type added there needs its short name
    // here, or the loop reads past the end.
    const char *shorts[] = {"FT", "BV", "NV"};
    for (int i = 0; i < documentTypes.size(); ++i)
        documentTypes[i].insert(QStringLiteral("short"), QString::fromLatin1(shorts[i]));
    seed(QStringLiteral("catalogs/cat_document_types"), documentTypes);
    seed(QStringLiteral("catalogs/cat_affectation_igv_types"),
         codes({{"10", "Gravado - Operación Onerosa"}, {"20", "Exonerado - Operación Onerosa"},
                {"30", "Inafecto - Operación Onerosa"}},
               {{QStringLiteral("exportation"), false}, {QStringLiteral("free"), false}}));
    seed(QStringLiteral("catalogs/cat_identity_document_types"),
         codes({{"0", "Doc.trib.no.dom.sin.ruc"}, {"1", "DNI"}, {"6", "RUC"}}));
    QList<QVariantMap> currencies = codes({{"PEN", "Soles"}, {"USD", "Dólares Americanos"}});
    currencies[0].insert(QStringLiteral("symbol"), QStringLiteral("S/"));
    currencies[1].insert(QStringLiteral("symbol"), QStringLiteral("$"));
    seed(QStringLiteral("catalogs/cat_currency_types"), currencies);
    seed(QStringLiteral("catalogs/cat_payment_method_types"),
         codes({{"001", "Depósito en cuenta"}, {"005", "Tarjeta de débito"}, {"006", "Tarjeta de crédito"},
                {"008", "Efectivo"}}));
    seed(QStringLiteral("catalogs/cat_unit_types"),
         codes({{"NIU", "Unidad"}, {"ZZ", "Servicio"}, {"KGM", "Kilogramo"}, {"BX", "Caja"}}));
    // A method on credit gets a term of 30 days, the others 0.
    const auto paymentMethod = [](const char *id, const char *description, bool card, bool credit) {
        return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("description"), QString::fromUtf8(description)},
                           {QStringLiteral("has_card"), card},
                           {QStringLiteral("charge"), 0},
                           {QStringLiteral("number_days"), credit ? 30 : 0},
                           {QStringLiteral("is_credit"), credit}};
    };
    // The sale screen's quick-pay codes: "01" cash, "14" Yape, "15" Plin;
    // "02" and "03" are cards.
    seed(QStringLiteral("catalogs/payment_method_types"),
         {paymentMethod("01", "Efectivo", false, false), paymentMethod("02", "Tarjeta de crédito", true, false),
          paymentMethod("03", "Tarjeta de débito", true, false), paymentMethod("09", "Crédito", false, true),
          paymentMethod("14", "Yape", false, false), paymentMethod("15", "Plin", false, false)});
    // Every state a sale can reach, as the documents screen names them.
    QList<QVariantMap> states;
    // The first entry spells out std::pair to fix the element type; the plain braces after it are
    // converted to that type.
    for (const auto &[id, description] :
         {std::pair{"01", "Registrado"}, {"03", "Enviado"}, {"05", "Aceptado"}, {"07", "Observado"},
          {"09", "Rechazado"}, {"11", "Anulado"}, {"13", "Por anular"}})
        states.append({{QStringLiteral("id"), QString::fromLatin1(id)},
                       {QStringLiteral("description"), QString::fromUtf8(description)}});
    seed(QStringLiteral("catalogs/state_types"), states);
    QList<QVariantMap> permissions;
    for (const auto &[id, name] : {std::pair{"1", "documents.annul"}, {"2", "items.edit_price"}})
        permissions.append({{QStringLiteral("id"), QString::fromLatin1(id)},
                            {QStringLiteral("name"), QString::fromLatin1(name)},
                            {QStringLiteral("description"), QString::fromLatin1(name)},
                            {QStringLiteral("permission_type"), QStringLiteral("action")},
                            {QStringLiteral("active"), true}});
    seed(QStringLiteral("catalogs/cat_permissions"), permissions);
}

namespace {

// The company's menu modules; the sample user holds every one of them (the
// same values as its "module_values"), so a newcomer reaches every menu.
const char *const kSampleModules[] = {"pos", "documents", "cash", "items", "configuration"};
// Taken from the array, so the grants follow when a module is added. The "module_values" of the
// sample user are written out separately and must be extended by hand.
constexpr int kSampleUserModules = int(std::size(kSampleModules));

// Modules are numbered from 1 by their position in the array: "pos" is 1 and "configuration" is 5.
QVariantMap sampleModules()
{
    QVariantList modules;
    int id = 0;
    for (const char *value : kSampleModules) {
        ++id;
        modules.append(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("value"), QString::fromLatin1(value)},
                                   {QStringLiteral("description"), QString::fromLatin1(value)},
                                   {QStringLiteral("order_menu"), id},
                                   {QStringLiteral("status"), true}});
    }
    return {{QStringLiteral("modules"), modules}, {QStringLiteral("levels"), QVariantList{}}};
}

// Grants the ids 1 up to the number of modules, relying on sampleModules to number them the same
// way.
QVariantList sampleModuleGrants(qint64 userId)
{
    QVariantList grants;
    for (int id = 1; id <= kSampleUserModules; ++id)
        grants.append(QVariantMap{{QStringLiteral("id"), id},
                                  {QStringLiteral("module_id"), id},
                                  {QStringLiteral("user_id"), userId}});
    return grants;
}

} // namespace

// Fills the double with a small shop: company, establishments, series, catalogues, settings,
// categories, customers and one user. Call it once: records with fixed ids would be replaced by a
// second call, but the categories and lookup entries have none and would be added again.
void BackofficeDouble::seedSampleTenant()
{
    // One time for the whole tenant, so its records share the same creation and update dates.
    const QString now = nowIso();
    // The same path as the company's "logo" below, which is written without the leading slash;
    // setFile adds the slash for paths that lack it.
    setFile(QStringLiteral("/storage/uploads/logos/logo_demo.png"), kTinyPng, QByteArrayLiteral("image/png"));

    seed(QStringLiteral("companies"),
         {{{QStringLiteral("id"), 1},
           {QStringLiteral("identity_document_type_id"), 6},
           {QStringLiteral("number"), QStringLiteral("20100000001")},
           {QStringLiteral("name"), QStringLiteral("COMERCIAL DEMO S.A.C.")},
           {QStringLiteral("trade_name"), QStringLiteral("Bodega Demo")},
           {QStringLiteral("soap_type_id"), QStringLiteral("01")},
           {QStringLiteral("logo"), QStringLiteral("storage/uploads/logos/logo_demo.png")},
           {QStringLiteral("modules_and_levels"), sampleModules()},
           {QStringLiteral("created_at"), now},
           {QStringLiteral("updated_at"), now}}});

    // The two establishments differ only in id, description and code. Their customer 1 is the
    // general customer seeded further down.
    const auto establishment = [&now](qint64 id, const char *description, const char *code) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("description"), QString::fromUtf8(description)},
                           {QStringLiteral("country_id"), QStringLiteral("PE")},
                           {QStringLiteral("department_id"), QStringLiteral("15")},
                           {QStringLiteral("province_id"), QStringLiteral("1501")},
                           {QStringLiteral("district_id"), QStringLiteral("150101")},
                           {QStringLiteral("address"), QStringLiteral("Av. Principal 123")},
                           {QStringLiteral("email"), QStringLiteral("tienda@tienda-demo.test")},
                           {QStringLiteral("telephone"), QStringLiteral("01-0000000")},
                           {QStringLiteral("code"), QString::fromLatin1(code)},
                           {QStringLiteral("customer_id"), 1},
                           {QStringLiteral("default_document_type_03"), true},
                           {QStringLiteral("printer_document_type_01"), true},
                           {QStringLiteral("printer_document_type_03"), true},
                           {QStringLiteral("printer_document_type_80"), true},
                           {QStringLiteral("created_at"), now},
                           {QStringLiteral("updated_at"), now}};
    };
    seed(QStringLiteral("establishments"),
         {establishment(1, "Tienda Principal", "0000"), establishment(2, "Almacén Norte", "0001")});

    // The type codes are those of the document types in seedCatalogues: "01" goes with F001, "03"
    // with B001 and "80" with NV01. The second establishment has a series for "03" alone.
    const auto serie = [&now](qint64 id, qint64 establishmentId, const char *type, const char *number) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("establishment_id"), establishmentId},
                           {QStringLiteral("document_type_id"), QString::fromLatin1(type)},
                           {QStringLiteral("number"), QString::fromLatin1(number)},
                           {QStringLiteral("contingency"), false},
                           {QStringLiteral("correlative"), 1},
                           {QStringLiteral("around"), 1},
                           {QStringLiteral("created_at"), now},
                           {QStringLiteral("updated_at"), now}};
    };
    seed(QStringLiteral("series"), {serie(1, 1, "01", "F001"), serie(2, 1, "03", "B001"), serie(3, 1, "80", "NV01"),
                                    serie(4, 2, "03", "B002")});

    seedCatalogues();

    seed(QStringLiteral("configurations"),
         {{{QStringLiteral("id"), 1},
           {QStringLiteral("send_auto"), true},
           {QStringLiteral("stock"), true},
           {QStringLiteral("include_igv"), true},
           {QStringLiteral("enable_synchronization"), true},
           {QStringLiteral("sync_interval_minutes"), 15},
           {QStringLiteral("decimal_quantity"), 2},
           {QStringLiteral("percentage_igv"), 0.18}, // a fraction: 18 %
           {QStringLiteral("affectation_igv_type_id"), QStringLiteral("10")},
           {QStringLiteral("formats"), QStringLiteral("default")},
           {QStringLiteral("created_at"), now},
           {QStringLiteral("updated_at"), now}}});
    seed(QStringLiteral("configurations/inventory-configurations"),
         {{{QStringLiteral("id"), 1},
           {QStringLiteral("stock_control"), true},
           {QStringLiteral("manual_lotes_output"), false},
           {QStringLiteral("created_at"), now},
           {QStringLiteral("updated_at"), now}}});

    // Seeded without ids, so a fresh double numbers them 1 to 4 in this order. seedSampleCatalogue
    // finds them by name, so a renamed category must be renamed there too.
    QList<QVariantMap> categories;
    for (const char *name : {"Abarrotes", "Bebidas", "Limpieza", "Lácteos"})
        categories.append({{QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("status"), true},
                           {QStringLiteral("created_at"), now},
                           {QStringLiteral("updated_at"), now}});
    seed(QStringLiteral("categories"), categories);

    // Customers 2 and 3 have the numbers that the lookup entries below answer for, so a lookup and
    // a stored customer can be compared.
    const auto customer = [&now](qint64 id, const char *name, const char *number, const char *docType) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("type"), QStringLiteral("customers")},
                           {QStringLiteral("identity_document_type_id"), QString::fromLatin1(docType)},
                           {QStringLiteral("number"), QString::fromLatin1(number)},
                           {QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("country_id"), QStringLiteral("PE")},
                           {QStringLiteral("address"), QStringLiteral("Lima")},
                           {QStringLiteral("enabled"), true},
                           {QStringLiteral("status"), 1},
                           {QStringLiteral("created_at"), now},
                           {QStringLiteral("updated_at"), now}};
    };
    seed(QStringLiteral("persons/customers"),
         {customer(1, "Clientes - Varios", "99999999", "0"), customer(2, "María Quispe Huamán", "45678912", "1"),
          customer(3, "Distribuidora Los Andes S.A.C.", "20456789123", "6")});

    // The user's salted password hash, as the back office hands it to the
    // devices: a shop server (mode 2) checks its client devices' sign-ins
    // against it. HMAC-SHA512 of the password keyed with the salt, both in
    // Base64.
    const QByteArray salt = QByteArrayLiteral("sal-de-la-tienda");
    // Made from the current random password, so a device that checks a sign-in against this hash
    // accepts the same password as login does.
    const QByteArray hash = QMessageAuthenticationCode::hash(m_userPassword.toUtf8(), salt, QCryptographicHash::Sha512);
    seed(QStringLiteral("users"),
         {{{QStringLiteral("id"), m_userId},
           {QStringLiteral("password_hash"), QString::fromLatin1(hash.toBase64())},
           {QStringLiteral("password_salt"), QString::fromLatin1(salt.toBase64())},
           {QStringLiteral("name"), QStringLiteral("Cajero Demo")},
           {QStringLiteral("email"), m_userEmail},
           {QStringLiteral("establishment_id"), 1},
           {QStringLiteral("type"), QStringLiteral("admin")},
           {QStringLiteral("locked"), false},
           {QStringLiteral("status"), true},
           {QStringLiteral("module_values"), QVariantList{QStringLiteral("pos"), QStringLiteral("documents"),
                                                          QStringLiteral("cash"), QStringLiteral("items"),
                                                          QStringLiteral("configuration")}},
           {QStringLiteral("module_user"), sampleModuleGrants(m_userId)},
           {QStringLiteral("app_module_user"), QVariantList{}},
           {QStringLiteral("user_permissions"), QVariantList{}},
           {QStringLiteral("created_at"), now},
           {QStringLiteral("updated_at"), now}}});

    seed(QStringLiteral("service/ruc"),
         {{{QStringLiteral("ruc"), QStringLiteral("20456789123")},
           {QStringLiteral("razonSocial"), QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C.")},
           {QStringLiteral("estadoDelContribuyente"), QStringLiteral("ACTIVO")},
           {QStringLiteral("condicionDeDomicilio"), QStringLiteral("HABIDO")},
           {QStringLiteral("ubigeo"), QStringLiteral("150101")},
           {QStringLiteral("departamento"), QStringLiteral("LIMA")},
           {QStringLiteral("provincia"), QStringLiteral("LIMA")},
           {QStringLiteral("distrito"), QStringLiteral("LIMA")},
           {QStringLiteral("direccion"), QStringLiteral("AV. LOS ANDES 456")}}});
    seed(QStringLiteral("service/dni"),
         {{{QStringLiteral("numeroDocumento"), QStringLiteral("45678912")},
           {QStringLiteral("nombres"), QStringLiteral("MARÍA")},
           {QStringLiteral("apellido_paterno"), QStringLiteral("QUISPE")},
           {QStringLiteral("apellido_materno"), QStringLiteral("HUAMÁN")},
           {QStringLiteral("nombre_completo"), QStringLiteral("QUISPE HUAMÁN MARÍA")}}});
}

// Adds any number of generated products with predictable values, for tests that need volume. Call
// it after start(), because the pictures' addresses contain the port, and after the categories are
// seeded; without them the products have none.
void BackofficeDouble::seedItems(int count)
{
    const QString now = nowIso();
    setFile(QStringLiteral("/storage/uploads/items/item_demo.png"), kTinyPng, QByteArrayLiteral("image/png"));
    const QList<QVariantMap> categories = records(QStringLiteral("categories"));
    QList<QVariantMap> items;
    QList<QVariantMap> stockRows;
    for (int n = 0; n < count; ++n) {
        const qint64 id = nextId(QStringLiteral("items"));
        m_lastIds[QStringLiteral("items")] = id;
        // Prices run from 1.50 to 21.00 in steps of 0.50 and start again after 40 products.
        const double price = 1.5 + (n % 40) * 0.5;
        QVariantList units;
        for (int u = 0; u < 2; ++u) {
            const bool box = u == 1;
            // Two units per product, numbered without gaps: product 1 has 1 and 2, product 2 has 3
            // and 4. The box holds 12 but costs 11 single prices, so at a price of 1.50 it is
            // 16.50.
            units.append(QVariantMap{
                {QStringLiteral("id"), id * 2 - 1 + u},
                {QStringLiteral("item_id"), id},
                {QStringLiteral("warehouse_id"), 1},
                {QStringLiteral("unit_type_id"), box ? QStringLiteral("BX") : QStringLiteral("NIU")},
                {QStringLiteral("description"), box ? QStringLiteral("Caja x12") : QStringLiteral("Unidad")},
                {QStringLiteral("uuid"), QStringLiteral("u-%1-%2").arg(id).arg(u)},
                {QStringLiteral("quantity_unit"), box ? 12.0 : 1.0},
                {QStringLiteral("price1"), box ? price * 11 : price},
                {QStringLiteral("price2"), box ? price * 10.5 : price * 0.95},
                {QStringLiteral("price3"), box ? price * 10 : price * 0.9},
                {QStringLiteral("price_default"), 1},
                {QStringLiteral("status"), true},
                {QStringLiteral("created_at"), now},
                {QStringLiteral("updated_at"), now},
            });
        }
        QVariantList stock;
        for (int w = 1; w <= 2; ++w) {
            // Row ids follow the same scheme as the units. Warehouse 1 gets 10 to 16 pieces and
            // warehouse 2 gets 20 to 26, depending on n % 7.
            const QVariantMap row{{QStringLiteral("id"), id * 2 - 2 + w},
                                  {QStringLiteral("item_id"), id},
                                  {QStringLiteral("warehouse_id"), w},
                                  {QStringLiteral("stock"), double(10 * w + n % 7)},
                                  {QStringLiteral("created_at"), now},
                                  {QStringLiteral("updated_at"), now}};
            // The same row goes into the product and into "itemWarehouse", so the two agree from
            // the start, as moveSaleStock and keepStockRow keep them afterwards.
            stock.append(row);
            stockRows.append(row);
        }
        // Categories are dealt out in turn. Every second product has a picture that can be
        // fetched; the others name a file that the double does not serve, which exercises the
        // fallback for pictures that fail to load. The product's "stock" is that of warehouse 1.
        items.append({
            {QStringLiteral("id"), id},
            {QStringLiteral("description"), QStringLiteral("Producto demo %1").arg(id, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("internal_id"), QStringLiteral("P%1").arg(id, 5, 10, QLatin1Char('0'))},
            {QStringLiteral("barcode"), QStringLiteral("775%1").arg(id, 10, 10, QLatin1Char('0'))},
            {QStringLiteral("unit_type_id"), QStringLiteral("NIU")},
            {QStringLiteral("currency_type_id"), QStringLiteral("PEN")},
            {QStringLiteral("sale_unit_price"), price},
            {QStringLiteral("purchase_unit_price"), price * 0.7},
            {QStringLiteral("has_igv"), true},
            {QStringLiteral("purchase_has_igv"), true},
            {QStringLiteral("sale_affectation_igv_type_id"), QStringLiteral("10")},
            {QStringLiteral("purchase_affectation_igv_type_id"), QStringLiteral("10")},
            {QStringLiteral("category_id"),
             categories.isEmpty() ? QVariant() : categories.at(n % categories.size()).value(QStringLiteral("id"))},
            {QStringLiteral("warehouse_id"), 1},
            {QStringLiteral("stock"), stock.first().toMap().value(QStringLiteral("stock"))},
            {QStringLiteral("stock_min"), 1.0},
            {QStringLiteral("status"), true},
            {QStringLiteral("active"), true},
            {QStringLiteral("image"), n % 2 == 0 ? baseUrl() + QStringLiteral("storage/uploads/items/item_demo.png")
                                                 : QStringLiteral("imagen-no-disponible.jpg")},
            {QStringLiteral("image_small"), QStringLiteral("item_demo.png")},
            {QStringLiteral("item_unit_types"), units},
            {QStringLiteral("item_warehouse_prices"), QVariantList{}},
            {QStringLiteral("item_warehouses"), stock},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now},
        });
    }
    seed(QStringLiteral("items"), items);
    seed(QStringLiteral("itemWarehouse"), stockRows);
}

namespace {

// The check digit of an EAN-13 code whose first twelve digits are given.
QString withEanCheckDigit(const QString &twelve)
{
    // The digits count 1 and 3 in turn from the left. For 775000000001 that is 7 + 5 for the even
    // positions and 3 * (7 + 1) for the odd ones, 36 in all, so the check digit is 4.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelve.at(i).digitValue() * (i % 2 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return twelve + QString::number((10 - sum % 10) % 10);
}

} // namespace

// The barcode of the nth sample product, so a test can scan it without reading the catalogue: 1
// gives 7750000000014. The number must lie between 0 and 99999 to keep the twelve digits that the
// check digit needs.
QString BackofficeDouble::sampleBarcode(int n)
{
    return withEanCheckDigit(QStringLiteral("7750000%1").arg(n, 5, 10, QLatin1Char('0')));
}

// Adds twelve named grocery products with realistic prices, for screens that a person looks at.
// The categories must be seeded first; a product whose category is not found gets a null
// "category_id".
void BackofficeDouble::seedSampleCatalogue()
{
    const QString now = nowIso();
    struct Product {
        const char *description;
        const char *category; // by name, among the sample categories
        double price;
        double stock;
        // Products with nullptr are sold by the single unit only, and their pack size is not read.
        const char *pack;   // description of a second sale unit, or nullptr
        double packSize;
    };
    static const Product products[] = {
        {"Arroz extra 5 kg", "Abarrotes", 24.90, 40, "Saco x5", 5},
        {"Azúcar rubia 1 kg", "Abarrotes", 4.20, 60, "Paquete x10", 10},
        {"Aceite vegetal 1 L", "Abarrotes", 9.50, 36, "Caja x12", 12},
        {"Fideos spaghetti 500 g", "Abarrotes", 3.40, 80, nullptr, 0},
        {"Atún en trozos 170 g", "Abarrotes", 6.80, 48, "Caja x24", 24},
        {"Agua mineral 625 ml", "Bebidas", 1.50, 120, "Paquete x15", 15},
        {"Gaseosa 500 ml", "Bebidas", 2.50, 96, "Paquete x12", 12},
        {"Jugo de naranja 1 L", "Bebidas", 5.90, 30, nullptr, 0},
        {"Detergente en polvo 900 g", "Limpieza", 11.90, 25, nullptr, 0},
        {"Lejía 1 L", "Limpieza", 3.20, 40, "Caja x12", 12},
        {"Leche evaporada 400 g", "Lácteos", 4.10, 72, "Paquete x6", 6},
        {"Yogur de fresa 1 L", "Lácteos", 7.50, 20, nullptr, 0},
    };
    QHash<QString, qint64> categoryIds;
    for (const QVariantMap &c : records(QStringLiteral("categories")))
        categoryIds.insert(c.value(QStringLiteral("name")).toString(), c.value(QStringLiteral("id")).toLongLong());

    QList<QVariantMap> items;
    QList<QVariantMap> stockRows;
    int n = 0;
    for (const Product &p : products) {
        ++n;
        const qint64 id = nextId(QStringLiteral("items"));
        m_lastIds[QStringLiteral("items")] = id;
        QVariantList units;
        // Adds one sale unit to the product being built. The second and third prices are 5 and 10
        // percent lower, rounded to cents: 4.20 gives 3.99 and 3.78.
        const auto unit = [&](qint64 unitId, const char *type, const QString &description, double size, double price) {
            units.append(QVariantMap{
                {QStringLiteral("id"), unitId},
                {QStringLiteral("item_id"), id},
                {QStringLiteral("warehouse_id"), 1},
                {QStringLiteral("unit_type_id"), QString::fromLatin1(type)},
                {QStringLiteral("description"), description},
                {QStringLiteral("uuid"), QStringLiteral("s-%1-%2").arg(id).arg(unitId)},
                {QStringLiteral("quantity_unit"), size},
                {QStringLiteral("price1"), price},
                {QStringLiteral("price2"), std::round(price * 95) / 100},
                {QStringLiteral("price3"), std::round(price * 90) / 100},
                {QStringLiteral("price_default"), 1},
                {QStringLiteral("status"), true},
                {QStringLiteral("created_at"), now},
                {QStringLiteral("updated_at"), now},
            });
        };
        unit(id * 2 - 1, "NIU", QStringLiteral("Unidad"), 1.0, p.price);
        // A pack costs 95 percent of its single units: ten bags of sugar at 4.20 come to 39.90.
        // The id after the single unit's is reserved for the pack, so a product without one leaves
        // a gap in the numbering.
        if (p.pack)
            unit(id * 2, "BX", QString::fromUtf8(p.pack), p.packSize, std::round(p.price * p.packSize * 95) / 100);
        QVariantList stock;
        for (int w = 1; w <= 2; ++w) {
            // Warehouse 2 holds half of warehouse 1, rounded down to whole pieces: 25 gives 12.
            const QVariantMap row{{QStringLiteral("id"), id * 2 - 2 + w},
                                  {QStringLiteral("item_id"), id},
                                  {QStringLiteral("warehouse_id"), w},
                                  {QStringLiteral("stock"), w == 1 ? p.stock : std::floor(p.stock / 2)},
                                  {QStringLiteral("created_at"), now},
                                  {QStringLiteral("updated_at"), now}};
            stock.append(row);
            stockRows.append(row);
        }
        // The internal code and the barcode follow the position in the table, not the id, so they
        // stay the same when other products were seeded before. The first three are favourites.
        items.append({
            {QStringLiteral("id"), id},
            {QStringLiteral("description"), QString::fromUtf8(p.description)},
            {QStringLiteral("internal_id"), QStringLiteral("T%1").arg(n, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("barcode"), sampleBarcode(n)},
            {QStringLiteral("unit_type_id"), QStringLiteral("NIU")},
            {QStringLiteral("currency_type_id"), QStringLiteral("PEN")},
            {QStringLiteral("sale_unit_price"), p.price},
            {QStringLiteral("purchase_unit_price"), std::round(p.price * 70) / 100},
            {QStringLiteral("has_igv"), true},
            {QStringLiteral("purchase_has_igv"), true},
            {QStringLiteral("sale_affectation_igv_type_id"), QStringLiteral("10")},
            {QStringLiteral("purchase_affectation_igv_type_id"), QStringLiteral("10")},
            {QStringLiteral("category_id"), categoryIds.contains(QString::fromUtf8(p.category))
                                                ? QVariant(categoryIds.value(QString::fromUtf8(p.category)))
                                                : QVariant()},
            {QStringLiteral("warehouse_id"), 1},
            {QStringLiteral("stock"), p.stock},
            {QStringLiteral("stock_min"), 5.0},
            {QStringLiteral("status"), true},
            {QStringLiteral("active"), true},
            {QStringLiteral("is_favorite"), n <= 3},
            {QStringLiteral("image"), QStringLiteral("imagen-no-disponible.jpg")},
            {QStringLiteral("item_unit_types"), units},
            {QStringLiteral("item_warehouse_prices"), QVariantList{}},
            {QStringLiteral("item_warehouses"), stock},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now},
        });
    }
    // Both lists are stored after the loop; until then nextId keeps the ids apart by advancing its
    // counter.
    seed(QStringLiteral("items"), items);
    seed(QStringLiteral("itemWarehouse"), stockRows);
}
