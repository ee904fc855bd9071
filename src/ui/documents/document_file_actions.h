#pragma once

#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "printing/printer_device.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class DocumentRepository;
class PdfService;
class TicketPrinter;

// The file actions on one sales document: its ticket printed, its PDF
// ("A4" or "TICKET") found, made and opened or shared, with the busy
// overlay's state while one runs and the saved printer. Owned by the
// DocumentsController and reached from QML as its `files`.
class DocumentFileActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de DocumentsController")

    // A print (or other action) is running: the busy overlay shows
    // processingMessage and processingDocument ("B001-25").
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY processingChanged)
    Q_PROPERTY(QString processingMessage READ processingMessage NOTIFY processingChanged)
    Q_PROPERTY(QString processingDocument READ processingDocument NOTIFY processingChanged)
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY selectedPrinterChanged)
    Q_PROPERTY(QString selectedPrinterName READ selectedPrinterName NOTIFY selectedPrinterChanged)
    Q_PROPERTY(bool printLogo READ printLogo NOTIFY selectedPrinterChanged)

public:
    // Reads the saved printer.
    DocumentFileActions(std::shared_ptr<DocumentRepository> repository, QObject *parent);

    bool isProcessing() const { return m_isProcessing; }
    QString processingMessage() const { return m_processingMessage; }
    QString processingDocument() const { return m_processingDocument; }
    std::optional<PrinterDevice> selectedPrinter() const { return m_selectedPrinter; }
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    QString selectedPrinterName() const { return m_selectedPrinter ? m_selectedPrinter->name : QString(); }
    bool printLogo() const { return m_printLogo; }

    // Prints the document's ticket: in mode 1 on this device when the
    // preference "selectedPrinterName" is set, else on the shop server; in
    // other modes on this device. Shows its progress and its outcome;
    // never throws. True only when the ticket was sent (to the printer, or
    // accepted by the shop server).
    QCoro::Task<bool> printTicket(Document document);
    // Finds, builds or fetches the PDF ("A4" or "TICKET") and opens it.
    QCoro::Task<void> generatePdf(Document document, QString format);
    // As generatePdf, then hands the file to the share sheet.
    QCoro::Task<void> shareDocument(Document document, QString format);

    // Reads the printer preferences again (name, address, type, the raw
    // record and the logo switch). A printer is kept only when all three
    // keys are present.
    void loadSelectedPrinter();

    // The busy overlay: on, with the step and the document it is for. The
    // actions set it themselves; public for the screen gallery, which shows
    // the overlay without waiting on a real action.
    void setProcessing(bool on, const QString &message, const QString &document);

    // The share text's type word.
    static QString documentTypeWord(const QString &code);

    // The company for receipts and PDFs: the stored one, else a placeholder
    // named "name".
    QCoro::Task<Company> currentCompany();
    // The branch of the preference "establishmentId" (1 when absent); throws
    // when it cannot be read.
    QCoro::Task<Establishment> currentEstablishment();

signals:
    void processingChanged();
    void selectedPrinterChanged();

private:
    // Where a document's PDF came from.
    enum class PdfOrigin { stored, shopServer, local };
    struct DocumentPdf {
        QString path;
        // The stored document when it could be read, else the one given.
        Document document;
        PdfOrigin origin;
    };
    // The document's PDF, the overlay showing `startMessage` meanwhile: the
    // stored file while newer than the document's last change, else in mode
    // 1 the shop server's, else made here (the overlay shows `localMessage`
    // first, when given). Without the stored document the shop server's
    // failure is thrown unless `localWithoutStored`. Nothing for a document
    // without lines (after a warning) or when this part went away meanwhile.
    QCoro::Task<std::optional<DocumentPdf>> documentPdf(Document document, QString format, QString startMessage,
                                                        QString localMessage, bool localWithoutStored);
    QCoro::Task<QString> generatePdfLocally(Document document, QString format);
    // Mode 1: the PDF of the stored document made by the local server and
    // saved; gives its path. Throws without a stored document or a PDF.
    QCoro::Task<QString> savePdfFromLocalServer(std::optional<Document> stored, QString format);
    QCoro::Task<void> shareFile(QString path, Document document, QString format);
    void viewPdfFile(const QString &path);

    std::shared_ptr<DocumentRepository> m_documentRepository;
    std::shared_ptr<PdfService> m_pdfService;
    TicketPrinter *m_ticketPrinter;

    bool m_isProcessing = false;
    QString m_processingMessage = QStringLiteral("Generando PDF...");
    QString m_processingDocument;
    std::optional<PrinterDevice> m_selectedPrinter;
    bool m_printLogo = true;
};
