#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>
#include <functional>
#include <optional>

// An instant with microsecond precision that remembers whether it is a UTC or
// a local value. Records keep their dates in this type: QDateTime holds only
// milliseconds and refuses the compact and rolled-over forms the readers take.
class DateTime
{
public:
    struct Fields {
        qint64 year = 1970; // astronomical numbering: 0 is 1 BC
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int microsecond = 0;
    };

    // Limit of a representable value, in milliseconds either side of the epoch.
    static constexpr qint64 maxMilliseconds = 8'640'000'000'000'000LL;

    DateTime() = default; // the epoch, UTC

    static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool utc);
    static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool utc = false);
    // Fields out of range carry over (month 13 is January of the next year,
    // 31/02 is 2 or 3 March). Empty when the result is out of range.
    static std::optional<DateTime> fromFields(const Fields &fields, bool utc);
    static std::optional<DateTime> local(qint64 year, int month = 1, int day = 1, int hour = 0,
                                         int minute = 0, int second = 0, int microsecond = 0);
    static std::optional<DateTime> utcFields(qint64 year, int month = 1, int day = 1, int hour = 0,
                                             int minute = 0, int second = 0, int microsecond = 0);
    static DateTime fromQDateTime(const QDateTime &value);

    // ISO-8601 as the readers accept it: YYYY-MM-DD (4 to 6 year digits with an
    // optional sign, dashes optional), then optionally "T" or a blank and
    // HH[:MM[:SS[.f]]] (colons optional), then optionally Z or +HH[:MM].
    static std::optional<DateTime> parseIso(QStringView text);

    // The current local time; tests may replace the clock.
    static DateTime now();
    static void setClock(std::function<DateTime()> clock);
    static void resetClock();
    // The stamp this system writes as a record's created_at or updated_at:
    // the current instant in UTC to the millisecond, written as
    // "2026-12-17T19:51:21.365Z" as the back office's records arrive, so
    // that the lists, which order records by that text, show one made here
    // among them by its age.
    static DateTime stampNow();

    qint64 microsecondsSinceEpoch() const { return m_us; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }

    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(m_us, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(m_us, false); }
    DateTime addMicroseconds(qint64 us) const { return fromMicrosecondsSinceEpoch(m_us + us, m_utc); }
    DateTime addSeconds(qint64 s) const { return addMicroseconds(s * 1'000'000); }
    DateTime addDays(qint64 days) const;
    QDateTime toQDateTime() const;

    // Calendar fields in the value's own zone (UTC or local).
    Fields fields() const;

    // YYYY-MM-DDTHH:MM:SS.mmm, three more digits when the microseconds are not
    // zero, "Z" when UTC; years outside 0..9999 get a sign and six digits.
    QString toIsoString() const;
    // HH:MM:SS of the value's own zone.
    QString timeText() const;

    bool isAtSameMomentAs(const DateTime &other) const { return m_us == other.m_us; }
    bool operator==(const DateTime &other) const = default;
    // Orders by instant only.
    std::strong_ordering operator<=>(const DateTime &other) const { return m_us <=> other.m_us; }

private:
    qint64 m_us = 0;
    bool m_utc = true;
};

Q_DECLARE_METATYPE(DateTime)

// A stored time of day ("14:05:00") as the lists show it, in the one form
// "hh:mm a": the 12-hour clock with "AM"/"PM", whatever the locale ("02:05
// PM"); "--:--" for an empty text; a text that is no time, unchanged.
QString storedTimeText(const QString &time);
