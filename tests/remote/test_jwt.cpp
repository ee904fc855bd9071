// Tokens, token validity and the stored password hash: pure computations
// over fixed vectors, plus the validity check over the credential store.

#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "remote/jwt.h"
#include "remote/jwt_service.h"
#include "remote/password_hash.h"

#include "core/app_paths.h"
#include "core/json_codec.h"
#include "core/preferences.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks HS256 signing and verification, strict Base64url decoding, HMAC-SHA512 password hashes
// and the reading of a stored login token. Fixed times are passed in wherever expiry matters,
// apart from the clearing test, which uses the real clock. Refusal cases are built from a properly
// signed token with one thing changed, so the expected error points to one cause. The token
// helpers feed both the table rows and the single tests. The credential tests share a store that
// is set up anew over an in-memory backend before each run, so they look at the store first, flush
// it, and then look at the backend.
QByteArray b64url(const QByteArray &bytes)
{
    return Jwt::base64UrlEncode(bytes);
}

// A token with the given payload text; signature bytes do not matter to the
// validity check, which only reads the payload.
QString unsignedToken(const QByteArray &payloadJson)
{
    return QString::fromLatin1(b64url(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64url(payloadJson) + '.'
                               + b64url("signature"));
}

// The exp claim goes in as a bare JSON number: 1717000600 gives {"nameid":"7","exp":1717000600}.
// Quoting it would turn it into a text, which the validity check does not accept as an expiry.
QString tokenExpiringAt(qint64 exp)
{
    return unsignedToken(QStringLiteral(R"({"nameid":"7","exp":%1})").arg(exp).toUtf8());
}

const QByteArray Key = QByteArrayLiteral("Ab3dEf6hIj9kLm2nOp5qRs8tUv1w"); // 28 letters and digits

} // namespace

// QtTest runs the private slots as tests and pairs them by name: X_data fills the table and X runs
// once for each of its rows. Renaming one of a pair without the other leaves the test without its
// data.
class TestJwt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signsTheWellKnownVector();
    void verifiesTheStandardsVector();
    void issuedTokenRoundTrips();
    void verifyRefuses_data();
    void verifyRefuses();
    void base64Url_data();
    void base64Url();
    void constantTimeEquals();

    void passwordHash_data();
    void passwordHash();

    void tokenValidity_data();
    void tokenValidity();
    void clearTokenAlsoTidiesAnOldPreference();
    void userIdFromToken_data();
    void userIdFromToken();

private:
    // Holds the application root of the running test; destroying the object removes the directory
    // from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept here as well as handed to the store, so that a test can ask the backend directly what
    // was really written.
    std::shared_ptr<InMemoryCredentialBackend> m_backend;
};

// QtTest calls this before every test and every table row, so no row sees a token or a file left
// by an earlier one. The root is moved to the temporary directory before the credential store is
// set up.
void TestJwt::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    AppPaths::setRoot(m_dir->path());
    m_backend = std::make_shared<InMemoryCredentialBackend>();
    TestSupport::useMemoryCredentials(m_backend);
}

void TestJwt::cleanup()
{
    // The order mirrors init(): the shared store goes first, then the root is reset, and the
    // directory is deleted last, when the application root no longer points into it.
    CredentialStore::setShared(nullptr);
    AppPaths::resetRoot();
    m_dir.reset();
}

void TestJwt::signsTheWellKnownVector()
{
    // The widely published HS256 example: header, payload and secret give
    // exactly this token.
    const QString token =
        Jwt::signPayload(R"({"sub":"1234567890","name":"John Doe","iat":1516239022})", "your-256-bit-secret");
    QCOMPARE(token, QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
                                   "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ."
                                   "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c"));
}

void TestJwt::verifiesTheStandardsVector()
{
    // The HMAC example of the JSON Web Signature standard: a header with
    // other member order and line breaks, a binary key.
    const QString token = QStringLiteral(
        "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
        "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ."
        "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    const auto key = Jwt::base64UrlDecode(
        "AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow");
    // QVERIFY leaves the function on failure, so the dereferences of key below are reached only
    // when decoding gave a value.
    QVERIFY(key);

    Jwt::VerifyOptions before;
    // The payload's exp is 1300819380. One second earlier the token still passes, and at that very
    // second it is Expired, so a token is good only while now < exp.
    before.now = 1300819379;
    before.issuer = QStringLiteral("joe");
    const auto ok = Jwt::verify(token, *key, before);
    QCOMPARE(ok.error, Jwt::Error::None);
    QCOMPARE(ok.claims.value(QStringLiteral("http://example.com/is_root")), QVariant(true));

    Jwt::VerifyOptions atExpiry;
    atExpiry.now = 1300819380;
    QCOMPARE(Jwt::verify(token, *key, atExpiry).error, Jwt::Error::Expired);
}

void TestJwt::issuedTokenRoundTrips()
{
    const qint64 now = 1717000000;
    const QByteArray payload = QStringLiteral(R"({"id":"42","username":"ana@tienda.pe","establishment_id":"1",)"
                                              R"("iat":%1,"exp":%2,"iss":"zorvane.pos.local.server"})")
                                   .arg(now)
                                   .arg(now + 86400)
                                   .toUtf8();
    // The payload goes in as ready-made text, and the comparison further down needs it back byte
    // for byte; parsing and rewriting the JSON before signing could reorder its members.
    const QString token = Jwt::signPayload(payload, Key);
    QVERIFY(!token.contains(QLatin1Char('=')));

    const QStringList parts = token.split(QLatin1Char('.'));
    // Must come before parts is indexed: a failed count ends the test here instead of reading past
    // the list.
    QCOMPARE(parts.size(), 3);
    // Header and payload are the exact texts, member order included.
    QCOMPARE(*Jwt::base64UrlDecode(parts[0].toLatin1()), QByteArray(R"({"alg":"HS256","typ":"JWT"})"));
    QCOMPARE(*Jwt::base64UrlDecode(parts[1].toLatin1()), payload);

    Jwt::VerifyOptions options;
    options.now = now + 10;
    options.issuer = QStringLiteral("zorvane.pos.local.server");
    const auto result = Jwt::verify(token, Key, options);
    QCOMPARE(result.error, Jwt::Error::None);
    QCOMPARE(result.claims.value(QStringLiteral("id")).toString(), QStringLiteral("42"));
    // integerClaim gives an optional, so the expected number is wrapped too; a missing or unusable
    // claim would compare unequal.
    QCOMPARE(Jwt::integerClaim(result.claims, QStringLiteral("exp")), std::optional<qint64>(now + 86400));

    // The map form signs the same way (compact JSON of the claims).
    const QVariantMap claims{{QStringLiteral("exp"), now + 60}, {QStringLiteral("id"), QStringLiteral("1")}};
    const QString fromMap = Jwt::sign(claims, Key);
    // The map has no iss claim, so the expected issuer is dropped before verifying. The time stays
    // at now + 10, which leaves 50 seconds until this token's exp of now + 60.
    options.issuer.reset();
    // No separate look at the error is needed: a refused token comes back with empty claims, as
    // verifyRefuses() checks, and would not equal the map.
    QCOMPARE(Jwt::verify(fromMap, Key, options).claims, claims);
}

void TestJwt::verifyRefuses_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<int>("error");

    const qint64 now = 1717000000;
    // Signs any header and payload correctly for the given key, including ones signPayload would
    // not produce. With Key the signature holds, so the refusal must come from the header or
    // payload; with another key the signature itself is wrong.
    const auto signWith = [](const QByteArray &header, const QByteArray &payload, const QByteArray &key) {
        const QByteArray input = b64url(header) + '.' + b64url(payload);
        return QString::fromLatin1(input + '.' + b64url(Jwt::signature(input, key)));
    };
    const QByteArray good = QStringLiteral(R"({"exp":%1,"iss":"zorvane.pos.local.server"})").arg(now + 600).toUtf8();
    const QString valid = Jwt::signPayload(good, Key);
    const QStringList parts = valid.split(QLatin1Char('.'));

    // The closing dot still makes three parts, the last one empty. An empty signature is refused
    // as Malformed, whereas the next row, which has a signature, gets as far as WrongAlgorithm.
    QTest::newRow("alg none, no signature")
        << QString::fromLatin1(b64url(R"({"alg":"none","typ":"JWT"})") + '.' + b64url(good) + '.')
        << Key << QString() << int(Jwt::Error::Malformed);
    QTest::newRow("alg none with a signature")
        << signWith(R"({"alg":"none"})", good, Key) << Key << QString() << int(Jwt::Error::WrongAlgorithm);
    QTest::newRow("HS512 header") << signWith(R"({"alg":"HS512","typ":"JWT"})", good, Key) << Key << QString()
                                  << int(Jwt::Error::WrongAlgorithm);
    QTest::newRow("alg not a text") << signWith(R"({"alg":256})", good, Key) << Key << QString()
                                    << int(Jwt::Error::WrongAlgorithm);
    // This key has 28 characters like Key, so the rows using it differ in the key's content and
    // not in its length.
    QTest::newRow("other key") << valid << QByteArray("another-key-of-28-characters") << QString()
                               << int(Jwt::Error::BadSignature);
    // Header and signature are taken from a valid token and only the payload is new, with a later
    // exp. The signature covers header and payload together, so it no longer fits.
    QTest::newRow("payload swapped")
        << parts[0] + QLatin1Char('.')
               + QString::fromLatin1(b64url(QStringLiteral(R"({"exp":%1})").arg(now + 99999).toUtf8()))
               + QLatin1Char('.') + parts[2]
        << Key << QString() << int(Jwt::Error::BadSignature);
    // The signature is judged first: a part that is not even JSON, or is
    // nested deeper than any reader takes, is never decoded without it.
    QTest::newRow("unsigned header not JSON")
        << signWith("not json", good, "another-key-of-28-characters") << Key << QString()
        << int(Jwt::Error::BadSignature);
    QTest::newRow("unsigned payload nested deep")
        << signWith(R"({"alg":"HS256"})", QByteArray(50000, '[') + QByteArray(50000, ']'),
                    "another-key-of-28-characters")
        << Key << QString() << int(Jwt::Error::BadSignature);
    // The same 50000 levels as in the row above, now signed with the right key. The payload does
    // get parsed here, and must end in a refusal rather than exhaust the stack.
    QTest::newRow("signed payload nested deep")
        << signWith(R"({"alg":"HS256"})", QByteArray(50000, '[') + QByteArray(50000, ']'), Key) << Key << QString()
        << int(Jwt::Error::Malformed);
    // A 32-byte signature takes 43 characters. The remaining 42 still decode, to 31 bytes, so the
    // token is well formed and fails on the signature instead.
    QTest::newRow("signature cut short") << valid.left(valid.size() - 1) << Key << QString()
                                         << int(Jwt::Error::BadSignature);
    QTest::newRow("expired") << Jwt::signPayload(QStringLiteral(R"({"exp":%1})").arg(now).toUtf8(), Key) << Key
                             << QString() << int(Jwt::Error::Expired);
    QTest::newRow("no exp") << Jwt::signPayload(R"({"id":"1"})", Key) << Key << QString()
                            << int(Jwt::Error::MissingExpiry);
    // Digits inside a text are not converted: such an exp counts as missing, even though its value
    // lies far in the future.
    QTest::newRow("exp as text") << Jwt::signPayload(R"({"exp":"99999999999"})", Key) << Key << QString()
                                 << int(Jwt::Error::MissingExpiry);
    // The exp is 600 seconds ahead, so the token has not expired; only the nbf, 60 seconds ahead,
    // stands in the way.
    QTest::newRow("not yet valid")
        << Jwt::signPayload(QStringLiteral(R"({"exp":%1,"nbf":%2})").arg(now + 600).arg(now + 60).toUtf8(), Key)
        << Key << QString() << int(Jwt::Error::NotYetValid);
    // The only row that expects an issuer. The others leave the column empty, which
    // verifyRefuses() turns into no expectation at all.
    QTest::newRow("other issuer") << valid << Key << QStringLiteral("someone.else") << int(Jwt::Error::WrongIssuer);
    QTest::newRow("two parts") << parts[0] + QLatin1Char('.') + parts[1] << Key << QString()
                               << int(Jwt::Error::Malformed);
    QTest::newRow("four parts") << valid + QStringLiteral(".x") << Key << QString() << int(Jwt::Error::Malformed);
    // With "=" the 43 signature characters become 44, which is correct padding and which
    // base64UrlDecode accepts on its own. Inside a token it is refused all the same.
    QTest::newRow("padding in a part") << valid + QStringLiteral("=") << Key << QString()
                                       << int(Jwt::Error::Malformed);
    QTest::newRow("payload not JSON")
        << signWith(R"({"alg":"HS256"})", "not json", Key) << Key << QString() << int(Jwt::Error::Malformed);
    // Valid JSON under a good signature is not enough: the claims must be an object.
    QTest::newRow("payload a list") << signWith(R"({"alg":"HS256"})", "[1,2]", Key) << Key << QString()
                                    << int(Jwt::Error::Malformed);
    QTest::newRow("non-Latin-1 text") << valid + QStringLiteral("ñ") << Key << QString()
                                      << int(Jwt::Error::Malformed);
}

void TestJwt::verifyRefuses()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, key);
    QFETCH(QString, issuer);
    QFETCH(int, error);

    Jwt::VerifyOptions options;
    // Must stay equal to the now in verifyRefuses_data(), since the exp and nbf values of the rows
    // are counted from it.
    options.now = 1717000000;
    if (!issuer.isEmpty())
        options.issuer = issuer;
    const auto result = Jwt::verify(token, key, options);
    QCOMPARE(int(result.error), error);
    QVERIFY(!result.ok());
    // Claims stay empty even when the payload was readable, as in the expired row, so a caller
    // that overlooks the error finds no user data to act on.
    QVERIFY(result.claims.isEmpty());
}

void TestJwt::base64Url_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");

    // The characters stand for 63, 62 and 60, or 111111 111110 111100 in bits. The first sixteen
    // make ff ef and the last two are dropped. Both characters peculiar to the URL alphabet are
    // covered.
    QTest::newRow("no padding") << QByteArray("_-8") << true << QByteArray("\xff\xef", 2);
    QTest::newRow("one byte unpadded") << QByteArray("YQ") << true << QByteArray("a");
    QTest::newRow("one byte padded") << QByteArray("YQ==") << true << QByteArray("a");
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    QTest::newRow("standard alphabet plus") << QByteArray("a+b/") << false << QByteArray();
    // Without the blanks this is YWJj, the encoding of "abc". Qt's default decoding skips foreign
    // characters, so this row fails if decoding ever becomes that lenient.
    QTest::newRow("blank inside") << QByteArray("YW J j") << false << QByteArray();
    QTest::newRow("padding in the middle") << QByteArray("YQ==YQ==") << false << QByteArray();
    QTest::newRow("too much padding") << QByteArray("Y===") << false << QByteArray();
    // YWJj decodes to "abc", but the fifth character brings only 6 bits, too few for another byte.
    QTest::newRow("stray character count") << QByteArray("YWJjZ") << false << QByteArray();
}

void TestJwt::base64Url()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);

    const auto decoded = Jwt::base64UrlDecode(text);
    QCOMPARE(decoded.has_value(), valid);
    // Rows marked invalid have no decoded value to dereference. An empty text is valid and gives a
    // present but empty array, which differs from a failure.
    if (valid) {
        QCOMPARE(*decoded, bytes);
        // Encoding gives the form without "=".
        QCOMPARE(Jwt::base64UrlEncode(bytes), QByteArray(text).replace("=", ""));
    }
}

// Checks the answers only, not the time taken. The unequal pairs differ in the last byte, the
// first byte, the length, and a byte behind a NUL.
void TestJwt::constantTimeEquals()
{
    QVERIFY(Jwt::constantTimeEquals("abc", "abc"));
    QVERIFY(Jwt::constantTimeEquals(QByteArray(), QByteArray()));
    QVERIFY(!Jwt::constantTimeEquals("abc", "abd"));
    QVERIFY(!Jwt::constantTimeEquals("xbc", "abc"));
    QVERIFY(!Jwt::constantTimeEquals("abc", "abcd"));
    // The explicit length of 3 keeps the NUL inside the array. A comparison that stopped at the
    // NUL would see "a" twice and call them equal.
    QVERIFY(!Jwt::constantTimeEquals(QByteArray("a\0c", 3), QByteArray("a\0d", 3)));
}

void TestJwt::passwordHash_data()
{
    // Salt = bytes 0..15; hash = HMAC-SHA512(salt, UTF-8 "contraseña-Ñ1"),
    // computed independently of this code.
    const QString salt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
    const QString hash = QStringLiteral(
        "GR/Vfl1Vu924o7WW5GMRAWPtDYTjFYvc1aQMholDcQkUANKl130Xf/WU9vBOb+0i0WSyR2zOa8O/6qFFXFmJAQ==");

    QTest::addColumn<QString>("password");
    // Hash and salt are QVariant so that rows can also pass an absent value or a number, and the
    // answer must then be a plain false.
    QTest::addColumn<QVariant>("storedHash");
    QTest::addColumn<QVariant>("storedSalt");
    QTest::addColumn<bool>("matches");

    QTest::newRow("right password") << QStringLiteral("contraseña-Ñ1") << QVariant(hash) << QVariant(salt) << true;
    QTest::newRow("wrong password") << QStringLiteral("contrasena-N1") << QVariant(hash) << QVariant(salt) << false;
    QTest::newRow("last character differs") << QStringLiteral("contraseña-Ñ2") << QVariant(hash) << QVariant(salt)
                                            << false;
    // Only the last salt byte differs, 16 instead of 15.
    QTest::newRow("other salt") << QStringLiteral("contraseña-Ñ1") << QVariant(hash)
                                << QVariant(QStringLiteral("AAECAwQFBgcICQoLDA0OEA==")) << false;
    QTest::newRow("salt not Base64") << QStringLiteral("contraseña-Ñ1") << QVariant(hash)
                                     << QVariant(QStringLiteral("no es base64!")) << false;
    QTest::newRow("hash not Base64") << QStringLiteral("contraseña-Ñ1") << QVariant(QStringLiteral("%%%"))
                                     << QVariant(salt) << false;
    // The whole hash is 64 bytes in 88 characters. Its first 44 are valid Base64 for 33 bytes, so
    // this row fails on the length and not on the decoding.
    QTest::newRow("hash of another length")
        << QStringLiteral("contraseña-Ñ1") << QVariant(hash.left(44)) << QVariant(salt) << false;
    QTest::newRow("empty hash") << QStringLiteral("contraseña-Ñ1") << QVariant(QString()) << QVariant(salt) << false;
    QTest::newRow("hash missing") << QStringLiteral("contraseña-Ñ1") << QVariant() << QVariant(salt) << false;
    QTest::newRow("hash not a text") << QStringLiteral("contraseña-Ñ1") << QVariant(qlonglong(12)) << QVariant(salt)
                                     << false;
    QTest::newRow("salt missing") << QStringLiteral("contraseña-Ñ1") << QVariant(hash) << QVariant() << false;
}

void TestJwt::passwordHash()
{
    QFETCH(QString, password);
    QFETCH(QVariant, storedHash);
    QFETCH(QVariant, storedSalt);
    QFETCH(bool, matches);
    QCOMPARE(verifyPasswordHash(password, storedHash, storedSalt), matches);
}

// Here valid says whether the token can still be used, and kept whether it remains in the store
// after the check; a token that is expired or unreadable is reported but not removed. In the
// padded row the blank before the closing brace matters: it makes the payload 19 bytes, which need
// "==", while 18 would need no padding.
void TestJwt::tokenValidity_data()
{
    const qint64 now = 1717000000;
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("kept");

    QTest::newRow("none stored") << QString() << false << false;
    QTest::newRow("ten minutes left") << tokenExpiringAt(now + 600) << true << true;
    // Together with the next row this brackets the renewal margin: 121 seconds left is enough and
    // 60 is not, so a token is given up before it really expires.
    QTest::newRow("121 seconds left") << tokenExpiringAt(now + 121) << true << true;
    QTest::newRow("60 seconds left: renew, keep") << tokenExpiringAt(now + 60) << false << true;
    QTest::newRow("expires this second: renew, keep") << tokenExpiringAt(now) << false << true;
    QTest::newRow("expired a second ago: kept") << tokenExpiringAt(now - 1) << false << true;
    QTest::newRow("not three parts: kept") << QStringLiteral("abc.def") << false << true;
    QTest::newRow("payload not JSON: kept") << unsignedToken("{oops") << false << true;
    QTest::newRow("exp not a number: kept") << unsignedToken(R"({"exp":"mañana"})") << false << true;
    QTest::newRow("exp missing: kept") << unsignedToken(R"({"nameid":"7"})") << false << true;
    // Builds {"exp":1717000600.0}: a number written with a zero fraction is accepted as a whole
    // second.
    QTest::newRow("exp as a whole double") << unsignedToken(QByteArray::number(double(now + 600), 'f', 1)
                                                                .prepend(R"({"exp":)")
                                                                .append('}'))
                                           << true << true;
    // A padded payload is read too: padding is restored before decoding.
    QTest::newRow("padded payload")
        << QString::fromLatin1(b64url("{}") + '.'
                               + QStringLiteral(R"({"exp":%1 })").arg(now + 600).toUtf8().toBase64(
                                   QByteArray::Base64UrlEncoding)
                               + ".c2ln")
        << true << true;
}

void TestJwt::tokenValidity()
{
    QFETCH(QString, token);
    QFETCH(bool, valid);
    QFETCH(bool, kept);

    const auto store = CredentialStore::shared();
    store->setToken(token);
    QCOMPARE(JwtService::isTokenValid(1717000000), valid);
    // Read after the validity check, so a token removed by that check would show up here.
    QCOMPARE(store->token(), kept ? token : QString());
    // The backend is inspected only after the flush has finished; before that a write could still
    // be pending. waitFor runs an event loop until the coroutine is done.
    QVERIFY(QCoro::waitFor(store->flush()));
    QCOMPARE(m_backend->contains(CredentialStore::TokenKey), kept);
}

void TestJwt::clearTokenAlsoTidiesAnOldPreference()
{
    Preferences::instance()->setString(QStringLiteral("token"), QStringLiteral("left-by-an-old-version"));
    // An expired token stays in the store by itself, as the tokenValidity rows show, so the empty
    // token checked below is the work of clearToken().
    CredentialStore::shared()->setToken(tokenExpiringAt(QDateTime::currentSecsSinceEpoch() - 5));
    JwtService::clearToken();
    QVERIFY(!JwtService::isTokenValid());
    QVERIFY(CredentialStore::shared()->token().isEmpty());
    QVERIFY(!Preferences::instance()->contains(QStringLiteral("token")));
}

// The nameid claim wins over id when both are present, and a number is returned as text. An exp of
// 1 is long past and the signature is a dummy, so reading the id depends on neither. Without a
// usable claim or a readable token the result is empty.
void TestJwt::userIdFromToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("userId");

    QTest::newRow("back office: nameid") << unsignedToken(R"({"nameid":"15","id":"99","exp":1})")
                                         << QStringLiteral("15");
    QTest::newRow("shop server: id") << unsignedToken(R"({"id":"42","exp":1})") << QStringLiteral("42");
    QTest::newRow("numeric nameid") << unsignedToken(R"({"nameid":15})") << QStringLiteral("15");
    QTest::newRow("neither") << unsignedToken(R"({"sub":"x"})") << QString();
    QTest::newRow("unreadable") << QStringLiteral("garbage") << QString();
}

void TestJwt::userIdFromToken()
{
    QFETCH(QString, token);
    QFETCH(QString, userId);
    QCOMPARE(JwtService::userIdFromToken(token), userId);
}

// Runs the tests under a QCoreApplication, without a GUI but with the event loop that waitFor
// needs. The moc output is included below because the Q_OBJECT class is defined in this source
// file, and it must follow the class definition.
QTEST_GUILESS_MAIN(TestJwt)
#include "test_jwt.moc"
