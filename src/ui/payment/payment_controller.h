#pragma once

#include "payment_sharing.h"

#include "core/ui_messages.h"
#include "printing/printer_device.h"
#include "ui/pos/pos_models.h"

#include <QPointer>

class ConnectivityService;
class SaleCart;
class SyncService;
class TicketPrinter;

// The payment screen ("/payment"): the payment lines and their amounts
// (PaymentLines), the document type, series and issue date
// (PaymentDocumentChoice), paying (the sale rules, storing the sale,
// printing) and the post-sale dialog with sharing (PaymentSharing).
//
// The view binds to the properties below and those of its parts, and calls
// the invokables; it holds no rules. Messages and questions go through
// UiMessages (drawn by the DialogHost). Dialogs that this controller opens
// are request state: the view draws a dialog while its "...Open" flag is
// true and answers through the matching invokable.
//
// Made per visit by the route's binding (see app/payment_binding.h), which
// hands it the route arguments (`total`) and starts it with onInit(). The
// cart it pays is the SaleCart registered in the container.
class PaymentController : public PaymentSharing
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /payment")

    // --- customer (from the sale screen's cart) ------------------------------
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)

    // --- state ---------------------------------------------------------------
    // True until the series and document types have loaded (or failed): the
    // view shows only "Cargando...".
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // A payment runs, from the press of "Pagar" (the stock check reads the
    // store first) until it is stored and printed or refused: the view shows
    // the waiting dialog ("Procesando venta...", "Por favor, espera un
    // momento."), which cannot be dismissed.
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

    // --- post-sale dialog (request state) ------------------------------------
    // Open after a stored sale when showPostSaleModal is on: "Venta
    // exitosa!" with "Compartir" (shareSoldDocument()) and "Nueva venta"
    // (newSale()). soldDocumentLabel is "B001-25".
    Q_PROPERTY(bool postSaleDialogOpen READ postSaleDialogOpen NOTIFY postSaleDialogChanged)
    Q_PROPERTY(QString soldDocumentLabel READ soldDocumentLabel NOTIFY postSaleDialogChanged)

    // --- the sale just stored ----------------------------------------------
    // The sale screen drops the sold cart as soon as the sale is stored and
    // moves on to its next cart; until this screen is left (the post-sale
    // dialog closed) it still shows the sale just made: showsSoldSale is
    // then true, soldLines holds the sold cart's lines, the sold* figures
    // its totals, and customerName stays the sold cart's customer.
    Q_PROPERTY(bool showsSoldSale READ showsSoldSale NOTIFY soldSaleChanged)
    Q_PROPERTY(CartLinesModel *soldLines READ soldLines CONSTANT)
    Q_PROPERTY(double soldSubtotal READ soldSubtotal NOTIFY soldSaleChanged)
    Q_PROPERTY(double soldIgv READ soldIgv NOTIFY soldSaleChanged)
    Q_PROPERTY(double soldTotal READ soldTotal NOTIFY soldSaleChanged)

public:
    static inline const QString Route = QStringLiteral("/payment");

    // `arguments`: the route's arguments ({"total": double}). The
    // collaborators are looked up in the container.
    explicit PaymentController(QVariantMap arguments = {}, QObject *parent = nullptr);
    ~PaymentController() override;

    // The route's binding: sets the arguments and starts onInit() once.
    void start(const QVariantMap &arguments);

    // Start-up: waits for the payment methods and the default line; the
    // series, document types and printer settings load afterwards in the
    // background (initialized() when they have).
    QCoro::Task<void> onInit();
    // Disposes what the screen held; called when the controller leaves.
    void onClose();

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

    bool postSaleDialogOpen() const { return m_postSaleDialogOpen; }
    QString soldDocumentLabel() const;
    std::optional<Document> soldDocument() const { return m_soldDocument; }

    bool showsSoldSale() const { return m_showsSoldSale; }
    CartLinesModel *soldLines() const { return m_soldLines; }
    double soldSubtotal() const { return m_soldSubtotal; }
    double soldIgv() const { return m_soldIgv; }
    double soldTotal() const { return m_soldTotal; }

    // --- paying ------------------------------------------------------------
    // The pay button. Does nothing while a payment runs. A sale refused
    // because its cashier has no open cash session keeps the cart and has
    // the sale screen's gate check again; when it finds none, the screen
    // goes back to the sale screen, where the cash-opening form shows.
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

    // The operation behind pay(), for awaiting in tests.
    QCoro::Task<void> payAsync();

    // Tests and the screen gallery only: the screen as while its data loads
    // and as while a sale is stored and printed (both pass too quickly to
    // be drawn on their own).
    void showLoadingState() { setLoading(true); }
    void showProcessingState() { setProcessing(true); }

signals:
    void customerChanged();
    void isLoadingChanged();
    void isProcessingChanged();
    void printerSettingsChanged();
    void postSaleDialogChanged();
    void soldSaleChanged();
    // The background loads of onInit() have finished.
    void initialized();
    // A payment finished (stored or refused); `stored` when a sale was kept.
    void paymentFinished(bool stored);

private:
    QCoro::Task<void> loadInitialData();
    void loadPrinterSettings();

    QCoro::Task<void> processPrintPayment(Document document);
    QCoro::Task<void> handleDirectPrint(Document document, QString label);
    // Shows the message, opens "/pos" clearing the stack and drops this
    // controller from the container (it is deleted later): the caller must
    // not touch members afterwards.
    static void leaveForPos(const QString &message, SnackbarType type);
    // Prints with `printer`, holding it until the print is over.
    static QCoro::Task<bool> printTicket(std::shared_ptr<TicketPrinter> printer, Document document);

    void setProcessing(bool on);
    void setLoading(bool on);
    void setPostSaleDialog(std::optional<Document> document);
    // Keeps the cart about to be dropped as the sale shown.
    void keepSoldSale(const SaleCart &cart);

    QVariantMap m_arguments;

    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<SaleRules> m_rules;
    // Shared with the prints under way, which may outlive this controller
    // (a reprint, then "Nueva venta").
    std::shared_ptr<TicketPrinter> m_ticketPrinter;

    bool m_isLoading = true;
    bool m_isProcessing = false;
    bool m_directPrintEnabled = false;
    bool m_showPostSaleModal = true;
    std::optional<PrinterDevice> m_selectedPrinter;
    int m_selectedMode = -1;
    bool m_changeListener = false;
    bool m_started = false;
    bool m_payRunning = false;

    bool m_postSaleDialogOpen = false;
    std::optional<Document> m_soldDocument;
    bool m_saleStored = false;

    bool m_showsSoldSale = false;
    CartLinesModel *m_soldLines;
    QString m_soldCustomerName;
    double m_soldSubtotal = 0;
    double m_soldIgv = 0;
    double m_soldTotal = 0;
};
