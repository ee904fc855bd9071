#pragma once

#include "app_exception.h"
#include "core/date_time.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Tolerant value readers shared by every record's fromMap. Each takes the
// value found under one key (an invalid QVariant when the key is missing or
// JSON null) and gives the reader's default for a value of an unexpected kind.

// ---- kinds of a value ------------------------------------------------------
bool isNullValue(const QVariant &v);
bool isBoolValue(const QVariant &v);
bool isIntValue(const QVariant &v);
bool isDoubleValue(const QVariant &v);
bool isTextValue(const QVariant &v);
bool isListValue(const QVariant &v);
bool isMapValue(const QVariant &v);
bool isDateTimeValue(const QVariant &v);
QVariantMap toVariantMap(const QVariant &v); // a map or hash as a QVariantMap

// ---- numbers out of range ------------------------------------------------------
// Every reader of a decimal number refuses one that is not finite (a text
// such as "1e400", or a JSON number too large for a double): no reader ever
// gives infinity or NaN, so none can reach a stored amount or stock.
class NonFiniteNumberException : public FormatException
{
public:
    explicit NonFiniteNumberException(const QString &key = {});
};
// `value` when it is finite; else throws NonFiniteNumberException.
double requireFinite(double value, const QString &key = {});

// ---- tolerant readers --------------------------------------------------------
std::optional<qint64> parseInt(const QVariant &v);
std::optional<qint64> parseIntStrict(const QVariant &v);
qint64 parseIntStrictOr(const QVariant &v, qint64 fallback = 0);
// Tolerant, except that a number that is not finite throws
// NonFiniteNumberException.
double parseDouble(const QVariant &v);
std::optional<double> parseDoubleOrNull(const QVariant &v);
QString parseString(const QVariant &v);
std::optional<QString> parseStringOrNull(const QVariant &v);
// null or a value whose text form is empty gives the fallback.
QString parseStringOr(const QVariant &v, const QString &fallback);
bool parseBool(const QVariant &v);
std::optional<bool> parseBoolOrNull(const QVariant &v);
bool parseBoolStrict(const QVariant &v);

// The text form of a value: integers in decimal, doubles shortest with a
// point (12.0), booleans "true"/"false", lists and maps as compact JSON.
QString textForm(const QVariant &v);

// ---- strict readers: a value of another kind throws FormatException ----------
QString readStringStrict(const QVariant &v, const QString &key = {});
std::optional<QString> readStringOrNullStrict(const QVariant &v, const QString &key = {});
std::optional<qint64> readIntStrict(const QVariant &v, const QString &key = {});
// null stays none; a boolean is kept; any other kind (1 included) fails.
std::optional<bool> readBoolOrNullStrict(const QVariant &v, const QString &key = {});
// Text only: null and any other kind fail ("un texto").
QString readTextRequired(const QVariant &v, const QString &key = {});
// An integer only: null, integer text and any other kind fail ("un entero").
qint64 readIntRequired(const QVariant &v, const QString &key = {});
double readDoubleStrict(const QVariant &v, const QString &key = {});
[[noreturn]] void throwShapeError(const QString &key, const char *expected);

// A nested record: null gives none; a record of type T is taken as is;
// a map goes through T::fromMap; anything else fails the read.
template<typename T>
std::optional<T> readRecord(const QVariant &v, const QString &key = {})
{
    if (isNullValue(v))
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<T>())
        return v.value<T>();
    if (isMapValue(v))
        return T::fromMap(toVariantMap(v));
    throwShapeError(key, "un objeto");
}

// A nested JSON object: null gives none; a map is read by T::fromJson;
// anything else fails the read.
template<typename T>
std::optional<T> readJsonObject(const QVariant &v, const QString &key = {})
{
    if (isNullValue(v))
        return std::nullopt;
    if (!isMapValue(v))
        throwShapeError(key, "un objeto");
    return T::fromJson(toVariantMap(v));
}

// A list of children: null gives an empty list; each element is a record of
// type T (kept) or a map (read by T::fromMap); anything else fails the read.
template<typename T>
QList<T> readChildren(const QVariant &v, const QString &key = {})
{
    QList<T> out;
    if (isNullValue(v))
        return out;
    if (!isListValue(v))
        throwShapeError(key, "una lista");
    const QVariantList list = v.toList();
    out.reserve(list.size());
    for (const QVariant &e : list) {
        if (e.metaType() == QMetaType::fromType<T>())
            out.append(e.value<T>());
        else if (isMapValue(e))
            out.append(T::fromMap(toVariantMap(e)));
        else
            throwShapeError(key, "una lista de objetos");
    }
    return out;
}

// ---- date readers ---------------------------------------------------------------
DateTime parseDateTime(const QVariant &v);  // variant A
DateTime parseDateTimeB(const QVariant &v); // variant B: A without the d/m/y form
std::optional<DateTime> readDateTimeB(const QVariant &v); // variant B, none where it gives now
DateTime parseDateTimeC(const QVariant &v); // variant C: ISO text or epoch milliseconds
std::optional<DateTime> parseDateTimeD(const QVariant &v); // variant D: ISO text, else none
DateTime parseDateTimeE(const QVariant &v); // variant E: ISO text, else now
// null gives none; anything else goes to variant A (so "" gives now).
std::optional<DateTime> parseDateTimeNullable(const QVariant &v);
// null and "" give none; anything else goes to variant B.
std::optional<DateTime> parseDateTimeNullableB(const QVariant &v);

// ---- writer helpers ---------------------------------------------------------------
inline int dbBool(bool b) { return b ? 1 : 0; }
QVariant dbBool(const std::optional<bool> &b);
QVariant isoText(const std::optional<DateTime> &d);
inline QVariant isoText(const DateTime &d) { return d.toIsoString(); }

template<typename T>
QVariant nullable(const std::optional<T> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// Each record of `list` in the form `write` gives (a writer such as
// &T::toMapForApi, or any callable taking a record).
template<typename T, typename Write>
QVariantList writeEach(const QList<T> &list, Write write)
{
    QVariantList out;
    out.reserve(list.size());
    for (const T &e : list)
        out.append(std::invoke(write, e));
    return out;
}

// ---- strict dates and lists -------------------------------------------------------
// null gives none; a date-time value is taken; an ISO-8601 text is parsed;
// anything else, an unreadable text included, fails the read.
std::optional<DateTime> readIsoDateStrict(const QVariant &v, const QString &key = {});
// As readIsoDateStrict, but a missing value fails the read too.
DateTime readIsoDateRequired(const QVariant &v, const QString &key = {});
// null gives an empty list; a list is kept as it is; anything else fails.
QVariantList readListStrict(const QVariant &v, const QString &key = {});

// A list of children given as maps only: null gives an empty list; an
// element that is not a map, or a value that is not a list, fails the read.
template<typename T>
QList<T> readChildMaps(const QVariant &v, const QString &key = {})
{
    QList<T> out;
    const QVariantList list = readListStrict(v, key);
    out.reserve(list.size());
    for (const QVariant &e : list) {
        if (!isMapValue(e))
            throwShapeError(key, "una lista de objetos");
        out.append(T::fromMap(toVariantMap(e)));
    }
    return out;
}
