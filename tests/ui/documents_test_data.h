#pragma once

// Sales documents written straight into the sample shop's database for the
// documents screen's tests: the state types the list joins, and documents
// with one line and one cash payment.

#include "pos_fixture.h"

#include "local/database_helper.h"
#include "local/sql.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

namespace DocumentsTestData {

struct Row {
    QString type = QStringLiteral("80");
    QString series = QStringLiteral("NV01");
    qint64 number = 1;
    qint64 customerId = PosFixture::Sample::ana;
    QString customer = QStringLiteral("Ana Torres");
    QString state = QStringLiteral("01");
    // Issue date and creation time (the list's order), local.
    QString issued = QStringLiteral("2026-01-05T09:00:00.000");
    double total = 11.8;
    QString sync = QStringLiteral("SYNCED");
    // The lines as {name, quantity, unit price}; none: one line of the
    // whole total ("Gaseosa Cola 500ml", 2 at half the total).
    struct Line {
        QString name;
        double quantity = 1;
        double unitPrice = 0;
    };
    QList<Line> lines{};
    // The payments as {method code, amount, reference}; none: one cash
    // payment of the whole total, unless `unpaid`.
    struct Payment {
        QString method = QStringLiteral("01");
        double amount = 0;
        QString reference;
    };
    QList<Payment> payments{};
    bool unpaid = false;
};

inline void exec(const QString &sql, const QVariantList &args = {})
{
    Sql::exec(DatabaseHelper::instance().database(), sql, args);
}

inline void addStateTypes()
{
    for (const auto &[id, description] : QList<std::pair<QString, QString>>{
             {"01", "Registrado"}, {"05", "Aceptado"}, {"11", "Anulado"}})
        exec(QStringLiteral("INSERT INTO state_types (id, description) VALUES (?, ?)"), {id, description});
}

// Returns the new local id.
inline qint64 addDocument(const Row &row)
{
    exec(QStringLiteral(
                "INSERT INTO documents (user_id, establishment_id, state_type_id, document_type_id, series, number, "
                "date_of_issue, time_of_issue, customer_id, customer, currency_type_id, payment_method_type_id, "
                "total_taxed, total_igv, total, sync_status, created_at, updated_at) "
                "VALUES (3, 1, ?, ?, ?, ?, ?, '09:00:00', ?, ?, 'PEN', 1, ?, ?, ?, ?, ?, ?)"),
            {row.state, row.type, row.series, row.number, row.issued, row.customerId, row.customer,
             row.total / 1.18, row.total - row.total / 1.18, row.total, row.sync, row.issued, row.issued});
    const qint64 id = Sql::scalar(DatabaseHelper::instance().database(), QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
    if (row.lines.isEmpty()) {
        exec(QStringLiteral("INSERT INTO document_items (document_id, item_id, item, quantity, unit_value, "
                               "affectation_igv_type_id, unit_price, total) VALUES (?, 1, ?, 2, 5, '10', ?, ?)"),
                {id, QStringLiteral("{\"description\":\"Gaseosa Cola 500ml\"}"), row.total / 2, row.total});
    }
    for (const Row::Line &line : row.lines) {
        const QString item = QString::fromUtf8(QJsonDocument(QJsonObject{{"description", line.name}})
                                                   .toJson(QJsonDocument::Compact));
        exec(QStringLiteral("INSERT INTO document_items (document_id, item_id, item, quantity, unit_value, "
                               "affectation_igv_type_id, unit_price, total) VALUES (?, 1, ?, ?, ?, '10', ?, ?)"),
                {id, item, line.quantity, line.unitPrice / 1.18, line.unitPrice, line.quantity * line.unitPrice});
    }
    QList<Row::Payment> payments = row.payments;
    if (payments.isEmpty() && !row.unpaid)
        payments.append({QStringLiteral("01"), row.total, QString()});
    for (const Row::Payment &payment : payments) {
        exec(QStringLiteral("INSERT INTO document_payments (document_id, date_of_payment, payment_method_type_id, "
                               "reference, payment) VALUES (?, ?, ?, ?, ?)"),
                {id, row.issued, payment.method,
                 payment.reference.isEmpty() ? QVariant() : QVariant(payment.reference), payment.amount});
    }
    return id;
}

} // namespace DocumentsTestData
