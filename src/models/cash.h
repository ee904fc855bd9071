#pragma once

#include "cash_document.h"
#include "core/date_time.h"
#include "record_changes.h"
#include "table_record.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <optional>

// One cashier's session at the till (table "cash"). It keeps its opening and
// closing moments twice: as a date-time and as a time of day (a duration
// since midnight, written HH:MM:SS); neither is derived from the other.
struct Cash : TableRecord<Cash>
{
    using Duration = std::chrono::seconds;

    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 userId = 0; // the cashier's back-office user id
    QString user;      // the cashier's name, when read with relations
    DateTime dateOpening = DateTime::now();
    Duration timeOpening{0};
    std::optional<DateTime> dateClosed;
    std::optional<Duration> timeClosed;
    double beginningBalance = 0.0;
    double finalBalance = 0.0; // opening balance plus income, set at closing
    double income = 0.0;       // valid sales of the session, set at closing
    bool state = false;        // true while open
    std::optional<QString> referenceNumber;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");
    QList<CashDocument> cashDocuments;
    // An open session's sales as its closing will count them, when read
    // from a list of the local database or the shop server ("session_sales"
    // in the shop server's form only): never stored, never sent to the back
    // office. None for a closed session, and from an older shop server.
    std::optional<double> sales;

    // fromMap reads a row, the back office's object, the local server's
    // object and the session block of a served cash report (state
    // "Aperturada"/"Cerrada", times as {hours, minutes, seconds,
    // total_seconds, string}). It throws FormatException when "date_opening"
    // is missing or not ISO-8601 text, when another date is not null and not
    // ISO-8601 text, and when "reference_number", "sync_status", "user"'s
    // name or "cash_documents" hold a value of the wrong kind.
    static const FieldTable<Cash> &fieldTable();

    struct Changes {
        Change<&Cash::id> id;
        Change<&Cash::userId> userId;
        Change<&Cash::user> user;
        Change<&Cash::dateClosed> dateClosed;
        Change<&Cash::timeClosed> timeClosed;
        Change<&Cash::beginningBalance> beginningBalance;
        Change<&Cash::finalBalance> finalBalance;
        Change<&Cash::income> income;
        Change<&Cash::state> state;
        Change<&Cash::referenceNumber> referenceNumber;
        Change<&Cash::updatedAt> updatedAt;
        Change<&Cash::syncStatus> syncStatus;
        Change<&Cash::cashDocuments> cashDocuments;
    };
    // A copy with the given fields replaced. The back-office id, the opening
    // date and time and the creation date are always kept.
    Cash copyWith(const Changes &changes) const;

    // A time of day as text "HH:MM:SS": hours not wrapped at 24, fractions
    // of a second dropped.
    static QString durationToString(Duration d);
    // "HH:MM[:SS[...]]" text to a duration; anything after the first "." is
    // ignored. Null, other kinds and texts with fewer than two parts give
    // zero; a part that is not a whole number logs an error and gives zero.
    static Duration parseDuration(const QVariant &value);
    // The current local wall-clock time of day, whole seconds.
    static Duration currentTime();

    bool operator==(const Cash &) const = default;
};

Q_DECLARE_METATYPE(Cash)
