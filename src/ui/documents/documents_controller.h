#pragma once

#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "printing/printer_device.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CompanyRepository;
class DocumentRepository;
class EstablishmentRepository;
class Logger;
class PdfService;
class PrinterService;

// The sales-documents list's controller. Here: the saved printer, printing
// a document's ticket (used right after a sale by the payment screen) and
// the reload of page 1 that other screens ask for, with the list state that
// reload fills. The list screen's filters, paging and the other document
// actions build on this class.
class DocumentsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por las rutas /documents y /payment")

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY documentsChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY documentsChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY documentsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY documentsChanged)
    // A print (or other action) is running: the busy overlay shows
    // processingMessage and processingDocument ("B001-25").
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY processingChanged)
    Q_PROPERTY(QString processingMessage READ processingMessage NOTIFY processingChanged)
    Q_PROPERTY(QString processingDocument READ processingDocument NOTIFY processingChanged)
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY selectedPrinterChanged)
    Q_PROPERTY(QString selectedPrinterName READ selectedPrinterName NOTIFY selectedPrinterChanged)
    Q_PROPERTY(bool printLogo READ printLogo NOTIFY selectedPrinterChanged)

public:
    static constexpr int pageSize = 10;

    // Takes its repositories and services from the container; subscribes to
    // the "documents" page stream and reads the saved printer.
    explicit DocumentsController(QObject *parent = nullptr);
    ~DocumentsController() override;

    QList<Document> documents() const { return m_documents; }
    bool isLoading() const { return m_isLoading; }
    int currentPage() const { return m_currentPage; }
    int lastLoadedPage() const { return m_lastLoadedPage; }
    int totalPages() const { return m_totalPages; }
    int totalCount() const { return m_totalCount; }
    bool isProcessing() const { return m_isProcessing; }
    QString processingMessage() const { return m_processingMessage; }
    QString processingDocument() const { return m_processingDocument; }
    std::optional<PrinterDevice> selectedPrinter() const { return m_selectedPrinter; }
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    QString selectedPrinterName() const { return m_selectedPrinter ? m_selectedPrinter->name : QString(); }
    bool printLogo() const { return m_printLogo; }

    // Reads the printer preferences again (name, address, type, the raw
    // record and the logo switch). A printer is kept only when all three
    // keys are present.
    void loadSelectedPrinter();

    // Prints the document's ticket: in mode 1 on this device when the
    // preference "selectedPrinterName" is set, else on the shop server; in
    // other modes on this device. Shows its progress and its outcome;
    // never throws. True only when the ticket was sent (to the printer, or
    // accepted by the shop server).
    QCoro::Task<bool> printTicket(Document document);

    // Reloads page 1 of the list (10 a page) without search text; a failure
    // is logged and shown ("Error actualizando documentos").
    QCoro::Task<void> forceRefreshDocuments();

    // "B001-25".
    static QString documentLabel(const Document &document);

    // The company for receipts and PDFs: the stored one, else a placeholder
    // named "name".
    QCoro::Task<Company> currentCompany();
    // The branch of the preference "establishmentId" (1 when absent).
    QCoro::Task<Establishment> currentEstablishment();

signals:
    void documentsChanged();
    void processingChanged();
    void selectedPrinterChanged();

private:
    QCoro::Task<void> printLocally(Document document);
    QCoro::Task<bool> printOnLocalServer(Document document);
    void subscribeToDocumentsStream();
    void setProcessing(bool on, const QString &message, const QString &document);
    void showErrorLater(const QString &message);

    std::shared_ptr<DocumentRepository> m_documentRepository;
    std::shared_ptr<CompanyRepository> m_companyRepository;
    std::shared_ptr<EstablishmentRepository> m_establishmentRepository;
    std::shared_ptr<PdfService> m_pdfService;
    std::shared_ptr<Logger> m_logger;

    QList<Document> m_documents;
    bool m_isLoading = true;
    int m_currentPage = 1;
    int m_lastLoadedPage = 1;
    int m_totalPages = 1;
    int m_totalCount = 0;
    int m_subscription = 0;

    bool m_isProcessing = false;
    QString m_processingMessage = QStringLiteral("Generando PDF...");
    QString m_processingDocument;
    std::optional<PrinterDevice> m_selectedPrinter;
    bool m_printLogo = true;
};
