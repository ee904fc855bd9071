#pragma once

#include "models/cash.h"
#include "models/cash_report.h"
#include "models/company.h"
#include "models/establishment.h"
#include "models/quotation.h"
#include "printing/printer_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class FileOpener;
class FileSharer;
class PdfService;
class PrinterService;
struct ResponseModel;

// What the documents list, the quotations and the cash sessions do alike to
// print a record, make its PDF and hand the file on: the printer saved in the
// settings and reaching it, the shop's logo on a receipt, rendering and
// storing a PDF under its file name, opening it with the desktop's viewer
// and sharing it with a message. The screens keep their own messages and
// busy veils; this holds the steps.
//
// The printer and PDF services are the container's (a PDF service is made
// when none is registered); the file opener and sharer are the ones set
// here, else the container's, else the platform's.
class PrintShareService
{
public:
    PrintShareService() = default;

    void setFileOpener(std::shared_ptr<FileOpener> opener) { m_fileOpener = std::move(opener); }
    void setFileSharer(std::shared_ptr<FileSharer> sharer) { m_fileSharer = std::move(sharer); }
    std::shared_ptr<FileOpener> fileOpener() const;
    std::shared_ptr<FileSharer> fileSharer() const;

    // ---- printing -----------------------------------------------------------

    // The printer chosen in the settings; none when none is saved or it
    // cannot be read (the failure is logged as "Error al cargar impresora
    // guardada: ...").
    static std::optional<PrinterDevice> savedPrinter();
    // Whether the settings print the shop's logo on receipts.
    static bool printLogo();
    // Makes sure `printer` answers: its connection is checked, and made anew
    // when the check fails. Throws AppException `unreachable` when neither
    // answers.
    static QCoro::Task<void> reach(PrinterDevice &printer, QString unreachable);
    // The company's logo for a receipt, when the settings print it and the
    // company has a logo address (and, with `needsLocalCopy`, the path of its
    // stored copy too); none otherwise.
    static QCoro::Task<std::optional<QByteArray>> receiptLogo(Company company, bool needsLocalCopy);
    static QCoro::Task<void> printCashReport(PrinterDevice &printer, CashReport report);
    static QCoro::Task<void> printQuotation(PrinterDevice &printer, Company company, Establishment establishment,
                                            Quotation quotation, std::optional<QByteArray> logo);

    // ---- PDF files -----------------------------------------------------------

    // The registered PDF service, or a new one when none is.
    static std::shared_ptr<PdfService> pdfService();
    // The bytes of a rendered PDF; throws AppException with the rendering's
    // message ("No se pudo generar el PDF" when it has none) when it failed
    // or gave nothing.
    static QByteArray renderedBytes(const ResponseModel &result);
    // The cash report rendered, stored under `fileName` in the cash reports'
    // folder; gives the file's path. Throws AppException "No se pudo guardar
    // el reporte: " + the cause when it cannot be written.
    static QCoro::Task<QString> saveCashReportPdf(CashReport report, QString fileName);

    // The name of a cash report file: "Reporte_Caja_" + user + "_" +
    // reference number (the id when there is none) + "_" + `now` as ISO-8601
    // + ".pdf", every character other than ASCII letters, digits, "_",
    // blanks, "." and "-" replaced by "_". A missing name or number adds
    // nothing (never "null"); other white space than a blank becomes "_".
    static QString cashReportFileName(const Cash &cash, const DateTime &now);
    // The name of a quotation's PDF: prefix + "-" + number, or
    // "cotizacion_" + its id when either is missing (two such quotations
    // never share a file: a series-number name always holds a "-", this one
    // never does); "-ticket" before ".pdf" for the ticket format.
    static QString quotationFileName(qint64 id, const QString &prefix, const QString &number, const QString &format);

    // ---- opening and sharing -----------------------------------------------

    // Opens `path` with the desktop's viewer: the opener's answer.
    bool open(const QString &path) const;
    // Hands the file (its platform path) and `text` to the share layer: the
    // sharer's answer.
    bool share(const QString &path, const QString &text) const;
    // Throws AppException "El archivo no se creó correctamente: " + the path,
    // or "El archivo está vacío", unless `path` is a written file.
    static void checkWritten(const QString &path);
    // The greeting of a shared file's message by the hour of `now`.
    static QString greeting(const QDateTime &now);

private:
    std::shared_ptr<FileOpener> m_fileOpener;
    std::shared_ptr<FileSharer> m_fileSharer;
};
