#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A customer of the shop as the back office keeps it. Documents and
// quotations nest their customer as a Person.
struct Person : TableRecord<Person>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    QString number;
    QString name;
    std::optional<bool> enabled;
    QString identityDocumentTypeId;
    QString identityDocumentType; // description, filled in by the list query
    std::optional<QString> tradeName;
    std::optional<QString> countryId;
    std::optional<QString> departmentId;
    std::optional<QString> provinceId;
    std::optional<QString> districtId;
    std::optional<QString> address;
    std::optional<QString> condition;
    std::optional<QString> state;
    std::optional<QString> email;
    std::optional<QString> telephone;
    std::optional<bool> perceptionAgent;
    std::optional<qint64> personTypeId;
    std::optional<QString> contact;
    std::optional<QString> comment;
    std::optional<double> percentagePerception;
    QString type;
    std::optional<bool> status;
    QString syncStatus = QStringLiteral("SYNCED");
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    // fromMap reads a `persons` row, a back-office object or a local-server
    // object. It throws FormatException when an optional text holds another
    // kind.
    static const FieldTable<Person> &fieldTable();

    bool operator==(const Person &) const = default;
};

Q_DECLARE_METATYPE(Person)
