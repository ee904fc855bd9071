/*
 * Turns instants into calendar fields and ISO text, and back. An instant is a signed count of
 * microseconds since 1970 in m_us, with m_utc saying whether fields() and the texts show it in UTC
 * or local time. parseIso tries a fixed-position reader first and a regular expression second;
 * both fill an IsoParts, which fromFields turns into a count. fields() goes the other way and
 * feeds toIsoString, timeText and addDays. Local values pass through localOffsetAt in both
 * directions. The clock behind now() is shared state, replaced by setClock and resetClock.
 */
#include "date_time.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <ctime>

namespace {

constexpr qint64 kUsPerSecond = 1'000'000;
constexpr qint64 kUsPerDay = 86'400LL * kUsPerSecond;

// Holds the replacement clock; an empty function means that now() reads the system time.
std::function<DateTime()> &clockFn()
{
    static std::function<DateTime()> fn;
    return fn;
}

// Rounds down where "/" rounds towards zero, so instants before 1970 fall in the right day:
// floorDiv(-1, kUsPerDay) is -1, which leaves 86399999999 microseconds, 23:59:59.999999 on 31
// December 1969.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (astronomical years).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Years are counted from March here, so the leap day comes last and does not shift the months
    // before it.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Day of the March-based year: 1 March gives 0 and 1 January gives 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. That date
    // has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based years; a change to one must be matched
// in the other.
void civilFromDays(qint64 z, qint64 &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // The divisions take out the leap days so that 365 divides evenly. On the last day of an era,
    // 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be year
    // 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp runs from 0 for March to 11 for February; January and February then belong to the next
    // civil year.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2)
        ++y;
}

bool inRange(qint64 us)
{
    // The limit is 8.64e18 microseconds, which still fits a qint64 (about 9.22e18).
    const qint64 limit = DateTime::maxMilliseconds * 1000;
    return us >= -limit && us <= limit;
}

// Wall-clock microseconds (as if UTC) of the given fields, carrying overflow.
std::optional<qint64> wallMicroseconds(const DateTime::Fields &f)
{
    // Guard against absurd inputs before the arithmetic can overflow.
    if (f.year > 400000 || f.year < -400000)
        return std::nullopt;
    // Counted from 0, months carry into years by floor division: month 13 has index 12 and becomes
    // month 1 a year later, month 0 has index -1 and becomes month 12 a year earlier.
    const qint64 monthIndex = qint64(f.month) - 1;
    const qint64 year = f.year + floorDiv(monthIndex, 12);
    const qint64 month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // Days are added to the first of the month, so any day number carries over; day 0 is the last
    // day of the month before.
    const qint64 days = daysFromCivil(year, month, 1) + qint64(f.day) - 1;
    return days * kUsPerDay + qint64(f.hour) * 3600 * kUsPerSecond + qint64(f.minute) * 60 * kUsPerSecond
        + qint64(f.second) * kUsPerSecond + f.microsecond;
}

// Offset of local time from UTC, in seconds, at a UTC instant. The C
// library answers from the zone it read once; the answer is the one
// QDateTime gives, without its per-call re-read of the zone files.
qint64 localOffsetAt(qint64 utcMs)
{
#if defined(Q_OS_UNIX)
    // Between 1970 and 2038 QDateTime asks the C library too; outside, it
    // has rules of its own, kept by asking it.
    constexpr qint64 kLastMs = qint64(0x7fffffff) * 1000;
    if (utcMs >= 0 && utcMs < kLastMs) {
        const std::time_t seconds = std::time_t(utcMs / 1000);
        std::tm local {};
        // When the C library cannot convert the instant, the QDateTime path below answers.
        if (localtime_r(&seconds, &local))
            return qint64(local.tm_gmtoff);
    }
#endif
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    return dt.offsetFromUtc();
}

QString pad(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 us, bool utc)
{
    DateTime dt;
    dt.m_us = us;
    dt.m_utc = utc;
    return dt;
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 ms, bool utc)
{
    // The product must fit a qint64, which holds for any ms within maxMilliseconds.
    return fromMicrosecondsSinceEpoch(ms * 1000, utc);
}

std::optional<DateTime> DateTime::fromFields(const Fields &fields, bool utc)
{
    const auto wall = wallMicroseconds(fields);
    if (!wall)
        return std::nullopt;
    qint64 us = *wall;
    if (!utc) {
        // Resolve the local wall time through the system zone: guess with the
        // offset at the wall instant, then correct once (DST transitions).
        const qint64 wallMs = floorDiv(us, 1000);
        // Example with +1 h in winter, +2 h in summer and the change at 01:00 UTC: for 01:30 that
        // morning the first offset is 2 h and the guess 23:30 UTC; there the offset is 1 h, so the
        // result is 00:30 UTC. The skipped time 02:30 comes out as 01:30 UTC, shown as 03:30.
        qint64 offset = localOffsetAt(wallMs);
        qint64 guess = wallMs - offset * 1000;
        const qint64 offset2 = localOffsetAt(guess);
        if (offset2 != offset)
            guess = wallMs - offset2 * 1000;
        // Puts back the microseconds below the millisecond, 0 to 999 even before 1970 because
        // wallMs was rounded down.
        us = guess * 1000 + (us - wallMs * 1000);
    }
    if (!inRange(us))
        return std::nullopt;
    return fromMicrosecondsSinceEpoch(us, utc);
}

std::optional<DateTime> DateTime::local(qint64 year, int month, int day, int hour, int minute, int second,
                                        int microsecond)
{
    return fromFields({year, month, day, hour, minute, second, microsecond}, false);
}

std::optional<DateTime> DateTime::utcFields(qint64 year, int month, int day, int hour, int minute, int second,
                                            int microsecond)
{
    return fromFields({year, month, day, hour, minute, second, microsecond}, true);
}

DateTime DateTime::fromQDateTime(const QDateTime &value)
{
    // The instant is kept but not the offset: a value with a fixed offset becomes UTC, and one in
    // a named time zone becomes local.
    const bool utc = value.timeSpec() == Qt::UTC || (value.timeSpec() == Qt::OffsetFromUTC);
    return fromMillisecondsSinceEpoch(value.toMSecsSinceEpoch(), utc);
}

namespace {

// The text's ASCII digits from `at` on, `count` of them, as a number; false
// when one of them is not a digit.
bool digitsAt(QStringView text, qsizetype at, qsizetype count, qint64 &value)
{
    // Checking the length here lets callers ask for digits past the end of the text and simply get
    // false.
    if (at + count > text.size())
        return false;
    value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// digitsAt into a date or time field.
template<typename Field>
bool fieldAt(QStringView text, qsizetype at, qsizetype count, Field &field)
{
    qint64 value = 0;
    if (!digitsAt(text, at, count, value))
        return false;
    // Written only on success, so a failed read leaves the field at its earlier value.
    field = Field(value);
    return true;
}

// What both readers hand to parseIso. Without hasZone the fields are local time; with it they are
// UTC once the offset, whose sign covers hours and minutes alike, is taken off.
struct IsoParts {
    DateTime::Fields fields;
    bool hasZone = false;
    int sign = 0; // 0: "Z" or no offset
    qint64 offsetHours = 0;
    qint64 offsetMinutes = 0;
};

// The usual forms, "2024-01-31", "2024-01-31T10:20:30", with a fraction
// and a zone ("Z", "+05:00", "-0500", "+05") or not, read without the
// general pattern. Anything else is left to the pattern.
std::optional<IsoParts> parseUsualIso(QStringView text)
{
    IsoParts parts;
    DateTime::Fields &f = parts.fields;
    // The length test must come first, since the indexing after it relies on it. Field values are
    // not range-checked: month 13 passes and carries over in fromFields.
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    if (!fieldAt(text, 0, 4, f.year) || !fieldAt(text, 5, 2, f.month) || !fieldAt(text, 8, 2, f.day))
        return std::nullopt;
    if (text.size() == 10)
        return parts;
    if ((text[10] != u'T' && text[10] != u' ') || text.size() < 19 || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    if (!fieldAt(text, 11, 2, f.hour) || !fieldAt(text, 14, 2, f.minute) || !fieldAt(text, 17, 2, f.second))
        return std::nullopt;
    qsizetype at = 19;
    if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
        ++at;
        const qsizetype start = at;
        int micro = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            // Digits after the sixth are skipped, not rounded, yet still counted, so the scaling
            // below adds nothing for them.
            if (at - start < 6)
                micro = micro * 10 + (text[at].unicode() - u'0');
            ++at;
        }
        if (at == start)
            return std::nullopt;
        // Scales a short fraction to microseconds: ".5" is read as 5 and becomes 500000.
        for (qsizetype n = at - start; n < 6; ++n)
            micro *= 10;
        f.microsecond = micro;
    }
    if (at == text.size())
        return parts;
    const char16_t zone = text[at].unicode();
    if (zone == u'Z' || zone == u'z') {
        if (at + 1 != text.size())
            return std::nullopt;
        parts.hasZone = true;
        return parts;
    }
    if (zone != u'+' && zone != u'-')
        return std::nullopt;
    parts.hasZone = true;
    parts.sign = zone == u'-' ? -1 : 1;
    if (!digitsAt(text, at + 1, 2, parts.offsetHours))
        return std::nullopt;
    at += 3;
    if (at < text.size() && text[at] == u':')
        ++at;
    // "+05" may end here, but "+05:" may not, as its colon promises minutes.
    if (at == text.size())
        return text[at - 1] == u':' ? std::nullopt : std::optional<IsoParts>(parts);
    if (!digitsAt(text, at, 2, parts.offsetMinutes) || at + 2 != text.size())
        return std::nullopt;
    return parts;
}

std::optional<IsoParts> parsePatternIso(QStringView text)
{
    // The year takes up to six digits but gives some back when the rest needs them: "20240131" is
    // first tried as year 202401, then matches as 2024, 01, 31. A zone is accepted only after a
    // time. The expression is static, so it is built once.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    IsoParts parts;
    DateTime::Fields &f = parts.fields;
    f.year = m.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    f.month = m.captured(2).toInt();
    f.day = m.captured(3).toInt();
    f.hour = m.capturedLength(4) ? m.captured(4).toInt() : 0;
    f.minute = m.capturedLength(5) ? m.captured(5).toInt() : 0;
    f.second = m.capturedLength(6) ? m.captured(6).toInt() : 0;
    if (m.capturedLength(7)) {
        // Cut or padded to six digits, as in parseUsualIso: "5" gives 500000 and "1234567" gives
        // 123456.
        const QString frac = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
        f.microsecond = frac.toInt();
    }
    // Group 8 covers "Z" and offsets alike, group 9 just the sign of an offset, so "Z" leaves sign
    // at 0.
    parts.hasZone = m.capturedLength(8) > 0;
    if (m.capturedLength(9)) {
        parts.sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        parts.offsetHours = m.captured(10).toInt();
        parts.offsetMinutes = m.capturedLength(11) ? m.captured(11).toInt() : 0;
    }
    return parts;
}

} // namespace

std::optional<DateTime> DateTime::parseIso(QStringView text)
{
    std::optional<IsoParts> parts = parseUsualIso(text);
    if (!parts)
        parts = parsePatternIso(text);
    if (!parts)
        return std::nullopt;
    if (!parts->hasZone)
        return fromFields(parts->fields, false);
    auto base = fromFields(parts->fields, true);
    if (!base)
        return std::nullopt;
    qint64 us = base->m_us;
    // A zone ahead of UTC is subtracted: 10:00+05:00 is 05:00 UTC, and 10:00-05:00 is 15:00 UTC.
    if (parts->sign != 0)
        us -= parts->sign * (parts->offsetHours * 3600 + parts->offsetMinutes * 60) * kUsPerSecond;
    // Checked again because the offset can push a value at the limit over it.
    if (!inRange(us))
        return std::nullopt;
    return fromMicrosecondsSinceEpoch(us, true);
}

DateTime DateTime::now()
{
    // A replacement clock's value is returned as it is, with its own UTC flag and microseconds.
    if (clockFn())
        return clockFn()();
    return fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), false);
}

DateTime DateTime::stampNow()
{
    // Going through milliseconds drops finer digits from a replaced clock, which would make
    // toIsoString write six decimals instead of three.
    return fromMillisecondsSinceEpoch(now().millisecondsSinceEpoch(), true);
}

void DateTime::setClock(std::function<DateTime()> clock)
{
    clockFn() = std::move(clock);
}

void DateTime::resetClock()
{
    clockFn() = nullptr;
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_us, 1000);
}

DateTime DateTime::addDays(qint64 days) const
{
    // Works on calendar fields rather than adding 24 hours, so a local value keeps its time of day
    // across a clock change. A result out of range returns the value unchanged.
    Fields f = fields();
    f.day += int(days);
    return fromFields(f, m_utc).value_or(*this);
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

DateTime::Fields DateTime::fields() const
{
    qint64 us = m_us;
    // Shifts the instant to wall-clock time, so that the split below works as if for UTC.
    if (!m_utc)
        us += localOffsetAt(millisecondsSinceEpoch()) * kUsPerSecond;
    const qint64 days = floorDiv(us, kUsPerDay);
    // Never negative, since days was rounded down; the hour, minute and second below rely on that.
    qint64 rest = us - days * kUsPerDay;
    Fields f;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = int(rest / (3600 * kUsPerSecond));
    rest -= qint64(f.hour) * 3600 * kUsPerSecond;
    f.minute = int(rest / (60 * kUsPerSecond));
    rest -= qint64(f.minute) * 60 * kUsPerSecond;
    f.second = int(rest / kUsPerSecond);
    f.microsecond = int(rest - qint64(f.second) * kUsPerSecond);
    return f;
}

QString DateTime::toIsoString() const
{
    const Fields f = fields();
    // "+002024" / "-000044" outside 0..9999, as six digits and a sign.
    char16_t buffer[48];
    // The buffer is ample: the longest text, with a signed six-digit year, six decimals and "Z",
    // takes 30 characters.
    char16_t *out = buffer;
    const auto two = [&out](int value) {
        *out++ = char16_t(u'0' + value / 10);
        *out++ = char16_t(u'0' + value % 10);
    };
    // Digits come out lowest first, so they are collected and then written backwards. The value
    // must not be negative; the caller writes the sign itself.
    const auto put = [&out](qint64 value, int width) {
        char16_t digits[24];
        int n = 0;
        do {
            digits[n++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int i = n; i < width; ++i)
            *out++ = u'0';
        while (n > 0)
            *out++ = digits[--n];
    };
    if (f.year >= 0 && f.year <= 9999) {
        two(int(f.year / 100));
        two(int(f.year % 100));
    } else {
        *out++ = f.year < 0 ? u'-' : u'+';
        put(f.year < 0 ? -f.year : f.year, 6);
    }
    *out++ = u'-';
    two(f.month);
    *out++ = u'-';
    two(f.day);
    *out++ = u'T';
    two(f.hour);
    *out++ = u':';
    two(f.minute);
    *out++ = u':';
    two(f.second);
    *out++ = u'.';
    const int millis = f.microsecond / 1000;
    *out++ = char16_t(u'0' + millis / 100);
    two(millis % 100);
    if (const int micros = f.microsecond % 1000; micros != 0) {
        *out++ = char16_t(u'0' + micros / 100);
        two(micros % 100);
    }
    if (m_utc)
        *out++ = u'Z';
    // QChar and char16_t share one layout, and the QString copies the characters out of the local
    // buffer.
    return QString(reinterpret_cast<const QChar *>(buffer), out - buffer);
}

QString DateTime::timeText() const
{
    const Fields f = fields();
    return pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') + pad(f.second, 2);
}

QString storedTimeText(const QString &time)
{
    if (time.isEmpty())
        return QStringLiteral("--:--");
    // The date is there only to make a full ISO text that Qt can parse; just the time is used.
    const QDateTime parsed = QDateTime::fromString(QStringLiteral("2025-01-01 ") + time, Qt::ISODate);
    if (!parsed.isValid())
        return time;
    // The C locale keeps "AM" and "PM" the same whatever the user's language.
    return QLocale::c().toString(parsed.time(), QStringLiteral("hh:mm AP"));
}
