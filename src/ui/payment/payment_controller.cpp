/*
 * Drives the payment screen from its start-up to the way back to the sale screen. start() reads
 * the preferences and payment data, and payAsync() then checks cart, cashier and stock, stores the
 * document, prints it and removes the sold cart. A stored sale ends in the post-sale dialog or at
 * "/pos"; a failed one leaves the cart to be paid again. The controller can be destroyed while a
 * coroutine waits, so the payment path holds a QPointer to it and works on local copies after a
 * wait. m_payRunning and m_saleStored together keep one sale from being paid twice.
 */
#include "payment_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "sale/sale_cart.h"
#include "sale/sale_document.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/logger.h"
#include "core/money.h"
#include "core/preferences.h"
#include "core/router.h"
#include "models/app_exception.h"
#include "printing/printer_service.h"
#include "shell/ticket_printer.h"
#include "remote/connectivity_service.h"
#include "remote/document_repository.h"
#include "remote/sync_service.h"

#include <QPointer>

PaymentController::PaymentController(QVariantMap arguments, QObject *parent)
    : PaymentSharing(parent),
      m_arguments(std::move(arguments)),
      m_connectivity(Container::findOrNull<ConnectivityService>()),
      m_rules(std::make_shared<SaleRules>()),
      m_ticketPrinter(std::make_shared<TicketPrinter>()),
      m_soldLines(new CartLinesModel(this))
{
    // customerName() reads the name from the cart, so a change there has to be passed on as this
    // controller's own signal.
    if (SaleCart *screen = cart())
        screen->watchCustomer(this, [this] { emit customerChanged(); });
}

PaymentController::~PaymentController() = default;

// Only the first call counts. onInit() runs at once up to its first wait and sets m_started before
// that, so a second call right after finds it set.
void PaymentController::start(const QVariantMap &arguments)
{
    if (m_started)
        return;
    m_arguments = arguments;
    detached(onInit(), QStringLiteral("PaymentController.onInit"));
}

// --- start-up ---------------------------------------------------------------

QCoro::Task<void> PaymentController::onInit()
{
    m_started = true;
    QPointer<PaymentController> self(this);
    const auto preferences = Preferences::instance();
    // The fallback -1 matches neither mode tested in this code (1 and 2), so an unset preference
    // selects no special path.
    m_selectedMode = int(preferences->getIntOr(QStringLiteral("selectedMode"), -1));
    m_establishmentId = preferences->getIntOr(QStringLiteral("establishmentId"), 1);
    if (m_selectedMode == 2) {
        try {
            m_syncService = Container::find<SyncService>();
        } catch (...) {
            // A missing service does not stop the start-up; payAsync() tests the pointer before it
            // starts a synchronisation.
            m_logger->error(QStringLiteral("Error al obtener el servicio de sincronización: ") + currentErrorText());
        }
    }
    // The printer line depends on the mode just read, so views are told now; loadPrinterSettings()
    // signals again once the other keys are read.
    emit printerSettingsChanged();

    // The payment data must be there before the quick-pay default is set below. Series and
    // document types load last and detached, so they do not hold this method up.
    co_await initializePaymentData(m_arguments);
    if (!self)
        co_return;
    m_changeListener = true;
    loadPrinterSettings();
    initializeQuickPayDefault();
    detached(loadInitialData(), QStringLiteral("PaymentController.loadInitialData"));
}

void PaymentController::onClose()
{
    m_changeListener = false;
    m_receivedText.clear();
}

// The series come first, and a failure there skips the document types. Loading still ends and
// initialized() is still emitted after an error, so a listener cannot take that signal as proof
// that the data arrived.
QCoro::Task<void> PaymentController::loadInitialData()
{
    QPointer<PaymentController> self(this);
    setLoading(true);
    try {
        co_await loadSeries();
        if (!self)
            co_return;
        co_await loadDocumentTypes();
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error al cargar datos iniciales: ") + error);
        showSnackbarNow(QStringLiteral("Error al cargar datos iniciales: ") + error, SnackbarType::error);
    }
    if (!self)
        co_return;
    setLoading(false);
    emit initialized();
}

// Without saved values, direct printing is off and the post-sale dialog is on.
void PaymentController::loadPrinterSettings()
{
    const auto preferences = Preferences::instance();
    m_directPrintEnabled = preferences->getBoolOr(QStringLiteral("directPrintEnabled"), false);
    m_showPostSaleModal = preferences->getBoolOr(QStringLiteral("showPostSaleModal"), true);
    m_selectedPrinter = PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Payment);
    emit printerSettingsChanged();
}

// --- reads --------------------------------------------------------------------

QString PaymentController::customerName() const
{
    // Once the sale is stored the sold cart is removed from the sale screen, so the name comes
    // from the copy made by keepSoldSale().
    if (m_showsSoldSale)
        return m_soldCustomerName;
    const SaleCart *screen = cart();
    return screen ? screen->selectedCustomerName() : QString();
}

QString PaymentController::printerLineText() const
{
    const QString kind = printerLineKind();
    if (kind == QStringLiteral("server"))
        return QStringLiteral("Impresión en Servidor");
    // The kind "printer" is returned only when m_selectedPrinter is set, so it can be read here
    // without a test.
    if (kind == QStringLiteral("printer"))
        return m_selectedPrinter->name;
    return QStringLiteral("Sin impresora seleccionada");
}

QString PaymentController::printerLineKind() const
{
    // Mode 1 without direct printing shows the server even when a printer is selected; with direct
    // printing on, the selected printer decides.
    if (m_selectedMode == 1 && !m_directPrintEnabled)
        return QStringLiteral("server");
    return m_selectedPrinter ? QStringLiteral("printer") : QStringLiteral("none");
}

QString PaymentController::soldDocumentLabel() const
{
    return m_soldDocument ? documentLabel(*m_soldDocument) : QString();
}

// The new value applies to the next payment at once, because processPrintPayment() reads this
// member and not the preference.
void PaymentController::toggleDirectPrint(bool value)
{
    m_directPrintEnabled = value;
    Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), value);
    emit printerSettingsChanged();
}

// --- paying ---------------------------------------------------------------------------

void PaymentController::setProcessing(bool on)
{
    updateProperty(this, m_isProcessing, on, &PaymentController::isProcessingChanged);
}

void PaymentController::setLoading(bool on)
{
    updateProperty(this, m_isLoading, on, &PaymentController::isLoadingChanged);
}

void PaymentController::pay()
{
    detached(payAsync(), QStringLiteral("PaymentController.pay"));
}

// Runs one payment in order: checks that store nothing, the storing itself, then printing and
// leaving. The early returns for a missing or invalid cart, an unknown cashier or short stock end
// without paymentFinished, so that signal reports only attempts that got past the checks.
QCoro::Task<void> PaymentController::payAsync()
{
    // One payment at a time, and none after a sale was stored.
    if (m_payRunning || m_saleStored)
        co_return;
    QPointer<PaymentController> self(this);
    // The wait shows from the press: the stock check reads the store (on a
    // client device, the shop server) before anything is stored. A second
    // press meanwhile does nothing.
    m_payRunning = true;
    setProcessing(true);
    // Undoes the two settings above on each early return. It captures the QPointer by value, so
    // calling it after the controller is gone does nothing.
    const auto stopWaiting = [self] {
        if (!self)
            return;
        self->m_payRunning = false;
        self->setProcessing(false);
    };
    std::weak_ptr<SaleCart> screen = Container::findOrNull<SaleCart>();
    // The coroutine's frame holds this strong reference, so the cart object stays valid across the
    // waits below even if the container drops it.
    const std::shared_ptr<SaleCart> cartScreen = screen.lock();
    if (!cartScreen) {
        stopWaiting();
        showSnackbarNow(QStringLiteral("Ocurrió un error al procesar el pago: no hay carrito activo"),
                        SnackbarType::error);
        co_return;
    }

    // 1. Credit.
    const double outstanding = SaleRules::outstanding(m_totalAmount, m_paymentMethods);
    // Credit does not stop the payment. It is logged here and later decides the document's payment
    // condition.
    const bool credit = SaleRules::isCredit(m_totalAmount, m_paymentMethods);
    if (credit) {
        m_logger->info(QStringLiteral("Venta con crédito: ")
                       + (m_paymentMethods.isEmpty()
                              ? QStringLiteral("La venta se registrará completamente a crédito (") + Money::text(m_totalAmount) + QStringLiteral(").")
                              : QStringLiteral("El saldo pendiente (") + Money::text(outstanding) + QStringLiteral(") se registrará como crédito.")));
    }

    // A copy taken before the first wait, so the validity and stock checks judge the same lines.
    const Cart cart = cartScreen->currentCart();
    if (!SaleRules::isValidCart(cart, cartScreen->total())) {
        stopWaiting();
        showSnackbarNow(SaleRules::invalidCartMessage, SnackbarType::error);
        co_return;
    }

    // The cashier the sale belongs to.
    const std::optional<qint64> userId = SaleRules::cashierId();
    // Tested before anything is stored, which is what makes reading *userId for the document valid
    // below.
    if (!userId) {
        stopWaiting();
        showSnackbarNow(QStringLiteral("No se pudo identificar al usuario. Vuelva a iniciar sesión."),
                        SnackbarType::error);
        co_return;
    }

    // 2. Stock, in base units, against the stock as stored now.
    if (cartScreen->stockControl()) {
        QStringList shortages;
        try {
            shortages = co_await m_rules->checkStock(cart, cartScreen->establishmentId());
        } catch (...) {
            // A read that failed (the shop server out of reach): nothing is
            // stored and the cart stays; said as the failure it is.
            const QString error = currentErrorText();
            // Members such as m_logger may be touched only after this test, since the controller
            // can be destroyed during the stock read.
            if (!self)
                co_return;
            stopWaiting();
            m_logger->error(QStringLiteral("Ocurrió un error al procesar el pago: ") + error);
            showSnackbarNow(QStringLiteral("Ocurrió un error al procesar el pago: ") + error, SnackbarType::error);
            co_return;
        }
        if (!self)
            co_return;
        if (screen.expired()) {
            stopWaiting();
            co_return;
        }
        if (!shortages.isEmpty()) {
            // All shortages are shown in one message, one per line, and the payment can be tried
            // again afterwards.
            stopWaiting();
            showSnackbarNow(shortages.join(QLatin1Char('\n')), SnackbarType::error);
            co_return;
        }
    }

    // From here the work must be able to finish without the controller, so what it needs is copied
    // into the coroutine's frame as shared pointers.
    auto logger = m_logger;
    const std::shared_ptr<SaleRules> rules = m_rules;
    // Decided once, so that the storing and the synchronisation after it act on the same answer.
    const bool online = m_connectivity && m_connectivity->isConnected();
    auto syncService = m_syncService;
    auto documents = m_documentRepository;
    // Gives a later exception its meaning: while false, nothing was sold and the cart stays; once
    // true, the sale exists and must not be offered for payment again.
    bool stored = false;
    std::optional<Document> readBack;
    QString storedFailure;
    bool noOpenSession = false;

    try {
        // 4. The series of the selected code.
        const std::optional<Serie> serie = SaleRules::serieByCode(seriesList(), selectedSeries());
        // The exception lands in the general handler below with stored still false, so the user
        // sees the text and keeps the cart.
        if (!serie)
            throw AppException(QStringLiteral("No se encontró la serie seleccionada"));

        // 5. The document.
        const QString typeCode = selectedDocumentTypeId();
        Document document =
            SaleDocument::forCashier(cartScreen->currentCart(), cartScreen->igvRate(), cartScreen->establishmentId(),
                                     serie->documentTypeId, serie->number, getDocumentPayments());
        document.dateOfIssue = selectedDate();
        document.dateOfDue = selectedDate();
        document.paymentConditionId = SaleRules::paymentConditionId(credit);
        document.userId = *userId;

        // 6. Customer rules.
        const QString refusal =
            SaleRules::customerRefusal(typeCode, document.total, cartScreen->selectedCustomerDocType());
        // An empty text means the customer is accepted. A refusal leaves stored false, so the flow
        // goes on to the unlocking branch and the screen stays open for a correction.
        if (!refusal.isEmpty()) {
            showSnackbarNow(refusal, SnackbarType::error);
        } else {
            // 8. Store, under the sale's key.
            const qint64 id = co_await rules->store(document, online);
            // Set directly after the store returns, before any step that can throw, so a failure
            // in reading back or printing is not taken for a failed sale.
            stored = true;
            if (self) {
                // Set only on success: a store that throws skips both this flag and forgetKey(),
                // so the next attempt is let through and this code has not dropped the key.
                m_saleStored = true;
                rules->forgetKey(); // the next sale gets its own key
            }

            // 10. Read back and print.
            if (!documents)
                throw AppException(QStringLiteral("Error al crear el documento."));
            readBack = co_await documents->getDocumentWithRelationsById(id);
            // A document that cannot be read back is only logged at this point; the empty readBack
            // later selects the warning on leaving.
            if (!readBack) {
                logger->error(QStringLiteral("No se pudo obtener el documento creado con ID: ") + QString::number(id)
                              + QStringLiteral(". El documento existe localmente pero no se pudo recuperar para "
                                               "imprimir/mostrar."));
            } else if (self) {
                // A printing error is caught here so that storedFailure stays empty and the sale
                // still ends as a success.
                try {
                    co_await processPrintPayment(*readBack);
                } catch (...) {
                    logger->error(QStringLiteral("Error al imprimir comprobante: ") + currentErrorText());
                }
            }
        }
    } catch (const NoOpenCashSessionException &refusal) {
        // Only the store refuses so: nothing of the sale was kept.
        noOpenSession = true;
        logger->warning(QStringLiteral("Ocurrió un error al procesar el pago: ") + refusal.message());
        showSnackbarNow(QStringLiteral("Ocurrió un error al procesar el pago: ") + refusal.message(),
                        SnackbarType::error);
    } catch (...) {
        const QString error = currentErrorText();
        if (!stored) {
            logger->error(QStringLiteral("Ocurrió un error al procesar el pago: ") + error);
            showSnackbarNow(QStringLiteral("Ocurrió un error al procesar el pago: ") + error, SnackbarType::error);
        } else {
            logger->error(QStringLiteral("Error después de registrar la venta: ") + error);
            // Kept for the message on leaving, which tells the user that the sale is registered
            // although something after it failed.
            storedFailure = error;
        }
    }

    if (stored) {
        // The sold cart goes before the sale screen shows again (nothing
        // of it may be sold twice); this screen keeps showing it.
        if (auto soldFrom = screen.lock()) {
            // Must come before the removal below, because it copies the lines, customer and totals
            // out of the cart.
            if (self)
                keepSoldSale(*soldFrom);
            // Runs even when the controller is gone: the sale is stored, so its cart must go in
            // any case.
            soldFrom->removeSoldCartAndCleanupEmpty();
        }
        if (self) {
            // Ending the wait does not allow another payment, since m_saleStored stays true.
            setProcessing(false);
            m_payRunning = false;
            // Three endings: the dialog when it is enabled and the document was read back without
            // a failure, a success message when only the dialog is turned off, and otherwise a
            // warning with the reason.
            if (readBack && m_showPostSaleModal && storedFailure.isEmpty()) {
                m_soldDocument = readBack;
                m_postSaleDialogOpen = true;
                emit postSaleDialogChanged();
            } else if (readBack && storedFailure.isEmpty()) {
                leaveForPos(QStringLiteral("Venta registrada correctamente"), SnackbarType::success);
            } else {
                leaveForPos(QStringLiteral("Venta registrada. No se pudo mostrar ni imprimir el comprobante: ")
                                + (storedFailure.isEmpty() ? QStringLiteral("no se pudo leer el documento guardado")
                                                           : storedFailure),
                            SnackbarType::warning);
            }
            // From here this controller may be gone.
        }
        // Uses the local copies because leaveForPos() may have destroyed the controller. The
        // synchronisation is detached, so the rest of the payment does not wait for it.
        if (syncService && online) {
            SyncService::Options options;
            options.model = SyncService::Model::Document;
            options.searchQuery = QString();
            detached(syncService->startFullBackgroundSync(options), QStringLiteral("SyncService documentos"));
        }
    } else if (self) {
        // Stays empty unless the store refused for want of a session. Comparing an empty optional
        // with false gives false, so cancel() below runs only after an actual answer of "not
        // open".
        std::optional<bool> sessionOpen;
        if (noOpenSession) {
            // Refused for want of an open cash session (closed on another
            // device, or by the owner): the sale screen's gate checks again,
            // under the waiting dialog.
            sessionOpen = co_await DataChanges::instance().openSessionChanged();
        }
        // Tested again because the controller may have gone during the wait for the session check.
        if (self) {
            setProcessing(false);
            m_payRunning = false;
            // No session: back to the sale screen, where the gate's
            // cash-opening form covers the cart, which stays as it was to be
            // paid once a session is open.
            if (sessionOpen == false)
                cancel();
        }
    }

    // The cash session's totals, the documents and the stock changed.
    co_await SaleRules::announceSale();
    // Leaving the screen can already have destroyed the controller, in which case no signal is
    // sent. After a failed attempt this reports false.
    if (self)
        emit paymentFinished(stored);
}

// Takes the printer and the document by value and touches no member, so a detached print can
// finish after the controller is removed.
QCoro::Task<bool> PaymentController::printTicket(std::shared_ptr<TicketPrinter> printer, Document document)
{
    co_return co_await printer->printTicket(std::move(document));
}

// The removal comes last because it can destroy this object; neither this method nor its callers
// may use a member afterwards.
void PaymentController::leaveForPos(const QString &message, SnackbarType type)
{
    showSnackbarNow(message, type);
    Router::current().offAllNamed(QStringLiteral("/pos"));
    Container::remove<PaymentController>();
}

void PaymentController::cancel()
{
    onClose();
    // The page leaves first (its binding drops this controller); then the
    // registration goes when no binding held it.
    Router::current().back();
    Container::remove<PaymentController>();
}

// --- printing -----------------------------------------------------------------------

QCoro::Task<void> PaymentController::processPrintPayment(Document document)
{
    const QString label = documentLabel(document);
    try {
        // The printer keys may have changed in the settings since start-up.
        m_selectedPrinter =
            PrinterService::loadSelectedPrinter(*Preferences::instance(), PrinterService::SavedPrinterReader::Payment);
        emit printerSettingsChanged();
        if (!m_directPrintEnabled)
            co_return;
        if (m_selectedMode == 1 && !m_selectedPrinter) {
            QPointer<PaymentController> self(this);
            const bool printed = co_await printTicket(m_ticketPrinter, document);
            // A result of false shows no message here.
            if (printed)
                showSnackbarNow(QStringLiteral("Impresión enviada al servidor local: ") + label, SnackbarType::success);
            co_return;
        }
        if (!m_selectedPrinter) {
            showSnackbarNow(QStringLiteral("Impresión habilitada pero no hay impresora seleccionada."),
                            SnackbarType::warning);
            co_return;
        }
        co_await handleDirectPrint(document, label);
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error en proceso de impresión para documento ") + label + QStringLiteral(": ")
                        + error);
        showSnackbarNow(QStringLiteral("Error en proceso de impresión para documento ") + label + QStringLiteral(": ")
                            + error,
                        SnackbarType::error);
    }
}

// An exception while printing is only logged, so processPrintPayment() does not see it. The logger
// comes from Logger::shared(), which needs no member of a controller that may be gone by then.
QCoro::Task<void> PaymentController::handleDirectPrint(Document document, QString label)
{
    if (!m_selectedPrinter) {
        showSnackbarNow(QStringLiteral("Impresión directa habilitada pero no hay impresora configurada."),
                        SnackbarType::warning);
        co_return;
    }
    try {
        const bool printed = co_await printTicket(m_ticketPrinter, document);
        if (printed)
            showSnackbarNow(QStringLiteral("Impresión en curso: ") + label, SnackbarType::success);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error en impresión directa: ") + currentErrorText());
    }
}

void PaymentController::printSoldDocument()
{
    if (!m_soldDocument)
        return;
    // Prints again from the kept document, whatever the direct-print setting says, and does not
    // wait for the result.
    detached(printTicket(m_ticketPrinter, *m_soldDocument), QStringLiteral("PaymentController.printSoldDocument"));
}

// Closes the dialog and tells the views while the controller still exists, then leaves and removes
// it as the last step.
void PaymentController::newSale()
{
    m_postSaleDialogOpen = false;
    emit postSaleDialogChanged();
    Router::current().offAllNamed(QStringLiteral("/pos"));
    Container::remove<PaymentController>();
}

// --- post-sale dialog -------------------------------------------------------------

void PaymentController::keepSoldSale(const SaleCart &cart)
{
    // The lines are copied into this screen's own model, so the list stays filled after the cart
    // is removed.
    QList<CartLinesModel::Row> rows;
    for (const CartItem &line : cart.currentCart().items)
        rows.append({line, QString(), QString(), 0});
    m_soldLines->setRows(rows, QString());
    m_soldCustomerName = cart.selectedCustomerName();
    m_soldSubtotal = cart.subtotal();
    m_soldIgv = cart.igv();
    m_soldTotal = cart.total();
    // Switches customerName() over to the copy. It is set after the copies and before the signals,
    // so views that read again find the sold sale's values.
    m_showsSoldSale = true;
    emit soldSaleChanged();
    emit customerChanged();
}

void PaymentController::setPostSaleDialog(std::optional<Document> document)
{
    m_soldDocument = std::move(document);
    // The dialog is open exactly when a document is given; an empty optional closes it and drops
    // the kept document.
    m_postSaleDialogOpen = m_soldDocument.has_value();
    emit postSaleDialogChanged();
}

void PaymentController::shareSoldDocument()
{
    if (m_soldDocument)
        detached(shareDocument(*m_soldDocument), QStringLiteral("PaymentController.shareDocument"));
}

