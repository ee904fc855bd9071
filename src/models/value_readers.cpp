/*
 * Classifies QVariant values by their stored type and turns them into numbers, texts, booleans,
 * dates and lists. The kind tests count null as no kind, and the readers build on them. The parse
 * functions answer an unexpected kind with none or a default, while the read...Strict and
 * read...Required functions throw a FormatException. Decimal readers of both families also throw
 * on a number that is not finite. A few helpers at the end go the other way, to 0/1 and ISO text.
 */
#include "value_readers.h"

#include "core/json_codec.h"
#include "core/number_text.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

bool isNullValue(const QVariant &v)
{
    // QVariantMap::value gives an invalid variant for a missing key, so a missing key and a null
    // value look the same to the readers.
    return !v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr;
}

bool isBoolValue(const QVariant &v)
{
    return !isNullValue(v) && v.typeId() == QMetaType::Bool;
}

// Goes by the stored type, not by what could be converted: true, 12.0 and the text "12" are not
// integers here.
bool isIntValue(const QVariant &v)
{
    if (isNullValue(v))
        return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isDoubleValue(const QVariant &v)
{
    return !isNullValue(v) && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float);
}

bool isTextValue(const QVariant &v)
{
    return !isNullValue(v) && v.typeId() == QMetaType::QString;
}

bool isListValue(const QVariant &v)
{
    // A QStringList counts too; toList then gives its elements as text variants.
    return !isNullValue(v) && (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList);
}

bool isMapValue(const QVariant &v)
{
    return !isNullValue(v) && (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash);
}

bool isDateTimeValue(const QVariant &v)
{
    return !isNullValue(v)
        && (v.metaType() == QMetaType::fromType<DateTime>() || v.typeId() == QMetaType::QDateTime);
}

QVariantMap toVariantMap(const QVariant &v)
{
    // A hash is copied entry by entry and comes out ordered by key. Callers test isMapValue first,
    // since toMap gives an empty map for a value that is not one.
    if (v.typeId() == QMetaType::QVariantHash) {
        QVariantMap m;
        const QVariantHash h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    }
    return v.toMap();
}

namespace {

DateTime dateTimeOf(const QVariant &v)
{
    // Expects a value that passed isDateTimeValue, so what is not a DateTime is a QDateTime.
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return v.value<DateTime>();
    return DateTime::fromQDateTime(v.toDateTime());
}

} // namespace

QString textForm(const QVariant &v)
{
    if (isNullValue(v))
        return {};
    if (isBoolValue(v))
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isIntValue(v))
        return NumberText::fromInt(v.toLongLong());
    if (isDoubleValue(v))
        return NumberText::fromDouble(v.toDouble());
    if (isTextValue(v))
        return v.toString();
    // QVariant::toString has no text for a map, so maps and lists are encoded before the general
    // case at the end.
    if (isListValue(v) || isMapValue(v))
        return Json::encodeToString(v);
    if (isDateTimeValue(v))
        return dateTimeOf(v).toIsoString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

std::optional<qint64> parseInt(const QVariant &v)
{
    if (isIntValue(v))
        return v.toLongLong();
    if (isDoubleValue(v)) {
        const double d = v.toDouble();
        // Rules out infinity, NaN and anything near the qint64 limit of about 9.22e18, because
        // casting a double outside that range is undefined.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        // Cuts toward zero: 12.9 gives 12 and -12.9 gives -12.
        return qint64(std::trunc(d));
    }
    if (isTextValue(v)) {
        const QString s = v.toString();
        if (s.isEmpty())
            return std::nullopt;
        return NumberText::parseInteger(s);
    }
    return std::nullopt;
}

// Unlike parseInt it takes no doubles, so 12.0 gives none. It does not throw on a wrong kind.
std::optional<qint64> parseIntStrict(const QVariant &v)
{
    if (isIntValue(v))
        return v.toLongLong();
    if (isTextValue(v))
        return NumberText::parseInteger(v.toString());
    return std::nullopt;
}

qint64 parseIntStrictOr(const QVariant &v, qint64 fallback)
{
    return parseIntStrict(v).value_or(fallback);
}

double parseDouble(const QVariant &v)
{
    return parseDoubleOrNull(v).value_or(0.0);
}

NonFiniteNumberException::NonFiniteNumberException(const QString &key)
    : FormatException(key.isEmpty() ? QStringLiteral("Número fuera de rango")
                                    : QStringLiteral("Número fuera de rango en \"") + key + QLatin1Char('"'))
{
}

double requireFinite(double value, const QString &key)
{
    if (!std::isfinite(value))
        throw NonFiniteNumberException(key);
    return value;
}

std::optional<double> parseDoubleOrNull(const QVariant &v)
{
    if (isIntValue(v))
        return double(v.toLongLong());
    // This reader receives no key, so the exception names no field; readDoubleStrict passes its
    // own.
    if (isDoubleValue(v))
        return requireFinite(v.toDouble());
    if (isTextValue(v)) {
        const auto parsed = NumberText::parseDecimal(v.toString());
        // Text that is no number stays none; only a number that was parsed but is not finite
        // throws.
        if (parsed)
            requireFinite(*parsed);
        return parsed;
    }
    return std::nullopt;
}

QString parseString(const QVariant &v)
{
    return isNullValue(v) ? QString(QLatin1String("")) : textForm(v);
}

std::optional<QString> parseStringOrNull(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    return textForm(v);
}

QString parseStringOr(const QVariant &v, const QString &fallback)
{
    if (isNullValue(v))
        return fallback;
    const QString s = textForm(v);
    // Zero and false have a text form ("0", "false"), so they do not give way to the fallback.
    return s.isEmpty() ? fallback : s;
}

namespace {
bool textIsTrue(const QString &s)
{
    // Case is ignored for "true" but nothing is trimmed: "TRUE" and "1" are true, "yes" and " 1"
    // are false.
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
}
} // namespace

bool parseBool(const QVariant &v)
{
    return parseBoolOrNull(v).value_or(false);
}

std::optional<bool> parseBoolOrNull(const QVariant &v)
{
    if (isBoolValue(v))
        return v.toBool();
    // Any integer other than 1 is false, not none, so 2 gives false. A double is of no accepted
    // kind: 1.0 gives none here and false from parseBool.
    if (isIntValue(v))
        return v.toLongLong() == 1;
    if (isTextValue(v)) {
        const QString s = v.toString();
        if (s.isEmpty())
            return std::nullopt;
        return textIsTrue(s);
    }
    return std::nullopt;
}

// Text is not looked at, so "true" gives false; a wrong kind gives false as well instead of
// throwing.
bool parseBoolStrict(const QVariant &v)
{
    if (isBoolValue(v))
        return v.toBool();
    if (isIntValue(v))
        return v.toLongLong() == 1;
    return false;
}

void throwShapeError(const QString &key, const char *expected)
{
    // The expected kinds hold accented letters ("un número"), hence the UTF-8 decoding. With a key
    // the message reads: Se esperaba una lista en "permissions".
    QString text = QStringLiteral("Se esperaba ") + QString::fromUtf8(expected);
    if (!key.isEmpty())
        text += QStringLiteral(" en \"") + key + QLatin1Char('"');
    throw FormatException(text);
}

QString readStringStrict(const QVariant &v, const QString &key)
{
    return readStringOrNullStrict(v, key).value_or(QString(QLatin1String("")));
}

std::optional<QString> readStringOrNullStrict(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    return readTextRequired(v, key);
}

std::optional<qint64> readIntStrict(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    return readIntRequired(v, key);
}

std::optional<bool> readBoolOrNullStrict(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    if (isBoolValue(v))
        return v.toBool();
    // throwShapeError is [[noreturn]], which is why no return follows it here or in the readers
    // below that end with it.
    throwShapeError(key, "un booleano");
}

QString readTextRequired(const QVariant &v, const QString &key)
{
    if (!isTextValue(v))
        throwShapeError(key, "un texto");
    return v.toString();
}

qint64 readIntRequired(const QVariant &v, const QString &key)
{
    if (!isIntValue(v))
        throwShapeError(key, "un entero");
    return v.toLongLong();
}

double readDoubleStrict(const QVariant &v, const QString &key)
{
    // Null counts as zero here, while readIntStrict keeps it as none.
    if (isNullValue(v))
        return 0.0;
    if (isIntValue(v))
        return double(v.toLongLong());
    if (isDoubleValue(v))
        return requireFinite(v.toDouble(), key);
    throwShapeError(key, "un número");
}

// ---- dates -------------------------------------------------------------------

namespace {

std::optional<DateTime> fromEpochMs(qint64 ms)
{
    // Limits the instant on both sides before a DateTime is built; callers get none for anything
    // beyond.
    if (ms > DateTime::maxMilliseconds || ms < -DateTime::maxMilliseconds)
        return std::nullopt;
    return DateTime::fromMillisecondsSinceEpoch(ms, false);
}

// Steps 3 and 4 of the variant A reader; withSlashes off gives variant B.
std::optional<DateTime> parseFlexible(const QVariant &v, bool withSlashes)
{
    if (isTextValue(v)) {
        const QString s = v.toString();
        if (s.isEmpty())
            return std::nullopt;
        // The order of these tests decides the form: a "T" means full ISO text, then a dash means
        // a date alone, then slashes, then plain digits.
        if (s.contains(QLatin1Char('T')))
            return DateTime::parseIso(s);
        // A date alone is midnight UTC: "2024-05-01" is parsed as "2024-05-01T00:00:00Z". A minus
        // sign leads here too, so the epoch branch below sees only text without one.
        if (s.contains(QLatin1Char('-')))
            return DateTime::parseIso(s + QStringLiteral("T00:00:00Z"));
        if (withSlashes && s.contains(QLatin1Char('/'))) {
            const QStringList parts = s.split(QLatin1Char('/'));
            // Day comes first, and the result is local time: "31/12/2024" becomes local(2024, 12,
            // 31). With another number of parts the text goes on to the tests below.
            if (parts.size() == 3) {
                const auto day = NumberText::parseInteger(parts[0]);
                const auto month = NumberText::parseInteger(parts[1]);
                const auto year = NumberText::parseInteger(parts[2]);
                // The bound of 10^9 keeps the casts to int below within range; whether the day and
                // month exist is not tested here.
                if (!day || !month || !year || std::llabs(*day) > 1'000'000'000 || std::llabs(*month) > 1'000'000'000)
                    return std::nullopt;
                return DateTime::local(*year, int(*month), int(*day));
            }
        }
        // Digits in a text are milliseconds whatever their size, so "1700000000" falls in January
        // 1970, unlike the same number as an integer.
        if (const auto ms = NumberText::parseInteger(s))
            return fromEpochMs(*ms);
        return DateTime::parseIso(s);
    }
    if (isIntValue(v)) {
        const qint64 n = v.toLongLong();
        // Integers up to 10^12 are seconds and larger ones milliseconds: 1700000000 is multiplied
        // to 1700000000000, the same instant in November 2023 that 1700000000000 gives directly.
        if (n <= 1'000'000'000'000LL) {
            // Large negative values also pass the test above, so they are stopped before the
            // multiplication can overflow. The upper side needs no such check: 10^12 * 1000 fits
            // in a qint64.
            if (n < -DateTime::maxMilliseconds / 1000)
                return std::nullopt;
            return fromEpochMs(n * 1000);
        }
        return fromEpochMs(n);
    }
    return std::nullopt;
}

} // namespace

DateTime parseDateTime(const QVariant &v)
{
    if (isDateTimeValue(v))
        return dateTimeOf(v);
    // Null, an unexpected kind and unreadable text all end as the current time, so a caller cannot
    // tell them from a real date; readDateTimeB keeps them apart as none.
    return parseFlexible(v, true).value_or(DateTime::now());
}

DateTime parseDateTimeB(const QVariant &v)
{
    return readDateTimeB(v).value_or(DateTime::now());
}

std::optional<DateTime> readDateTimeB(const QVariant &v)
{
    if (isDateTimeValue(v))
        return dateTimeOf(v);
    return parseFlexible(v, false);
}

DateTime parseDateTimeC(const QVariant &v)
{
    if (isDateTimeValue(v))
        return dateTimeOf(v);
    if (isTextValue(v))
        return DateTime::parseIso(v.toString()).value_or(DateTime::now());
    // No guess at seconds here: 1700000000 is taken as milliseconds and falls in January 1970.
    if (isIntValue(v))
        return fromEpochMs(v.toLongLong()).value_or(DateTime::now());
    return DateTime::now();
}

std::optional<DateTime> parseDateTimeD(const QVariant &v)
{
    // Integers are not read as epochs in this variant or in E; here they give none, there the
    // current time.
    if (isDateTimeValue(v))
        return dateTimeOf(v);
    if (isTextValue(v))
        return DateTime::parseIso(v.toString());
    return std::nullopt;
}

DateTime parseDateTimeE(const QVariant &v)
{
    if (isDateTimeValue(v))
        return dateTimeOf(v);
    if (isTextValue(v))
        return DateTime::parseIso(v.toString()).value_or(DateTime::now());
    return DateTime::now();
}

std::optional<DateTime> parseDateTimeNullable(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    return parseDateTime(v);
}

std::optional<DateTime> parseDateTimeNullableB(const QVariant &v)
{
    if (isNullValue(v) || (isTextValue(v) && v.toString().isEmpty()))
        return std::nullopt;
    return parseDateTimeB(v);
}

QVariant dbBool(const std::optional<bool> &b)
{
    // None stays null instead of turning into 0, so an unknown flag remains distinct from false.
    return b ? QVariant(*b ? 1 : 0) : QVariant();
}

QVariant isoText(const std::optional<DateTime> &d)
{
    return d ? QVariant(d->toIsoString()) : QVariant();
}

std::optional<DateTime> readIsoDateStrict(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    return readIsoDateRequired(v, key);
}

DateTime readIsoDateRequired(const QVariant &v, const QString &key)
{
    if (isDateTimeValue(v))
        return dateTimeOf(v);
    if (isTextValue(v)) {
        // Text that does not parse falls through to the same error as a value of the wrong kind.
        if (const auto parsed = DateTime::parseIso(v.toString()))
            return *parsed;
    }
    throwShapeError(key, "una fecha ISO-8601");
}

QVariantList readListStrict(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return {};
    if (!isListValue(v))
        throwShapeError(key, "una lista");
    return v.toList();
}
