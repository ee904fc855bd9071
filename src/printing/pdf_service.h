#pragma once

#include "core/logger.h"
#include "models/cash_report.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/quotation.h"
#include "models/response_model.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The one PDF renderer (QPdfWriter + QPainter): sales documents (A4 or the
// narrow 220 x 700 point ticket page), quotations (turned into a document of
// type "COT") and cash reports (paged A4).
//
// Every operation yields a ResponseModel and never throws: a failure is
// logged and answered with success false and a Spanish message. Nothing of
// one call carries over to the next, except the QR placeholder bytes.
class PdfService
{
public:
    // The preferences the sales-document PDF reads on every call.
    struct PdfPreferences {
        QString contactPhone;
        QString contactEmail;
        bool showContactOnPdf = false;
        bool showGreetingsOnPdf = false;

        // From the process-wide preference store (absent keys give the defaults).
        static PdfPreferences read();
    };

    explicit PdfService(std::shared_ptr<Logger> logger = Logger::shared());

    // Renders one sales document on one layout: "A4" (exact) selects the A4
    // sheet, any other text the ticket page. Lines that do not fit continue
    // on further pages. File name: <millisecond of date_of_issue>-<type>-
    // <series>-<number>.pdf (kept to [A-Za-z0-9._-]).
    // - save true: written to the documents folder; message the full path,
    //   bytes read back from the file;
    // - save false: nothing written; message the file name, bytes rendered;
    // - no lines: success false, "El documento no tiene items";
    // - any failure: success false, "Error al generar PDF: " + the error.
    QCoro::Task<ResponseModel> createExampleInvoiceObject(Company company, Document document,
                                                          Establishment establishment, QString format,
                                                          bool save);

    // The same work without waiting (the logo is passed in: PDF-ready PNG
    // bytes, or none). Used by createExampleInvoiceObject and by callers that
    // already hold the logo.
    ResponseModel renderInvoice(const Company &company, const Document &document,
                                const Establishment &establishment, const QString &format, bool save,
                                const std::optional<QByteArray> &logo,
                                const PdfPreferences &preferences) noexcept;

    // A quotation as a document of type "COT", rendered without saving
    // (implemented in pdf_quotation.cpp). On failure while converting:
    // "Error al generar PDF de cotización: " + the error.
    QCoro::Task<ResponseModel> createExampleQuotationObject(Company company, Establishment establishment,
                                                            QString format, Quotation quotation);

    // The quotation turned into the document the quotation PDF renders
    // (implemented in pdf_quotation.cpp). Throws on a conversion failure.
    static Document quotationToDocument(const Quotation &quotation);

    // The cash report of one session: a summary page, then pages of 20
    // documents; written to the documents folder (implemented in
    // pdf_cash_report.cpp). Failure: "Error al generar PDF de reporte: " + the
    // error.
    QCoro::Task<ResponseModel> createCashReportPdf(CashReport report);

    // Logo bytes: the prepared cache first, then the local file, then the
    // network (ImageDownloadService::fetch). forTicket: greyscale PNG at most
    // 250 wide; else the PDF logo (colour PNG at most 120 wide). None when no
    // logo can be had; never throws.
    QCoro::Task<std::optional<QByteArray>> loadLogoFromUrl(QString url, QString localPath, bool forTicket);

    // Loads the QR placeholder once and writes it to <documents>/cache_qr.png.
    // The PDFs draw the document's own QR; the placeholder is kept for callers
    // that read it.
    void preloadQrImage() noexcept;
    const std::optional<QByteArray> &qrPlaceholderBytes() const { return m_qrPlaceholderBytes; }

    // The text of a document's QR (DocumentQr::text) with the validation
    // address of the installation settings.
    static QString documentQrText(const Company &company, const Document &document);

    // The two code-to-text maps of the sales-document PDF.
    static QString documentTypeDescription(const QString &documentTypeId);
    static QString identityDocumentTypeDescription(const std::optional<QString> &code);
    // The title box text of a document type (first line on A4).
    static QString documentTitle(const QString &documentTypeId);
    // Number left-padded with zeros to 8 digits.
    static QString normalizeField(qint64 number);
    // Payment method name by code on each layout; any other code as itself.
    static QString paymentMethodName(const QString &code, bool a4);
    // "118.00 SOLES" (rounded to whole cents).
    static QString convertAmountToWords(double amount);
    // The file name of a document's PDF.
    static QString invoiceFileName(const Document &document);

    std::shared_ptr<Logger> logger() const { return m_logger; }

private:
    std::shared_ptr<Logger> m_logger;
    std::optional<QByteArray> m_qrPlaceholderBytes;
};
