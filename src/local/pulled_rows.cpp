#include "pulled_rows.h"

#include "models/value_readers.h"

#include <algorithm>

namespace PulledRows {

namespace {

bool &flatRowsOn()
{
    static bool on = true;
    return on;
}

const QString &synced()
{
    static const QString text = QStringLiteral("SYNCED");
    return text;
}

Layout makeLayout(const QString &table, const QStringList &columns)
{
    return {table, columns, BulkRows::rowsInsertText(table, columns, 1, Sql::Conflict::Replace)};
}

// The same value as the maps hold it: the same type, and a null text apart
// from an empty one (NULL against '').
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.typeId() == QMetaType::QString && a.toString().isNull() != b.toString().isNull())
        return false;
    return a == b;
}

// True when the flat row of each sample is the row the pull's maps give it:
// its toMapForDb row without "id", with the back office's id and "SYNCED",
// read back and written again without "id".
template<typename R>
bool matchesMaps(const Layout &layout, std::initializer_list<R> samples)
{
    const qint64 remoteId = 4321;
    for (const R &sample : samples) {
        QVariantList values;
        if (!append(values, sample, remoteId))
            return false;
        QVariantMap row = sample.toMapForDb();
        row.remove(QStringLiteral("id"));
        row.insert(QStringLiteral("remote_id"), remoteId);
        row.insert(QStringLiteral("sync_status"), synced());
        row = R::fromMap(row).toMapForDb();
        row.remove(QStringLiteral("id"));
        if (row.keys() != layout.columns || values.size() != layout.columns.size())
            return false;
        for (qsizetype c = 0; c < values.size(); ++c) {
            if (!sameValue(values[c], row.value(layout.columns[c])))
                return false;
        }
    }
    return true;
}

DateTime sampleDate(int day, bool utc)
{
    return (utc ? DateTime::utcFields(2024, 3, day, 10, 20, 30, 123456) : DateTime::local(2024, 3, day, 8, 5, 1, 7000))
        .value_or(DateTime());
}

Person everyPersonField()
{
    Person p;
    p.id = 3;
    p.remoteId = 9;
    p.number = QStringLiteral("20100070970");
    p.name = QStringLiteral("Comercial Ñandú S.A.C.");
    p.enabled = false;
    p.identityDocumentTypeId = QStringLiteral("6");
    p.identityDocumentType = QStringLiteral("RUC");
    p.tradeName = QStringLiteral("Ñandú");
    p.countryId = QStringLiteral("PE");
    p.departmentId = QStringLiteral("15");
    p.provinceId = QStringLiteral("1501");
    p.districtId = QStringLiteral("150101");
    p.address = QStringLiteral("Jr. Unión 123");
    p.condition = QStringLiteral("HABIDO");
    p.state = QStringLiteral("ACTIVO");
    p.email = QStringLiteral("ventas@example.com");
    p.telephone = QStringLiteral("014567890");
    p.perceptionAgent = true;
    p.personTypeId = 2;
    p.contact = QStringLiteral("Ana");
    p.comment = QStringLiteral("");
    p.percentagePerception = 0.5;
    p.type = QStringLiteral("customers");
    p.status = true;
    p.syncStatus = QStringLiteral("PENDING_UPDATE");
    p.createdAt = sampleDate(1, false);
    p.updatedAt = sampleDate(2, true);
    return p;
}

Category everyCategoryField()
{
    Category c;
    c.id = 3;
    c.remoteId = 9;
    c.name = QStringLiteral("BEBIDAS Ñ");
    c.createdAt = sampleDate(1, true);
    c.updatedAt = sampleDate(2, false);
    c.status = false;
    c.syncStatus = QStringLiteral("PENDING_CREATE");
    return c;
}

const Layout *available(const Layout &layout, bool matches)
{
    return matches && flatRowsOn() ? &layout : nullptr;
}

} // namespace

const Layout *layout(const Person &)
{
    // In QVariantMap order: the UTF-16 order of the names.
    static const Layout persons = makeLayout(
        QStringLiteral("persons"),
        {QStringLiteral("address"), QStringLiteral("comment"), QStringLiteral("condition"),
         QStringLiteral("contact"), QStringLiteral("country_id"), QStringLiteral("created_at"),
         QStringLiteral("department_id"), QStringLiteral("district_id"), QStringLiteral("email"),
         QStringLiteral("enabled"), QStringLiteral("identity_document_type_id"), QStringLiteral("name"),
         QStringLiteral("number"), QStringLiteral("percentage_perception"), QStringLiteral("perception_agent"),
         QStringLiteral("person_type_id"), QStringLiteral("province_id"), QStringLiteral("remote_id"),
         QStringLiteral("state"), QStringLiteral("status"), QStringLiteral("sync_status"),
         QStringLiteral("telephone"), QStringLiteral("trade_name"), QStringLiteral("type"),
         QStringLiteral("updated_at")});
    static const bool matches = matchesMaps(persons, {everyPersonField(), Person{}});
    return available(persons, matches);
}

const Layout *layout(const Category &)
{
    static const Layout categories = makeLayout(
        QStringLiteral("categories"),
        {QStringLiteral("created_at"), QStringLiteral("name"), QStringLiteral("remote_id"), QStringLiteral("status"),
         QStringLiteral("sync_status"), QStringLiteral("updated_at")});
    static const bool matches = matchesMaps(categories, {everyCategoryField()});
    return available(categories, matches);
}

bool append(QVariantList &out, const Person &p, qint64 remoteId)
{
    out << nullable(p.address) << nullable(p.comment) << nullable(p.condition) << nullable(p.contact)
        << nullable(p.countryId) << isoText(p.createdAt) << nullable(p.departmentId) << nullable(p.districtId)
        << nullable(p.email) << dbBool(p.enabled) << QVariant::fromValue(p.identityDocumentTypeId)
        << QVariant::fromValue(p.name) << QVariant::fromValue(p.number) << nullable(p.percentagePerception)
        << dbBool(p.perceptionAgent) << nullable(p.personTypeId) << nullable(p.provinceId)
        << QVariant::fromValue(remoteId) << nullable(p.state) << dbBool(p.status) << QVariant(synced())
        << nullable(p.telephone) << nullable(p.tradeName) << QVariant::fromValue(p.type) << isoText(p.updatedAt);
    return true;
}

bool append(QVariantList &out, const Category &c, qint64 remoteId)
{
    // Without a date the row is stamped now, at the moment its map is made.
    if (!c.createdAt || !c.updatedAt)
        return false;
    out << QVariant(c.createdAt->toIsoString()) << QVariant::fromValue(c.name) << QVariant::fromValue(remoteId)
        << QVariant(dbBool(c.status)) << QVariant(synced()) << QVariant(c.updatedAt->toIsoString());
    return true;
}

void insert(BulkRows &rows, const Layout &layout, const QVariantList &values,
            const std::function<void(qsizetype first, qsizetype count, bool written)> &done)
{
    const qsizetype width = layout.columns.size();
    if (width == 0)
        return;
    const qsizetype total = values.size() / width;
    const qsizetype most = rows.rowsPerStatement(width);
    // The many-row text is made once for all the full statements.
    QString many;
    for (qsizetype first = 0; first < total;) {
        const qsizetype count = total - first >= most ? most : 1;
        if (count > 1 && many.isEmpty())
            many = BulkRows::rowsInsertText(layout.table, layout.columns, count, Sql::Conflict::Replace);
        bool written = false;
        try {
            rows.execute(count > 1 ? many : layout.oneRow, values.mid(first * width, count * width));
            written = true;
        } catch (...) {
            // The statement wrote none of its rows.
        }
        done(first, count, written);
        first += count;
    }
}

void setFlatRowsForTesting(bool on)
{
    flatRowsOn() = on;
}

} // namespace PulledRows
