// DateTime's ISO text both ways, and its local-time arithmetic, checked
// against QDateTime in the zone the tests run in (America/Lima).

#include "core/date_time.h"

#include <QDateTime>
#include <QTest>

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each function ending in _data with the test of the same name and runs that
    // test once for every row.
    void parsesIsoForms_data();
    void parsesIsoForms();
    void writesIsoText_data();
    void writesIsoText();
    void localOffsetsMatchQDateTime();
};

namespace {

// Expected instants come from QDateTime, so the parser is not checked against itself. The result
// is in milliseconds; the rows multiply it by 1000 because DateTime counts microseconds.
qint64 utcMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// Reads the same fields as wall time in the zone of the process, which is how text without an
// offset is expected to be understood.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

void TestDateTime::parsesIsoForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("microseconds");
    // True for text that carries Z or an offset, false for text read as local time.
    QTest::addColumn<bool>("utc");

    const qint64 at = utcMs(2024, 1, 31, 10, 20, 30) * 1000;
    // The same wall time as above, five hours later as an instant in Lima: 10:20:30 there is
    // 15:20:30 UTC.
    const qint64 local = localMs(2024, 1, 31, 10, 20, 30) * 1000;
    // The usual forms.
    QTest::newRow("date") << "2024-01-31" << true << localMs(2024, 1, 31) * 1000 << false;
    QTest::newRow("local T") << "2024-01-31T10:20:30" << true << local << false;
    QTest::newRow("local space") << "2024-01-31 10:20:30" << true << local << false;
    QTest::newRow("Z") << "2024-01-31T10:20:30Z" << true << at << true;
    QTest::newRow("z") << "2024-01-31T10:20:30z" << true << at << true;
    QTest::newRow("millis Z") << "2024-01-31T10:20:30.123Z" << true << at + 123000 << true;
    // The digits are a decimal fraction, not a count of milliseconds: .5 is 500000 microseconds.
    QTest::newRow("one digit") << "2024-01-31T10:20:30.5" << true << local + 500000 << false;
    QTest::newRow("comma") << "2024-01-31T10:20:30,25Z" << true << at + 250000 << true;
    QTest::newRow("micros") << "2024-01-31T10:20:30.123456Z" << true << at + 123456 << true;
    // Digits after the sixth are cut, not rounded: .123456789 gives 123456, where rounding would
    // give 123457.
    QTest::newRow("nanos cut") << "2024-01-31T10:20:30.123456789Z" << true << at + 123456 << true;
    // An offset east of UTC is subtracted, so 10:20:30+05:00 is 05:20:30 UTC. The LL suffix
    // matters, since the 18000000000 microseconds do not fit in 32 bits.
    QTest::newRow("+05:00") << "2024-01-31T10:20:30+05:00" << true << at - 5 * 3600 * 1000000LL << true;
    // A western offset is added: five and a half hours are 19800 seconds, which gives 15:50:30
    // UTC.
    QTest::newRow("-0530") << "2024-01-31T10:20:30-0530" << true << at + (5 * 3600 + 1800) * 1000000LL << true;
    QTest::newRow("+05") << "2024-01-31T10:20:30.000+05" << true << at - 5 * 3600 * 1000000LL << true;
    // A month past December is not refused but runs on into the next year, so month 13 of 2024 is
    // January 2025.
    QTest::newRow("month carries") << "2024-13-01T00:00:00Z" << true << utcMs(2025, 1, 1) * 1000 << true;
    // Forms the general pattern reads.
    QTest::newRow("compact") << "20240131T102030Z" << true << at << true;
    QTest::newRow("no seconds") << "2024-01-31T10:20Z" << true << utcMs(2024, 1, 31, 10, 20) * 1000 << true;
    QTest::newRow("space Z") << "2024-01-31T10:20:30 Z" << true << at << true;
    QTest::newRow("space offset") << "2024-01-31T10:20:30 -05:00" << true << at + 5 * 3600 * 1000000LL << true;
    QTest::newRow("six-digit year") << "+002024-01-31T10:20:30Z" << true << at << true;
    // Not dates.
    QTest::newRow("empty") << "" << false << qint64(0) << false;
    // Once the colon is there, the minutes of the offset must follow, although +05 alone is
    // accepted above.
    QTest::newRow("dangling colon") << "2024-01-31T10:20:30+05:" << false << qint64(0) << false;
    QTest::newRow("dangling dot") << "2024-01-31T10:20:30.Z" << false << qint64(0) << false;
    // The pattern has to cover the whole text; a valid date followed by anything else is no date.
    QTest::newRow("trailing text") << "2024-01-31T10:20:30Zx" << false << qint64(0) << false;
    QTest::newRow("letters") << "2024-0a-31" << false << qint64(0) << false;
    QTest::newRow("slashes") << "2024/01/31" << false << qint64(0) << false;
}

void TestDateTime::parsesIsoForms()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, microseconds);
    QFETCH(bool, utc);
    const auto parsed = DateTime::parseIso(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text has no value to look into, so the other two columns of such rows are only
    // fillers.
    if (!valid)
        return;
    QCOMPARE(parsed->microsecondsSinceEpoch(), microseconds);
    QCOMPARE(parsed->isUtc(), utc);
}

void TestDateTime::writesIsoText_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<bool>("utc");
    QTest::addColumn<QString>("text");

    QTest::newRow("utc") << utcMs(2024, 5, 2, 14, 15, 30) * 1000 << true << "2024-05-02T14:15:30.000Z";
    // Local values are written without a suffix, which is what makes the parser read them as local
    // again.
    QTest::newRow("local") << localMs(2024, 5, 1, 5) * 1000 << false << "2024-05-01T05:00:00.000";
    QTest::newRow("millis") << utcMs(2024, 5, 2, 0, 0, 0, 7) * 1000 << true << "2024-05-02T00:00:00.007Z";
    // 1234 microseconds are 1 ms and 234 more, so six decimals are written. With no microseconds
    // left over there are three, as in the row above.
    QTest::newRow("micros") << utcMs(2024, 5, 2) * 1000 + 1234 << true << "2024-05-02T00:00:00.001234Z";
    QTest::newRow("every digit at its largest") << utcMs(1999, 12, 31, 23, 59, 59, 999) * 1000 + 999 << true
                                                << "1999-12-31T23:59:59.999999Z";
    QTest::newRow("year 1") << utcMs(1, 1, 1) * 1000 << true << "0001-01-01T00:00:00.000Z";
    // The zeros inside the fraction must survive: 50 ms and 40 microseconds are .050040, not
    // .5040.
    QTest::newRow("year 999, micros") << utcMs(999, 10, 9, 8, 7, 6, 50) * 1000 + 40 << true
                                      << "0999-10-09T08:07:06.050040Z";
    // A year past 9999 is written with a sign and six digits, and so is the negative year below.
    QTest::newRow("year 10000") << DateTime::utcFields(10000, 1, 1)->microsecondsSinceEpoch() << true
                                << "+010000-01-01T00:00:00.000Z";
    QTest::newRow("year -44") << DateTime::utcFields(-44, 3, 15)->microsecondsSinceEpoch() << true
                              << "-000044-03-15T00:00:00.000Z";
}

void TestDateTime::writesIsoText()
{
    QFETCH(qint64, microseconds);
    QFETCH(bool, utc);
    QFETCH(QString, text);
    // The flag does not move the instant; it only chooses the wall time that is written and
    // whether a Z follows.
    const DateTime value = DateTime::fromMicrosecondsSinceEpoch(microseconds, utc);
    QCOMPARE(value.toIsoString(), text);
    // And back.
    QCOMPARE(DateTime::parseIso(text)->microsecondsSinceEpoch(), microseconds);
}

// Wall times and offsets, before 1970, across the years Lima kept summer
// time, now, and after 2038, as QDateTime gives them.
void TestDateTime::localOffsetsMatchQDateTime()
{
    const QList<QDateTime> instants{
        QDateTime(QDate(1950, 6, 1), QTime(12, 0), Qt::UTC), QDateTime(QDate(1969, 12, 31), QTime(23, 59), Qt::UTC),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),  QDateTime(QDate(1987, 1, 15), QTime(3, 0), Qt::UTC),
        QDateTime(QDate(1994, 2, 1), QTime(4, 30), Qt::UTC), QDateTime(QDate(2024, 7, 9), QTime(18, 5, 7), Qt::UTC),
        QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::UTC),
    };
    for (const QDateTime &instant : instants) {
        const qint64 ms = instant.toMSecsSinceEpoch();
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const DateTime value = DateTime::fromMillisecondsSinceEpoch(ms, false);
        const DateTime::Fields f = value.fields();
        // Both wall times are labelled UTC only to compare their fields. As local times they would
        // pass through the zone rules again, which could hide a difference.
        QCOMPARE(QDateTime(QDate(int(f.year), f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::UTC),
                 QDateTime(local.date(), local.time(), Qt::UTC));
        // The way back, from wall time to instant. An hour repeated when clocks go back stands for
        // two instants, so a new entry in the list should keep clear of it.
        const auto back = DateTime::local(f.year, f.month, f.day, f.hour, f.minute, f.second);
        QVERIFY(back);
        QCOMPARE(back->millisecondsSinceEpoch(), ms);
    }
}

QTEST_GUILESS_MAIN(TestDateTime)
#include "test_date_time.moc"
