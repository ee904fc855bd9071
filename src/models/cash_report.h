#pragma once

#include "cash.h"
#include "company.h"
#include "core/date_time.h"
#include "establishment.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Which documents a cash session counts as its sales: those in states
// "01", "03", "05" or "07" that are not fee receipts (type "14"). The one
// rule: the store's SQL (CashLocalDataSource::validSaleCondition) and the
// report's rows (DocumentSummary::countsAsSale) are both made from it.
namespace CashSales {

// "01", "03", "05", "07".
const QStringList &countedStates();
// "14": a fee receipt, listed as "Honorarios" and never a sale.
QString feeReceiptType();
bool isCountedState(const QString &stateTypeId);
bool isFeeReceipt(const std::optional<QString> &documentTypeId);

} // namespace CashSales

// One document row of a cash report. Read strictly: every key is required
// and must hold its kind ("total" may be an integer or a decimal), but
// "state_type_id" and "state_type_description", which a report of an older
// shop server lacks (text or null).
struct DocumentSummary : MapRecord<DocumentSummary>
{
    QString status; // description of the document's state; "Registrado" when the catalogue lacks it
    std::optional<QString> stateTypeId;      // the state's code
    std::optional<QString> stateDescription; // the catalogue's description of it; none when it lacks one
    QString transactionType; // "Venta" or "Honorarios"
    QString documentType;    // description of the document type
    QString series;
    qint64 number = 0;
    DateTime issueDate;
    QString customer;
    QString currency;
    double total = 0.0;

    // Whether the session's sales count this document (CashSales); a row
    // without its state code (an older shop server's) is taken as counted.
    bool countsAsSale() const;
    // What a printed row carries beside a document the session's sales leave
    // out: its state's description in capitals ("ANULADO"), or its code when
    // the catalogue has no description for it; empty for a counted document
    // and for a row without its state code.
    QString stateMark() const;
    // The total in the document's own currency: "S/ 6.80" (PEN, or no
    // currency), "US$ 10.00" (USD), else the code and a blank ("EUR 5.00").
    QString amountText() const;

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
