#pragma once

#include "core/date_time.h"
#include "core/ui_messages.h"
#include "models/catalog_selection_item.h"
#include "models/document.h"
#include "models/payment_method_item.h"
#include "models/serie.h"
#include "printing/printer_device.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CashDocumentRepository;
class CashRepository;
class CatalogsRepository;
class CompanyRepository;
class ConnectivityService;
class DocumentRepository;
class DocumentsController;
class EstablishmentRepository;
class FileSharer;
class Logger;
class PdfService;
class PosController;
class SerieRepository;
class SyncService;
struct Company;
struct Establishment;

// The payment screen ("/payment"): the payment lines and their amounts, the
// document type, series and issue date, paying (validation, storing the sale,
// the cash link, printing) and the post-sale dialog with sharing.
//
// The view binds to the properties below and calls the invokables; it holds
// no rules. Messages and questions go through UiMessages (drawn by the
// DialogHost). Dialogs that this controller opens are request state: the
// view draws a dialog while its "...Open" flag is true and answers through
// the matching invokable.
//
// Made per visit by the route's binding (see payment_binding.h), which hands
// it the route arguments (`total`) and starts it with onInit().
class PaymentController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /payment")

    // --- amounts ---------------------------------------------------------
    Q_PROPERTY(double totalAmount READ totalAmount NOTIFY amountsChanged)
    // Sum of the lines' amounts.
    Q_PROPERTY(double receivedAmount READ receivedAmount NOTIFY amountsChanged)
    // receivedAmount − totalAmount (negative while lines fall short).
    Q_PROPERTY(double changeAmount READ changeAmount NOTIFY amountsChanged)
    // totalAmount − sum of the lines (negative when edited lines exceed it).
    Q_PROPERTY(double remainingAmount READ remainingAmount NOTIFY amountsChanged)
    // remainingAmount above 0.001: the sale goes on credit (orange pay
    // button "Pagar (con crédito)", "Crédito: " status line).
    Q_PROPERTY(bool isCredit READ isCredit NOTIFY amountsChanged)
    // "S/ 12.50": the total with two decimals.
    Q_PROPERTY(QString totalText READ totalText NOTIFY amountsChanged)
    // "S/ 2.50" when the change is 0 or more, "S/ 0" when it is negative.
    Q_PROPERTY(QString changeText READ changeText NOTIFY amountsChanged)
    // "Crédito: S/ 3.00" on credit, else "Restante: S/ 0.00".
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY amountsChanged)
    Q_PROPERTY(QString currencySymbol READ currencySymbol CONSTANT)

    // --- payment lines -----------------------------------------------------
    // The lines in the order entered. Each entry: {"id" (text, the line's
    // id for edit/remove), "code" (payment method code), "description"
    // (method name), "amount" (double), "abbreviation" ("Efectivo", "Yape",
    // ...), "icon" (see getPaymentIcon), "label" (chip text, "Efectivo:
    // S/12.50"), "editable" (true)}.
    Q_PROPERTY(QVariantList paymentMethods READ paymentMethodsModel NOTIFY paymentMethodsChanged)
    // The methods offered (catalogue "payment_method_types"). Each entry:
    // {"id", "description", "abbreviation", "icon"}.
    Q_PROPERTY(QVariantList paymentMethodTypes READ paymentMethodTypesModel NOTIFY paymentMethodTypesChanged)
    // Code of the method last chosen with a quick-pay button ("" for none).
    Q_PROPERTY(QString selectedQuickPayCode READ selectedQuickPayCode NOTIFY selectedQuickPayMethodChanged)

    // --- document type, series, date -----------------------------------------
    // In display order. Each entry: {"id", "description", "shortName"
    // ("Factura", "Boleta", "N. Venta" or the description)}.
    Q_PROPERTY(QVariantList documentTypes READ documentTypesModel NOTIFY documentTypesChanged)
    // -1 when none is selected (empty list).
    Q_PROPERTY(int selectedDocumentTypeIndex READ selectedDocumentTypeIndex NOTIFY selectedDocumentTypeChanged)
    // The selected type's code ("01", "03", "80"), "" for none. With "80" the
    // summary shows only "TOTAL".
    Q_PROPERTY(QString selectedDocumentTypeId READ selectedDocumentTypeId NOTIFY selectedDocumentTypeChanged)
    // The selected entry as {"id", "description", "shortName"}; empty for none.
    Q_PROPERTY(QVariantMap selectedDocumentType READ selectedDocumentTypeModel NOTIFY selectedDocumentTypeChanged)
    // Series codes of the selected type; the first is the one used.
    Q_PROPERTY(QStringList availableSeries READ availableSeries NOTIFY selectedDocumentTypeChanged)
    Q_PROPERTY(QString selectedSeries READ selectedSeries NOTIFY selectedDocumentTypeChanged)
    // The issue date (local). selectedDateText is "yyyy-MM-dd".
    Q_PROPERTY(QDateTime selectedDate READ selectedDateValue NOTIFY selectedDateChanged)
    Q_PROPERTY(QString selectedDateText READ selectedDateText NOTIFY selectedDateChanged)
    // The allowed window for the date picker: three calendar days before
    // today, to today, both at midnight (recomputed from "now" on read).
    Q_PROPERTY(QDateTime firstAllowedDate READ firstAllowedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(QDateTime lastAllowedDate READ lastAllowedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(QString firstAllowedDateText READ firstAllowedDateText NOTIFY selectedDateChanged)
    // "Rango permitido: 2026-02-27 hasta hoy".
    Q_PROPERTY(QString allowedRangeText READ allowedRangeText NOTIFY selectedDateChanged)

    // --- customer (from the sale screen's cart) ------------------------------
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)

    // --- state ---------------------------------------------------------------
    // True until the series and document types have loaded (or failed): the
    // view shows only "Cargando...".
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // A payment is being stored and printed: the view shows the waiting
    // dialog ("Procesando venta...", "Por favor, espera un momento."), which
    // cannot be dismissed.
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)

    // --- printing ------------------------------------------------------------
    Q_PROPERTY(bool directPrintEnabled READ directPrintEnabled NOTIFY printerSettingsChanged)
    Q_PROPERTY(bool showPostSaleModal READ showPostSaleModal NOTIFY printerSettingsChanged)
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY printerSettingsChanged)
    Q_PROPERTY(QString selectedPrinterName READ selectedPrinterName NOTIFY printerSettingsChanged)
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY printerSettingsChanged)
    // The line under "Impresión Directa": "Impresión en Servidor" (mode 1,
    // switch off), else the printer's name, else "Sin impresora
    // seleccionada"; printerLineKind is "server", "printer" or "none" for
    // its colour (blue italics, plain, orange italics).
    Q_PROPERTY(QString printerLineText READ printerLineText NOTIFY printerSettingsChanged)
    Q_PROPERTY(QString printerLineKind READ printerLineKind NOTIFY printerSettingsChanged)

    // --- add-payment dialog (request state) ----------------------------------
    // Open after showAddPaymentDialog(); the view draws "Agregar Pago" with
    // the method dropdown preset to addDialogMethodIndex (an index into
    // paymentMethodTypes, -1 when the catalogue is empty) and the "Monto"
    // field preset to addDialogAmountText; it answers with
    // confirmAddPayment(methodIndex, text) or cancelAddPayment().
    Q_PROPERTY(bool addDialogOpen READ addDialogOpen NOTIFY addDialogChanged)
    Q_PROPERTY(int addDialogMethodIndex READ addDialogMethodIndex NOTIFY addDialogChanged)
    Q_PROPERTY(QString addDialogAmountText READ addDialogAmountText NOTIFY addDialogChanged)

    // --- post-sale dialog (request state) ------------------------------------
    // Open after a stored sale when showPostSaleModal is on: "Venta
    // exitosa!" with "Compartir" (shareSoldDocument()) and "Nueva venta"
    // (newSale()). soldDocumentLabel is "B001-25".
    Q_PROPERTY(bool postSaleDialogOpen READ postSaleDialogOpen NOTIFY postSaleDialogChanged)
    Q_PROPERTY(QString soldDocumentLabel READ soldDocumentLabel NOTIFY postSaleDialogChanged)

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

    static inline const QString Route = QStringLiteral("/payment");
    static constexpr double creditThreshold = 0.001;
    static constexpr double receiptLimit = 700.0;

    // `arguments`: the route's arguments ({"total": double}). The
    // collaborators are looked up in the container.
    explicit PaymentController(QVariantMap arguments = {}, QObject *parent = nullptr);
    ~PaymentController() override;

    // The route's binding: sets the arguments and starts onInit() once.
    void start(const QVariantMap &arguments);

    void setTimings(Timings timings) { m_timings = timings; }

    // Start-up: waits for the payment methods and the default line; the
    // series, document types and printer settings load afterwards in the
    // background (initialized() when they have).
    QCoro::Task<void> onInit();
    // Disposes what the screen held; called when the controller leaves.
    void onClose();

    // --- reads -----------------------------------------------------------
    double totalAmount() const { return m_totalAmount; }
    double receivedAmount() const { return m_receivedAmount; }
    double changeAmount() const { return m_changeAmount; }
    double remainingAmount() const { return m_remainingAmount; }
    bool isCredit() const { return m_remainingAmount > creditThreshold; }
    QString totalText() const;
    QString changeText() const;
    QString remainingText() const;
    QString currencySymbol() const { return QStringLiteral("S/"); }

    QList<PaymentMethodItem> paymentMethods() const { return m_paymentMethods; }
    QVariantList paymentMethodsModel() const;
    QList<CatalogSelectionItem> paymentMethodTypes() const { return m_paymentMethodTypes; }
    QVariantList paymentMethodTypesModel() const;
    std::optional<CatalogSelectionItem> selectedQuickPayMethod() const { return m_selectedQuickPayMethod; }
    QString selectedQuickPayCode() const;

    QList<CatalogSelectionItem> documentTypes() const { return m_documentTypes; }
    QVariantList documentTypesModel() const;
    std::optional<CatalogSelectionItem> selectedDocumentType() const { return m_selectedDocumentType; }
    int selectedDocumentTypeIndex() const;
    QString selectedDocumentTypeId() const;
    QVariantMap selectedDocumentTypeModel() const;
    QList<Serie> seriesList() const { return m_seriesList; }
    QStringList availableSeries() const { return m_availableSeries; }
    QString selectedSeries() const { return m_selectedSeries; }
    DateTime selectedDate() const { return m_selectedDate; }
    QDateTime selectedDateValue() const { return m_selectedDate.toQDateTime(); }
    QString selectedDateText() const;
    QDateTime firstAllowedDate() const;
    QString firstAllowedDateText() const;
    QDateTime lastAllowedDate() const;
    QString allowedRangeText() const;

    QString customerName() const;

    bool isLoading() const { return m_isLoading; }
    bool isProcessing() const { return m_isProcessing; }

    bool directPrintEnabled() const { return m_directPrintEnabled; }
    bool showPostSaleModal() const { return m_showPostSaleModal; }
    std::optional<PrinterDevice> selectedPrinter() const { return m_selectedPrinter; }
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    QString selectedPrinterName() const { return m_selectedPrinter ? m_selectedPrinter->name : QString(); }
    int selectedMode() const { return m_selectedMode; }
    QString printerLineText() const;
    QString printerLineKind() const;
    qint64 establishmentId() const { return m_establishmentId; }

    bool addDialogOpen() const { return m_addDialogOpen; }
    int addDialogMethodIndex() const { return m_addDialogMethodIndex; }
    QString addDialogAmountText() const { return m_addDialogAmountText; }

    bool postSaleDialogOpen() const { return m_postSaleDialogOpen; }
    QString soldDocumentLabel() const;
    std::optional<Document> soldDocument() const { return m_soldDocument; }

    bool pdfDialogOpen() const { return m_pdfDialogOpen; }
    QString pdfStatusMessage() const { return m_pdfStatusMessage; }
    QString pdfDocumentLabel() const { return m_pdfDocumentLabel; }

    // --- payment lines ---------------------------------------------------
    // Opens the add-payment dialog (request state above); `phone` is unused
    // by the controller (the view sizes the dialog).
    Q_INVOKABLE void showAddPaymentDialog();
    // The dialog's "Agregar": `text` trimmed and parsed (unparsable is 0).
    // Above 0: adds the line (or refuses it with its own warning) and closes
    // the dialog, giving true. Otherwise warns "El monto debe ser mayor a 0",
    // keeps the dialog open and gives false.
    Q_INVOKABLE bool confirmAddPayment(int methodIndex, const QString &text);
    Q_INVOKABLE void cancelAddPayment();
    // Adds a line of the method with that code, or refuses it with a
    // warning (0 or less; above the remaining amount). True when added.
    Q_INVOKABLE bool addPaymentMethod(const QString &methodCode, double amount);
    bool addPaymentMethod(const CatalogSelectionItem &method, double amount);
    // Sets the amount of the line with that id (no check against the
    // remaining amount); nothing when there is none.
    Q_INVOKABLE void updatePaymentMethodAmount(const QString &lineId, double amount);
    // Removes the lines with that id.
    Q_INVOKABLE void removePaymentMethod(const QString &lineId);
    // The amount editor, desktop dialog: `text` trimmed and parsed; above 0
    // sets the line's amount and gives true (close the dialog); otherwise
    // changes nothing and gives false (the dialog stays open).
    Q_INVOKABLE bool submitLineAmount(const QString &lineId, const QString &text);
    // The amount editor on phones and tablets: opens the shared numeric
    // keypad titled "Editar monto - " + the method's description and applies
    // what was typed as submitLineAmount does.
    Q_INVOKABLE void editLineWithKeypad(const QString &lineId);

    // Quick pay: one line of the whole total in that method ("01", "14",
    // "15", or the catalogue's first method when the code is absent).
    Q_INVOKABLE void payWithCash();
    Q_INVOKABLE void payWithYape();
    Q_INVOKABLE void payWithPlin();
    Q_INVOKABLE void handleQuickPay(const QString &methodCode);
    void handleQuickPay(const CatalogSelectionItem &method);
    Q_INVOKABLE bool isQuickPayMethodSelected(const QString &code) const;

    // Labels. getPaymentIcon gives an icon name of the Icon widget: "money"
    // ("01"), "card" ("02", "03"), "phone" ("14", "15"), "payment" (others).
    Q_INVOKABLE QString getPaymentIcon(const QString &code) const;
    Q_INVOKABLE QString getPaymentAbbreviation(const QString &description) const;
    Q_INVOKABLE QString getDocumentShortName(const QString &description) const;

    // --- document type and date --------------------------------------------
    // Selects the type at that index and its series; out of range ignored.
    Q_INVOKABLE void selectDocumentType(int index);
    // Sets the issue date when it lies in the allowed window, else warns
    // "Solo se permiten fechas desde YYYY-MM-DD hasta hoy".
    Q_INVOKABLE void setDate(const QDateTime &date);
    void setDate(const DateTime &date);

    // --- paying ------------------------------------------------------------
    // The pay button. Does nothing while a payment runs.
    Q_INVOKABLE void pay();
    // Leaves the screen without paying (the cart stays as it was).
    Q_INVOKABLE void cancel();
    // Direct printing switch; stores the preference "directPrintEnabled".
    Q_INVOKABLE void toggleDirectPrint(bool value);

    // --- post-sale dialog --------------------------------------------------
    // "Compartir": makes or finds the sold document's ticket PDF and offers
    // it to the share sheet; the dialog stays open.
    Q_INVOKABLE void shareSoldDocument();
    // Prints the sold document's ticket again.
    Q_INVOKABLE void printSoldDocument();
    // "Nueva venta": removes this controller and opens "/pos" clearing the
    // stack.
    Q_INVOKABLE void newSale();

    // The operations behind the invokables, for awaiting in tests.
    QCoro::Task<void> payAsync();
    QCoro::Task<void> shareDocument(Document document);
    QCoro::Task<ShareResult> shareFile(QString path, Document document, QString format);
    QVariantList getDocumentPayments() const;

signals:
    void amountsChanged();
    void paymentMethodsChanged();
    void paymentMethodTypesChanged();
    void selectedQuickPayMethodChanged();
    void documentTypesChanged();
    void selectedDocumentTypeChanged();
    void selectedDateChanged();
    void customerChanged();
    void isLoadingChanged();
    void isProcessingChanged();
    void printerSettingsChanged();
    void addDialogChanged();
    void postSaleDialogChanged();
    void pdfDialogChanged();
    // The background loads of onInit() have finished.
    void initialized();
    // A payment finished (stored or refused); `stored` when a sale was kept.
    void paymentFinished(bool stored);

private:
    QCoro::Task<void> initializePaymentData();
    QCoro::Task<void> loadInitialData();
    QCoro::Task<void> loadSeries();
    QCoro::Task<void> loadDocumentTypes();
    void loadPrinterSettings();
    void initializeDefaultPayment();
    void initializeQuickPayDefault();
    void filterAndOrderDocumentTypes(const QList<CatalogSelectionItem> &types);
    void updateSeriesForDocumentType();
    void updateReceivedAmount();
    void calculateRemainingAmount();
    void linesChanged();
    CatalogSelectionItem methodOrFirst(const QString &code) const;
    std::optional<CatalogSelectionItem> methodByCode(const QString &code) const;

    QCoro::Task<void> processPrintPayment(Document document);
    QCoro::Task<void> handleDirectPrint(Document document, QString label);
    static QCoro::Task<void> finalRefreshes();
    QCoro::Task<QString> sharePdfLocallyWithPath(Document document, QString format);
    QCoro::Task<Company> getCurrentCompany();
    QCoro::Task<Establishment> getCurrentEstablishment();
    // Shows the message, opens "/pos" clearing the stack and drops this
    // controller from the container (it is deleted later): the caller must
    // not touch members afterwards.
    static void leaveForPos(const QString &message, SnackbarType type);
    PosController *pos() const;

    void setProcessing(bool on);
    void setLoading(bool on);
    void setPdfStatus(const QString &message);
    void setPdfLabel(const QString &label);
    void setPdfDialogOpen(bool open);
    void setPostSaleDialog(std::optional<Document> document);

    Timings m_timings;
    QVariantMap m_arguments;

    std::shared_ptr<SerieRepository> m_serieRepository;
    std::shared_ptr<DocumentRepository> m_documentRepository;
    std::shared_ptr<CatalogsRepository> m_catalogsRepository;
    std::shared_ptr<CashRepository> m_cashRepository;
    std::shared_ptr<CashDocumentRepository> m_cashDocumentRepository;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<PdfService> m_pdfService;
    std::shared_ptr<CompanyRepository> m_companyRepository;
    std::shared_ptr<EstablishmentRepository> m_establishmentRepository;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<Logger> m_logger;

    double m_totalAmount = 0.0;
    double m_receivedAmount = 0.0;
    double m_changeAmount = 0.0;
    double m_remainingAmount = 0.0;
    QString m_receivedText;
    QList<PaymentMethodItem> m_paymentMethods;
    QList<CatalogSelectionItem> m_paymentMethodTypes;
    std::optional<CatalogSelectionItem> m_selectedQuickPayMethod;
    QList<CatalogSelectionItem> m_documentTypes;
    std::optional<CatalogSelectionItem> m_selectedDocumentType;
    int m_selectedDocumentTypeIndex = 0;
    QList<Serie> m_seriesList;
    QStringList m_availableSeries;
    QString m_selectedSeries;
    DateTime m_selectedDate;
    bool m_isLoading = true;
    bool m_isProcessing = false;
    bool m_directPrintEnabled = false;
    bool m_showPostSaleModal = true;
    std::optional<PrinterDevice> m_selectedPrinter;
    int m_selectedMode = -1;
    qint64 m_establishmentId = 1;
    bool m_changeListener = false;
    bool m_started = false;
    bool m_payRunning = false;

    bool m_addDialogOpen = false;
    int m_addDialogMethodIndex = -1;
    QString m_addDialogAmountText;

    bool m_postSaleDialogOpen = false;
    std::optional<Document> m_soldDocument;
    bool m_saleStored = false;
    // The sale's key (its external_id), made once when the cart is first
    // paid and kept while the cart is unchanged: "Cobrar" pressed again
    // after an error sends the same sale, never a second one.
    QString m_saleKey;
    QByteArray m_saleKeyCart;

    bool m_pdfDialogOpen = false;
    QString m_pdfStatusMessage = QStringLiteral("Generando PDF...");
    QString m_pdfDocumentLabel;
};
