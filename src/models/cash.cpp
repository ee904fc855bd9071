/*
 * Maps a cash session to and from its database row, the back-office object, the shop-server object
 * and the session block of a cash report. kCashFields is the one list behind this: its entries tie
 * keys to members with a reader and a writer, and .in() or writers limits the forms a key is
 * written to. TableRecord reaches the list through fieldTable(). The helpers before the table
 * handle values whose shape depends on the source, with times of day going through parseDuration
 * and durationToString.
 */
#include "cash.h"

#include "app_exception.h"
#include "core/number_text.h"
#include "record_fields.h"

#include <QDebug>
#include <QStringList>

namespace {

using namespace fields;
using Duration = Cash::Duration;

// The served cash report writes its times as {hours, minutes, seconds,
// total_seconds, string}; rows and JSON write them as text.
Duration readTime(const QVariant &v)
{
    if (!isMapValue(v))
        return Cash::parseDuration(v);
    const QVariantMap block = toVariantMap(v);
    // The block states the same time three ways, tried from the most direct: the total, then the
    // text, then the parts. With only hours 1, minutes 2 and seconds 3 the result is 3600 + 120 +
    // 3 = 3723 seconds.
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
    // Text is compared exactly, so any other text, "Cerrada" or even "1" included, reads as
    // closed.
    return isTextValue(v) ? v.toString() == QLatin1String("Aperturada") : parseBoolStrict(v);
}

// The cashier's name as text, or the "name" of a user object.
QString readUser(const QVariant &v)
{
    // Any other kind, null included, gives an empty name instead of an error; only a user object
    // whose "name" is not text throws.
    if (isTextValue(v))
        return v.toString();
    if (isMapValue(v))
        return readStringOrNullStrict(toVariantMap(v).value(QStringLiteral("name")), QStringLiteral("user.name"))
            .value_or(QString(QLatin1String("")));
    return QString(QLatin1String(""));
}

QVariant timeText(const std::optional<Duration> &d)
{
    // No closing time is written as a null value, which the reader of timeClosed() takes as none
    // again.
    return d ? QVariant(Cash::durationToString(*d)) : QVariant();
}

QString twoDigits(qint64 n)
{
    // Two is a minimum width: 5 gives "05" but 123 stays "123", which lets durationToString show
    // long hours.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QVariant writeTime(const Duration &d, FieldWriter)
{
    return Cash::durationToString(d);
}

Field<Cash> timeClosed()
{
    Field<Cash> f;
    f.read = [](Cash &c, const QVariantMap &map, FieldSource) {
        const QVariant v = map.value(QStringLiteral("time_closed"));
        // The null test must come before readTime, which turns null into zero: without it an open
        // session would seem to have closed at midnight.
        if (!isNullValue(v))
            c.timeClosed = readTime(v);
    };
    f.write = [](const Cash &c, FieldWriter, QVariantMap &out) {
        out.insert(QStringLiteral("time_closed"), timeText(c.timeClosed));
    };
    return f;
}

// The links go to the back office and the local server in their back-office
// form; the row keeps them in their own table.
Field<Cash> links()
{
    const QString key = QStringLiteral("cash_documents");
    Field<Cash> f;
    f.read = [key](Cash &c, const QVariantMap &map, FieldSource) {
        c.cashDocuments = readChildren<CashDocument>(map.value(key), key);
    };
    // toMapForApi serves both forms because CashDocument is declared with row and back-office
    // forms only.
    f.write = [key](const Cash &c, FieldWriter, QVariantMap &out) { out.insert(key, writeEach(c.cashDocuments, &CashDocument::toMapForApi)); };
    f.writers = ToApi | ToLocal;
    return f;
}

// An open session's sales as the shop server counts them: in its form only,
// and only when counted (a reader that does not know the key ignores it).
Field<Cash> sessionSales()
{
    const QString key = QStringLiteral("session_sales");
    Field<Cash> f;
    f.read = [key](Cash &c, const QVariantMap &map, FieldSource) { c.sales = parseDoubleOrNull(map.value(key)); };
    f.write = [key](const Cash &c, FieldWriter, QVariantMap &out) {
        // The key is left out, not written as null, when there is no figure; a counted 0 is still
        // written.
        if (c.sales)
            out.insert(key, *c.sales);
    };
    f.writers = ToLocal;
    return f;
}

// A new member needs an entry here to be read or written at all. The cashier's name goes only to
// the shop server, and the sync status stays out of the back-office form.
const FieldTable<Cash> kCashFields{
    ids(&Cash::id, &Cash::remoteId),
    intOr("user_id", &Cash::userId),
    make("user", &Cash::user, byValue(readUser), asHeld).in(ToLocal),
    date("date_opening", &Cash::dateOpening),
    make("time_opening", &Cash::timeOpening, [](const QVariant &v, const QString &) { return readTime(v); },
         writeTime),
    optDate("date_closed", &Cash::dateClosed),
    timeClosed(),
    number("beginning_balance", &Cash::beginningBalance),
    number("final_balance", &Cash::finalBalance),
    number("income", &Cash::income),
    flag("state", &Cash::state, readState),
    optText("reference_number", &Cash::referenceNumber),
    optDate("created_at", &Cash::createdAt),
    optDate("updated_at", &Cash::updatedAt),
    syncStatus(&Cash::syncStatus).in(ToRow | ToLocal),
    links(),
    sessionSales(),
};

} // namespace

const FieldTable<Cash> &Cash::fieldTable() { return kCashFields; }
// Explicit instantiation: the TableRecord members for Cash are generated in this source file.
template struct TableRecord<Cash>;

Cash Cash::copyWith(const Changes &changes) const
{
    // The fields are passed one by one, so a member added to Changes must be added here too, or
    // setting it has no effect.
    return withChanges(*this, changes.id, changes.userId, changes.user, changes.dateClosed, changes.timeClosed,
                       changes.beginningBalance, changes.finalBalance, changes.income, changes.state,
                       changes.referenceNumber, changes.updatedAt, changes.syncStatus, changes.cashDocuments);
}

QString Cash::durationToString(Duration d)
{
    qint64 total = d.count();
    QString sign;
    // The sign is taken off first because / and % keep it in C++ and would put a minus in several
    // parts: -3723 becomes 3723 and gives "-01:02:03". Hours run on, so 90000 gives "25:00:00".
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
    // The fraction is cut before splitting, so "08:30:15.250" leaves 8, 30 and 15, that is 28800 +
    // 1800 + 15 = 30615 seconds.
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    const QStringList parts = whole.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return Duration(0);
    qint64 fields[3] = {0, 0, 0};
    // Missing seconds stay 0 and parts after the third are ignored. One unreadable part discards
    // the whole time, so no half-read value is returned.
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
    // The clock is read once, so the three parts belong to the same instant; 14:05:09 gives 50400
    // + 300 + 9 = 50709.
    const DateTime::Fields f = DateTime::now().toLocal().fields();
    return Duration(qint64(f.hour) * 3600 + f.minute * 60 + f.second);
}
