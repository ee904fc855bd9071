/*
 * Keeps key-value pairs in an INI file as texts and turns them back into typed values on reading.
 * A typed getter checks that the key exists, fetches the raw QVariant and hands it to a converter
 * in the anonymous namespace, which first looks at the variant's kind and then tries its text; an
 * empty result makes the "Or" forms give their default. The setters reduce their value to text and
 * pass it to write(). Like remove(), clear() and sync(), write() ends in flush(), which syncs the
 * file and logs a failure.
 */
#include "preferences.h"

#include "app_paths.h"
#include "json_codec.h"
#include "logger.h"
#include "number_text.h"

#include <QSettings>

#include <cmath>

// Values are written as texts so that a value reads back the same before and
// after the file has been re-read: QSettings keeps the kind of a value only
// until the file is loaded again. A string list is kept as JSON text, which
// avoids the INI list form's quirks (a one-element list reads back as a text).

namespace {

// A value stored as text, read with a QString conversion (toLongLong, toDouble).
template<typename T, typename Convert>
std::optional<T> parsedText(const QVariant &value, Convert convert)
{
    // Blanks around the text are dropped first. An empty text leaves `ok` false, so it gives no
    // value rather than 0.
    bool ok = false;
    const T parsed = convert(value.toString().trimmed(), &ok);
    return ok ? std::optional<T>(parsed) : std::nullopt;
}

bool isWholeNumberType(int type)
{
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
           || type == QMetaType::ULongLong;
}

std::optional<qint64> toInt(const QVariant &value)
{
    const int type = value.typeId();
    // Refused here because QVariant would otherwise turn true into 1.
    if (type == QMetaType::Bool)
        return std::nullopt;
    if (isWholeNumberType(type))
        return value.toLongLong();
    if (type == QMetaType::Double) {
        const double d = value.toDouble();
        // Takes 12.0 as 12 and refuses 12.5, infinities and NaN. The bound lies just under 2^63
        // (about 9.223e18), as casting a double outside the qint64 range is undefined behaviour.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e18)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    // The text "12" gives 12, but "12.0" gives nothing, unlike a variant that holds the double
    // 12.0.
    return parsedText<qint64>(value, [](const QString &text, bool *ok) { return text.toLongLong(ok); });
}

std::optional<bool> toBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Also serves numeric variants through their text: an int 1 reads as true and 0 as false,
    // while 2 or "yes" gives nothing.
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<double> toDouble(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return std::nullopt;
    if (isWholeNumberType(type) || type == QMetaType::Double)
        return value.toDouble();
    // A whole-number text converts too, so what setInt() stored can be read with getDouble().
    return parsedText<double>(value, [](const QString &text, bool *ok) { return text.toDouble(ok); });
}

std::optional<QStringList> toStringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // Elements of a variant list are converted to text whatever their kind; the JSON path below is
    // stricter.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &element : value.toList())
            out.append(element.toString());
        return out;
    }
    const QVariant decoded = Json::tryDecode(value.toString().toUtf8());
    if (decoded.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &element : decoded.toList()) {
        // One element that is not a string refuses the whole list: ["a", 1] gives nothing, not a
        // list with only "a".
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

} // namespace

Preferences::Preferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath.isEmpty() ? AppPaths::preferencesFile() : filePath,
                                             QSettings::IniFormat))
{
}

// Defined here because unique_ptr needs the complete QSettings type to delete it, and the header
// only declares the class. This sync bypasses flush(), so its status is not logged.
Preferences::~Preferences()
{
    m_settings->sync();
}

// Callers share ownership, so a store that has been replaced after a path change lives on while
// somebody still holds it.
std::shared_ptr<Preferences> Preferences::instance()
{
    static std::shared_ptr<Preferences> shared;
    return AppPaths::sharedFor(shared, AppPaths::preferencesFile());
}

QString Preferences::filePath() const
{
    return m_settings->fileName();
}

bool Preferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList Preferences::keys() const
{
    return m_settings->allKeys();
}

QVariant Preferences::rawValue(const QString &key) const
{
    return m_settings->value(key);
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    const QVariant value = rawValue(key);
    // Lists are refused because QVariant gives a one-element string list as plain text, which
    // would pass for a stored string. A list saved by setStringList() is text already and comes
    // back as its JSON.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    return contains(key) ? toInt(rawValue(key)) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    return contains(key) ? toBool(rawValue(key)) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    return contains(key) ? toDouble(rawValue(key)) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    return contains(key) ? toStringList(rawValue(key)) : std::nullopt;
}

QString Preferences::getStringOr(const QString &key, const QString &defaultValue) const
{
    return getString(key).value_or(defaultValue);
}

// The default stands in for a missing key and also for a value that does not convert: with "abc"
// stored, getIntOr(key, 5) gives 5.
qint64 Preferences::getIntOr(const QString &key, qint64 defaultValue) const
{
    return getInt(key).value_or(defaultValue);
}

bool Preferences::getBoolOr(const QString &key, bool defaultValue) const
{
    return getBool(key).value_or(defaultValue);
}

double Preferences::getDoubleOr(const QString &key, double defaultValue) const
{
    return getDouble(key).value_or(defaultValue);
}

QStringList Preferences::getStringListOr(const QString &key, const QStringList &defaultValue) const
{
    return getStringList(key).value_or(defaultValue);
}

bool Preferences::setString(const QString &key, const QString &value)
{
    return write(key, value);
}

bool Preferences::setInt(const QString &key, qint64 value)
{
    return write(key, QString::number(value));
}

bool Preferences::setBool(const QString &key, bool value)
{
    return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool Preferences::setDouble(const QString &key, double value)
{
    // 12 is written as "12.0", which getDouble() reads back and getInt() does not.
    return write(key, NumberText::fromDouble(value));
}

bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    return write(key, Json::encodeToString(QVariant(value)));
}

bool Preferences::write(const QString &key, const QVariant &value)
{
    // Changes only the copy QSettings holds in memory; flush() brings it to the file.
    m_settings->setValue(key, value);
    return flush("guardar", key);
}

bool Preferences::remove(const QString &key)
{
    // QSettings also removes the keys below this one: removing "a" takes "a/b" with it. A key that
    // does not exist is no error.
    m_settings->remove(key);
    return flush("eliminar", key);
}

bool Preferences::clear()
{
    m_settings->clear();
    return flush("limpiar", QString());
}

bool Preferences::sync()
{
    return flush("sincronizar", QString());
}

// `action` is the Spanish verb placed in the log message; `key` is empty when the action concerns
// the whole store.
bool Preferences::flush(const char *action, const QString &key)
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    // The three-argument arg() fills the places in one pass, so a "%1" inside a key or path is not
    // replaced in turn.
    Logger::shared()->error(QStringLiteral("[Preferences] No se pudo %1 la preferencia %2 en %3")
                                .arg(QLatin1String(action), key, m_settings->fileName()),
                            m_settings->status() == QSettings::AccessError ? QStringLiteral("AccessError")
                                                                           : QStringLiteral("FormatError"));
    return false;
}
