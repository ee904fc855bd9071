#pragma once

#include "payment_document_choice.h"

#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"

class DocumentRepository;
class PdfService;
class CompanyRepository;
class EstablishmentRepository;

// Sharing the sold document's ticket as a PDF: found in the ticket folder,
// made by the shop server (client device) or here, then offered to the share
// sheet, with the PDF dialog's steps. The third part of PaymentController.
class PaymentSharing : public PaymentDocumentChoice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PaymentController")

    // --- PDF dialog (request state) ------------------------------------------
    // Open while a share builds its PDF: "Generando PDF...", then
    // "Documento: " + pdfDocumentLabel when that is not empty, then
    // pdfStatusMessage. It cannot be dismissed and stacks over the post-sale
    // dialog.
    Q_PROPERTY(bool pdfDialogOpen READ pdfDialogOpen NOTIFY pdfDialogChanged)
    Q_PROPERTY(QString pdfStatusMessage READ pdfStatusMessage NOTIFY pdfDialogChanged)
    Q_PROPERTY(QString pdfDocumentLabel READ pdfDocumentLabel NOTIFY pdfDialogChanged)

public:
    // Waits that tests shorten.
    struct Timings {
        int closeDialogPause = 200; // ms after the PDF dialog closes, before the share sheet opens
    };

    enum class ShareResult { success, cancelled, error };

    explicit PaymentSharing(QObject *parent = nullptr);
    ~PaymentSharing() override;

    void setTimings(Timings timings) { m_timings = timings; }

    bool pdfDialogOpen() const { return m_pdfDialogOpen; }
    QString pdfStatusMessage() const { return m_pdfStatusMessage; }
    QString pdfDocumentLabel() const { return m_pdfDocumentLabel; }

    // Makes or finds the document's ticket PDF and offers it to the share
    // sheet.
    QCoro::Task<void> shareDocument(Document document);
    QCoro::Task<ShareResult> shareFile(QString path, Document document, QString format);

    // "B001-25".
    static QString documentLabel(const Document &document);

    // Tests and the screen gallery only: the PDF dialog open for `label`
    // with `status`, as while a ticket PDF is being made.
    void showPdfProgress(const QString &label, const QString &status);

signals:
    void pdfDialogChanged();

protected:
    std::shared_ptr<DocumentRepository> m_documentRepository;

private:
    QCoro::Task<QString> sharePdfLocallyWithPath(Document document, QString format);
    QCoro::Task<Company> getCurrentCompany();
    QCoro::Task<Establishment> getCurrentEstablishment();
    void setPdfStatus(const QString &message);
    void setPdfLabel(const QString &label);
    void setPdfDialogOpen(bool open);

    Timings m_timings;
    std::shared_ptr<PdfService> m_pdfService;
    std::shared_ptr<CompanyRepository> m_companyRepository;
    std::shared_ptr<EstablishmentRepository> m_establishmentRepository;

    bool m_pdfDialogOpen = false;
    QString m_pdfStatusMessage = QStringLiteral("Generando PDF...");
    QString m_pdfDocumentLabel;
};
