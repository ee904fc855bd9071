// The quotation PDF: a quotation turned into a sales document of type "COT"
// and rendered by the sales-document PDF without saving.

#include "pdf_service.h"

#include "core/logger.h"
#include "receipt_quotation.h"

// The receipt's form of the quotation, titled as the PDF titles it; the
// lines carry no back-office item id.
Document PdfService::quotationToDocument(const Quotation &quotation)
{
    Document document = QuotationReceipt::toDocument(quotation);
    document.documentTypeDescription = QStringLiteral("COTIZACIÓN ELECTRÓNICA");
    for (DocumentItem &line : document.documentItems)
        line.remoteItemId.reset();
    return document;
}

QCoro::Task<ResponseModel> PdfService::createExampleQuotationObject(Company company, Establishment establishment,
                                                                    QString format, Quotation quotation)
{
    Document document;
    try {
        document = quotationToDocument(quotation);
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        m_logger->error(QStringLiteral("Error creating Quotation PDF: ") + error);
        co_return ResponseModel{false, QStringLiteral("Error al generar PDF de cotización: ") + error, std::nullopt};
    }
    ResponseModel result;
    bool failed = false;
    QString error;
    try {
        result = co_await createExampleInvoiceObject(std::move(company), std::move(document), std::move(establishment),
                                                     std::move(format), false);
    } catch (...) {
        // The renderer answers its failures itself; this is a last guard.
        failed = true;
        error = Logger::describeCurrentException();
    }
    if (failed) {
        m_logger->error(QStringLiteral("Error creating Quotation PDF: ") + error);
        co_return ResponseModel{false, QStringLiteral("Error al generar PDF: ") + error, std::nullopt};
    }
    co_return result;
}
