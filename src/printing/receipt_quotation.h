#pragma once

#include "receipt_document.h"
#include "models/quotation.h"

// A quotation prints with the sales-document receipt, dressed as a document
// of type "COT".
class QuotationReceipt
{
public:
    // The document a quotation is printed as (type "COT", "COTIZACIÓN").
    static Document toDocument(const Quotation &quotation);
    static DocumentItem toDocumentItem(const QuotationItem &line);

    // toDocument, then the sales-document receipt.
    static QByteArray generateQuotationReceiptData(const Company &company, const Quotation &quotation,
                                                   const Establishment &establishment,
                                                   const std::optional<QByteArray> &logo,
                                                   const ReceiptOptions &options);
};
