#pragma once

#include "models/cash_report.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The 80 mm receipt of a cash session's report, as ESC/POS bytes.
class CashReportReceipt
{
public:
    static constexpr int maxListedDocuments = 15;

    // The first 15 documents of the report, then the receipt.
    static QByteArray generateCashReportTicketData(const CashReport &report);
    // The receipt listing `documents` one by one (the count line still
    // counts every document of the report). Throws AppException when the
    // builder fails.
    static QByteArray generateCashReportTicketData(const QList<DocumentSummary> &documents,
                                                   const CashReport &report);

    // What names the session on the receipt and in the PDF's file name: its
    // reference number (a text other than "" and "null"), else its id, else
    // its back-office id; empty when it has none of them.
    static QString sessionReference(const Cash &cash);

    static QString shortenDocumentType(const QString &type);
    // Unchanged up to 6 characters, else the first 4 + "..".
    static QString shortenSeries(const QString &series);
    // Unchanged up to 20 characters, else the first 17 + "...".
    static QString shortenText(const QString &text);
};
