#include "cash.h"

#include "app_exception.h"
#include "core/number_text.h"
#include "value_readers.h"

#include <QDebug>
#include <QStringList>

namespace {

using Duration = Cash::Duration;

DateTime requiredDate(const QVariantMap &map, const QString &key)
{
    return readIsoDateRequired(map.value(key), key);
}

std::optional<DateTime> optionalDate(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (isNullValue(v))
        return std::nullopt;
    return readIsoDateRequired(v, key);
}

// The served cash report writes its times as {hours, minutes, seconds,
// total_seconds, string}; rows and JSON write them as text.
Duration readTime(const QVariant &v)
{
    if (!isMapValue(v))
        return Cash::parseDuration(v);
    const QVariantMap block = toVariantMap(v);
    if (const auto total = parseIntStrict(block.value(QStringLiteral("total_seconds"))))
        return Duration(*total);
    const QVariant text = block.value(QStringLiteral("string"));
    if (isTextValue(text))
        return Cash::parseDuration(text);
    return Duration(parseIntStrictOr(block.value(QStringLiteral("hours"))) * 3600
                    + parseIntStrictOr(block.value(QStringLiteral("minutes"))) * 60
                    + parseIntStrictOr(block.value(QStringLiteral("seconds"))));
}

// Open only for a boolean true or the integer 1; the cash report's session
// block says "Aperturada" for an open session.
bool readState(const QVariant &v)
{
    if (isBoolValue(v))
        return v.toBool();
    if (isIntValue(v))
        return v.toLongLong() == 1;
    if (isTextValue(v))
        return v.toString() == QLatin1String("Aperturada");
    return false;
}

// The cashier's name as text, or the "name" of a user object.
QString readUser(const QVariant &v)
{
    if (isTextValue(v))
        return v.toString();
    if (isMapValue(v))
        return readStringOrNullStrict(toVariantMap(v).value(QStringLiteral("name")), QStringLiteral("user.name"))
            .value_or(QString(QLatin1String("")));
    return QString(QLatin1String(""));
}

QVariant timeText(const std::optional<Duration> &d)
{
    return d ? QVariant(Cash::durationToString(*d)) : QVariant();
}

QVariantList linksForApi(const QList<CashDocument> &links)
{
    QVariantList out;
    out.reserve(links.size());
    for (const CashDocument &link : links)
        out.append(link.toMapForApi());
    return out;
}

// Keys shared by the three forms, from "date_opening" to "updated_at".
void writeSession(const Cash &c, QVariantMap &m, QVariant state)
{
    m.insert(QStringLiteral("user_id"), c.userId);
    m.insert(QStringLiteral("date_opening"), isoText(c.dateOpening));
    m.insert(QStringLiteral("time_opening"), Cash::durationToString(c.timeOpening));
    m.insert(QStringLiteral("date_closed"), isoText(c.dateClosed));
    m.insert(QStringLiteral("time_closed"), timeText(c.timeClosed));
    m.insert(QStringLiteral("beginning_balance"), c.beginningBalance);
    m.insert(QStringLiteral("final_balance"), c.finalBalance);
    m.insert(QStringLiteral("income"), c.income);
    m.insert(QStringLiteral("state"), std::move(state));
    m.insert(QStringLiteral("reference_number"), nullable(c.referenceNumber));
    m.insert(QStringLiteral("created_at"), isoText(c.createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(c.updatedAt));
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

Cash Cash::fromMap(const QVariantMap &map)
{
    Cash c;
    c.id = parseIntStrict(map.value(QStringLiteral("id")));
    c.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    c.userId = parseIntStrictOr(map.value(QStringLiteral("user_id")), 0);
    c.user = readUser(map.value(QStringLiteral("user")));
    c.dateOpening = requiredDate(map, QStringLiteral("date_opening"));
    c.timeOpening = readTime(map.value(QStringLiteral("time_opening")));
    c.dateClosed = optionalDate(map, QStringLiteral("date_closed"));
    const QVariant timeClosed = map.value(QStringLiteral("time_closed"));
    if (!isNullValue(timeClosed))
        c.timeClosed = readTime(timeClosed);
    c.beginningBalance = parseDouble(map.value(QStringLiteral("beginning_balance")));
    c.finalBalance = parseDouble(map.value(QStringLiteral("final_balance")));
    c.income = parseDouble(map.value(QStringLiteral("income")));
    c.state = readState(map.value(QStringLiteral("state")));
    c.referenceNumber =
        readStringOrNullStrict(map.value(QStringLiteral("reference_number")), QStringLiteral("reference_number"));
    c.createdAt = optionalDate(map, QStringLiteral("created_at"));
    c.updatedAt = optionalDate(map, QStringLiteral("updated_at"));
    c.syncStatus = readStringOrNullStrict(map.value(QStringLiteral("sync_status")), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    c.cashDocuments = readChildren<CashDocument>(map.value(QStringLiteral("cash_documents")),
                                                 QStringLiteral("cash_documents"));
    return c;
}

QVariantMap Cash::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    writeSession(*this, m, dbBool(state));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap Cash::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    writeSession(*this, m, state);
    m.insert(QStringLiteral("cash_documents"), linksForApi(cashDocuments));
    return m;
}

QVariantMap Cash::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("user"), user);
    writeSession(*this, m, state);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    m.insert(QStringLiteral("cash_documents"), linksForApi(cashDocuments));
    return m;
}

Cash Cash::copyWith(const Changes &changes) const
{
    Cash c = *this;
    if (changes.id)
        c.id = changes.id;
    if (changes.userId)
        c.userId = *changes.userId;
    if (changes.user)
        c.user = *changes.user;
    if (changes.dateClosed)
        c.dateClosed = changes.dateClosed;
    if (changes.timeClosed)
        c.timeClosed = changes.timeClosed;
    if (changes.beginningBalance)
        c.beginningBalance = *changes.beginningBalance;
    if (changes.finalBalance)
        c.finalBalance = *changes.finalBalance;
    if (changes.income)
        c.income = *changes.income;
    if (changes.state)
        c.state = *changes.state;
    if (changes.referenceNumber)
        c.referenceNumber = changes.referenceNumber;
    if (changes.updatedAt)
        c.updatedAt = changes.updatedAt;
    if (changes.syncStatus)
        c.syncStatus = *changes.syncStatus;
    if (changes.cashDocuments)
        c.cashDocuments = *changes.cashDocuments;
    return c;
}

QString Cash::durationToString(Duration d)
{
    qint64 total = d.count();
    QString sign;
    if (total < 0) {
        sign = QStringLiteral("-");
        total = -total;
    }
    return sign + twoDigits(total / 3600) + QLatin1Char(':') + twoDigits(total % 3600 / 60) + QLatin1Char(':')
        + twoDigits(total % 60);
}

Cash::Duration Cash::parseDuration(const QVariant &value)
{
    if (!isTextValue(value))
        return Duration(0);
    const QString text = value.toString();
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    const QStringList parts = whole.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return Duration(0);
    qint64 fields[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        const std::optional<qint64> n = NumberText::parseInteger(parts[i]);
        if (!n) {
            qCritical().noquote() << QStringLiteral("Error parsing duration: \"%1\" no es un número entero - Value: %2")
                                         .arg(parts[i], text);
            return Duration(0);
        }
        fields[i] = *n;
    }
    return Duration(fields[0] * 3600 + fields[1] * 60 + fields[2]);
}

Cash::Duration Cash::currentTime()
{
    const DateTime::Fields f = DateTime::now().toLocal().fields();
    return Duration(qint64(f.hour) * 3600 + f.minute * 60 + f.second);
}
