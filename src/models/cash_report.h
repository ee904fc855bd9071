#pragma once

#include "cash.h"
#include "company.h"
#include "core/date_time.h"
#include "establishment.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One document row of a cash report. Read strictly: every key is required
// and must hold its kind ("total" may be an integer or a decimal).
struct DocumentSummary : MapRecord<DocumentSummary>
{
    QString status;          // description of the document's state
    QString transactionType; // "Venta" or "Honorarios"
    QString documentType;    // description of the document type
    QString series;
    qint64 number = 0;
    DateTime issueDate;
    QString customer;
    QString currency;
    double total = 0.0;

    static const FieldTable<DocumentSummary> &fieldTable();
};

// One payment method's total in a cash report ("01" is cash). Read strictly.
struct PaymentMethodSummary : MapRecord<PaymentMethodSummary>
{
    QString paymentMethodType;
    QString description;
    double total = 0.0;

    static const FieldTable<PaymentMethodSummary> &fieldTable();
};

// The report of one cash session, as the local database builds it and the
// local server serves it.
struct CashReport
{
    Cash cash;
    Company company;
    Establishment establishment;
    QString seller; // the cashier's name
    QList<PaymentMethodSummary> paymentMethods;
    QList<DocumentSummary> documents;
    DateTime reportDate = DateTime::now();
    // The session's sales as its closing counts them (open: counted when
    // the report was made; closed: the income the closing stored). Served
    // as "session_sales"; none in a report of an older shop server.
    std::optional<double> sessionSales;

    // Reads a map served by toMap (or built the same way). Every key is
    // required; throws FormatException on a missing key, a null or a value of
    // another kind. The session, company and establishment are read by their
    // own readers; the "summary" block is not read. "session_sales" may be
    // absent or null.
    static CashReport fromMap(const QVariantMap &map);
    // The served report: the company's shop map (no credentials), the
    // establishment's local-server form, the session block, the summary block,
    // the methods, the documents and the report date.
    QVariantMap toMap() const;

    // Payments made with method "01".
    double totalCash() const;
    // Payments made with every other method.
    double totalDigitalWallets() const;
    // The session's sales: sessionSales; without it, the documents whose
    // transaction type is "Venta", whatever their state and currency.
    double totalSales() const;
};

Q_DECLARE_METATYPE(DocumentSummary)
Q_DECLARE_METATYPE(PaymentMethodSummary)
Q_DECLARE_METATYPE(CashReport)
