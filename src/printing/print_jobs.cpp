// The print jobs of whole records: a sales document, a quotation and a cash
// report, laid out as receipts and sent with their retries.

#include "printer_service.h"
#include "printer_transport.h"

#include "models/cash_report.h"
#include "core/logger.h"
#include "models/quotation.h"
#include "receipt_cash_report.h"
#include "receipt_quotation.h"

#include <exception>

// The options are read afresh at each call: from the m_receiptOptions callable when one is set,
// else from the stored settings.
ReceiptOptions PrinterService::receiptOptions() const
{
    return m_receiptOptions ? m_receiptOptions() : ReceiptOptions::fromSettings();
}

// Every record is copied before the first wait: the caller's values may be
// temporaries of the co_await expression.
QCoro::Task<void> PrinterService::printDocument(const Company &company, const Document &document,
                                                const Establishment &establishment,
                                                const std::optional<QByteArray> &logo, PrinterDevice &device)
{
    const Company companyCopy = company;
    const Document documentCopy = document;
    const Establishment establishmentCopy = establishment;
    const std::optional<QByteArray> logoCopy = logo;
    // The receipt is handed on as a function instead of finished bytes, so receiptOptions() is
    // read when the layout runs. The records are captured by value; only the service itself is
    // held by pointer and must outlive the job.
    const std::function<QByteArray()> layout = [this, companyCopy, documentCopy, establishmentCopy, logoCopy] {
        return DocumentReceipt::generateDocumentReceiptData(companyCopy, documentCopy, establishmentCopy, logoCopy,
                                                            receiptOptions());
    };
    co_await printDocument(device, layout);
}

// A quotation has no sending path of its own: it is turned into a Document and goes through the
// printDocument overload above. The device stays a reference, so the caller must keep it alive
// until the task ends.
QCoro::Task<void> PrinterService::printQuotation(const Company &company, const Establishment &establishment,
                                                 const std::optional<QByteArray> &logo, PrinterDevice &device,
                                                 const Quotation &quotation)
{
    const Company companyCopy = company;
    const Establishment establishmentCopy = establishment;
    const std::optional<QByteArray> logoCopy = logo;
    // Converted before the first co_await, so the quotation itself need not outlive the first
    // suspension.
    const Document asDocument = QuotationReceipt::toDocument(quotation);
    co_await printDocument(companyCopy, asDocument, establishmentCopy, logoCopy, device);
}

// Sends the bytes at most twice, dropping the connection in between so that the second try does
// not reuse the link that failed. Only the last failure reaches the caller; the first one is just
// logged.
QCoro::Task<void> PrinterService::sendToPrinterWithRetry(PrinterDevice &device, const QByteArray &bytes)
{
    const QByteArray data = bytes;
    constexpr int attempts = 2;
    for (int n = 1; n <= attempts; ++n) {
        // The failure is kept outside the handler because C++ allows no co_await inside a catch
        // block, and the recovery below has to wait.
        std::exception_ptr failure;
        try {
            co_await sendToPrinter(device, data);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        Logger::shared()->error(QStringLiteral("❌ Intento ") + QString::number(n) + QStringLiteral(" fallido: ") +
                                Logger::describe(failure));
        if (n == attempts)
            std::rethrow_exception(failure);
        // A pause on each side of the disconnect. With both tries failing the order is: send, log
        // 1, pause, disconnect, pause, send, log 2, rethrow.
        co_await PrinterTransport::pause(m_timings.documentRetryPause);
        co_await disconnect(device);
        co_await PrinterTransport::pause(m_timings.documentRetryPause);
    }
}

QCoro::Task<void> PrinterService::printCashReportQuick(PrinterDevice &device, const CashReport &report)
{
    // Copied before the first wait, since the report may be a temporary of the caller's co_await
    // expression.
    const CashReport reportCopy = report;
    std::exception_ptr failure;
    try {
        // Caps the listed documents; a shorter list passes whole. The full report still goes to
        // the layout beside the capped list.
        const QList<DocumentSummary> listed = reportCopy.documents.mid(0, CashReportReceipt::maxListedDocuments);
        const QByteArray bytes = CashReportReceipt::generateCashReportTicketData(listed, reportCopy);
        co_await sendToPrinterWithRetry(device, bytes);
        co_return;
    } catch (...) {
        // Layout errors land here as well as sending errors, as both run inside the try; they are
        // logged below and passed on unchanged.
        failure = std::current_exception();
    }
    Logger::shared()->error(QStringLiteral("❌ Error en impresión rápida: ") + Logger::describe(failure));
    std::rethrow_exception(failure);
}
