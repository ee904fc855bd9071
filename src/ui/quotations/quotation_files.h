#pragma once

#include "models/company.h"
#include "models/establishment.h"
#include "models/quotation.h"
#include "printing/printer_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CompanyRepository;
class EstablishmentRepository;
class PdfService;
class QuotationsController;

// A listed quotation's PDF (A4 or ticket: made here or by the shop server,
// kept under its own file name and opened), shared, or printed on the
// saved printer; the busy veil is the list's. Owned by the
// QuotationsController and reached from QML as its `files`.
class QuotationFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationsController")

    // The printer chosen in the settings (read again before each print).
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY selectedPrinterChanged)
    Q_PROPERTY(QString selectedPrinterName READ selectedPrinterName NOTIFY selectedPrinterChanged)
    Q_PROPERTY(bool printLogo READ printLogo NOTIFY selectedPrinterChanged)

public:
    explicit QuotationFiles(QuotationsController *owner);

    void loadSelectedPrinter();
    const std::optional<PrinterDevice> &selectedPrinter() const { return m_selectedPrinter; }
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    QString selectedPrinterName() const { return m_selectedPrinter ? m_selectedPrinter->name : QString(); }
    bool printLogo() const { return m_printLogo; }

    // The PDF of quotation `id` in `format` ("a4" or "ticket"): the stored
    // file unless it is older than the quotation or `forceRegenerate`,
    // else made anew; opened when `openFile`.
    QCoro::Task<void> generatePdf(qint64 id, QString prefix, QString number, QString format,
                                  bool forceRegenerate = false, bool openFile = true);
    QCoro::Task<std::optional<QString>> buildPdf(qint64 id, QString prefix, QString number, QString format,
                                                 bool forceRegenerate, bool openFile);
    QCoro::Task<void> shareQuotation(qint64 id, QString prefix, QString number, QString format = QStringLiteral("a4"));
    QCoro::Task<void> printQuotation(Quotation quotation);

signals:
    void selectedPrinterChanged();

private:
    QCoro::Task<std::optional<Company>> currentCompany();
    QCoro::Task<std::optional<Establishment>> currentEstablishment(qint64 id);
    QCoro::Task<QByteArray> generatePdfLocally(Quotation quotation, Company company, Establishment establishment,
                                               QString format);

    QuotationsController *m_owner;
    std::shared_ptr<CompanyRepository> m_companyRepository;
    std::shared_ptr<EstablishmentRepository> m_establishmentRepository;
    std::shared_ptr<PdfService> m_pdfService;
    std::optional<PrinterDevice> m_selectedPrinter;
    bool m_printLogo = true;
};
