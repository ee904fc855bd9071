#include "payment_controller.h"

#include "app/screen_support.h"

#include "cashes_controller.h"
#include "documents_controller.h"
#include "pos_controller.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "core/router.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"
#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "remote/catalogs_repository.h"
#include "remote/company_repository.h"
#include "remote/connectivity_service.h"
#include "remote/document_repository.h"
#include "remote/establishment_repository.h"
#include "remote/item_repository.h"
#include "remote/serie_repository.h"
#include "remote/sync_service.h"
#include "shell/file_sharer.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <QCoroTimer>

#include <chrono>
#include <cmath>

namespace {

// What a sale is, without what changes between two presses of "Cobrar" on
// the same cart (times, the payments' date, ids, its number, its key).
QVariant withoutVolatileKeys(const QVariant &value)
{
    static const QStringList volatileKeys{QStringLiteral("external_id"), QStringLiteral("created_at"),
                                          QStringLiteral("updated_at"),  QStringLiteral("time_of_issue"),
                                          QStringLiteral("id"),          QStringLiteral("number"),
                                          QStringLiteral("document_id"), QStringLiteral("date_of_payment")};
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (const QString &key : volatileKeys)
            map.remove(key);
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withoutVolatileKeys(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withoutVolatileKeys(item);
        return list;
    }
    return value;
}

QByteArray saleFingerprint(const Document &document)
{
    return Json::encode(withoutVolatileKeys(document.toMapForApiLocal()));
}


const QString cashCode = QStringLiteral("01");
const QString yapeCode = QStringLiteral("14");
const QString plinCode = QStringLiteral("15");
const QString invalidCartMessage =
    QStringLiteral("Hay productos con cantidad o precio inválido (vacio o 0). Revise el carrito de compras.");

QString money(double value)
{
    return NumberText::money(value);
}

// Text typed into an amount box: trimmed, grouping commas dropped;
// unparsable text is 0.
double parseAmount(const QString &text)
{
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char(','));
    return NumberText::parseDecimal(cleaned).value_or(0.0);
}

QString dateText(const DateTime &date)
{
    const DateTime::Fields f = date.toLocal().fields();
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

DateTime todayMidnight()
{
    const DateTime::Fields f = DateTime::now().toLocal().fields();
    return DateTime::local(f.year, f.month, f.day).value_or(DateTime::now());
}

DateTime firstAllowed()
{
    const DateTime::Fields f = DateTime::now().toLocal().fields();
    return DateTime::local(f.year, f.month, f.day - 3).value_or(DateTime::now());
}

QVariantMap catalogEntry(const CatalogSelectionItem &item)
{
    return {{QStringLiteral("id"), item.id}, {QStringLiteral("description"), item.description}};
}

QString documentLabel(const Document &document)
{
    return DocumentsController::documentLabel(document);
}

} // namespace

PaymentController::PaymentController(QVariantMap arguments, QObject *parent)
    : QObject(parent),
      m_arguments(std::move(arguments)),
      m_serieRepository(Container::findOrNull<SerieRepository>()),
      m_documentRepository(Container::findOrNull<DocumentRepository>()),
      m_catalogsRepository(Container::findOrNull<CatalogsRepository>()),
      m_cashRepository(Container::findOrNull<CashRepository>()),
      m_cashDocumentRepository(Container::findOrNull<CashDocumentRepository>()),
      m_connectivity(Container::findOrNull<ConnectivityService>()),
      m_pdfService(Container::findOrNull<PdfService>()),
      m_companyRepository(Container::findOrNull<CompanyRepository>()),
      m_establishmentRepository(Container::findOrNull<EstablishmentRepository>()),
      m_logger(Logger::shared()),
      m_selectedDate(DateTime::now())
{
    if (PosController *screen = pos())
        connect(screen, &PosController::customerChanged, this, &PaymentController::customerChanged);
}

PaymentController::~PaymentController() = default;

PosController *PaymentController::pos() const
{
    return Container::findOrNull<PosController>().get();
}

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
    m_selectedMode = int(preferences->getIntOr(QStringLiteral("selectedMode"), -1));
    m_establishmentId = preferences->getIntOr(QStringLiteral("establishmentId"), 1);
    if (m_selectedMode == 2) {
        try {
            m_syncService = Container::find<SyncService>();
        } catch (...) {
            m_logger->error(QStringLiteral("Error al obtener el servicio de sincronización: ") + currentErrorText());
        }
    }
    emit printerSettingsChanged();

    co_await initializePaymentData();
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

QCoro::Task<void> PaymentController::initializePaymentData()
{
    QPointer<PaymentController> self(this);
    QList<QVariantMap> rows;
    if (m_catalogsRepository)
        rows = co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("payment_method_types"));
    if (!self)
        co_return;
    m_paymentMethodTypes.clear();
    for (const QVariantMap &row : std::as_const(rows)) {
        try {
            m_paymentMethodTypes.append(CatalogSelectionItem::fromMap(row));
        } catch (...) {
            m_logger->warning(QStringLiteral("[PaymentController] Método de pago no válido: ") + currentErrorText());
        }
    }
    emit paymentMethodTypesChanged();

    if (m_arguments.contains(QStringLiteral("total"))) {
        m_totalAmount = m_arguments.value(QStringLiteral("total")).toDouble();
        m_receivedAmount = m_totalAmount;
        m_changeAmount = 0.0;
        initializeDefaultPayment();
    }
    emit amountsChanged();
}

void PaymentController::initializeDefaultPayment()
{
    if (m_paymentMethodTypes.isEmpty())
        return;
    m_paymentMethods = {PaymentMethodItem::create(methodOrFirst(cashCode), m_totalAmount)};
    m_remainingAmount = 0.0;
    updateReceivedAmount();
    emit paymentMethodsChanged();
    emit amountsChanged();
}

void PaymentController::initializeQuickPayDefault()
{
    if (m_paymentMethodTypes.isEmpty())
        return;
    m_selectedQuickPayMethod = methodOrFirst(cashCode);
    emit selectedQuickPayMethodChanged();
}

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

QCoro::Task<void> PaymentController::loadSeries()
{
    QPointer<PaymentController> self(this);
    QList<Serie> series;
    QString failure;
    try {
        if (!m_serieRepository)
            throw AppException(QStringLiteral("no hay repositorio de series"));
        series = co_await m_serieRepository->getSeries();
    } catch (...) {
        failure = currentErrorText();
    }
    if (!self)
        co_return;
    m_seriesList.clear();
    if (!failure.isEmpty()) {
        m_logger->error(QStringLiteral("Error al cargar las series: ") + failure);
        showSnackbarNow(QStringLiteral("Error al cargar las series: ") + failure, SnackbarType::error);
        co_return;
    }
    for (const Serie &serie : std::as_const(series)) {
        if (serie.establishmentId == m_establishmentId)
            m_seriesList.append(serie);
    }
}

QCoro::Task<void> PaymentController::loadDocumentTypes()
{
    QPointer<PaymentController> self(this);
    try {
        QList<QVariantMap> rows;
        if (m_catalogsRepository)
            rows = co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("cat_document_types"));
        if (!self)
            co_return;
        QList<CatalogSelectionItem> types;
        for (const QVariantMap &row : std::as_const(rows))
            types.append(CatalogSelectionItem::fromMap(row));
        filterAndOrderDocumentTypes(types);
        updateSeriesForDocumentType();
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error al cargar los tipos de documentos: ") + error);
        showSnackbarNow(QStringLiteral("Error al cargar los tipos de documentos: ") + error, SnackbarType::error);
    }
}

void PaymentController::filterAndOrderDocumentTypes(const QList<CatalogSelectionItem> &types)
{
    static const QStringList allowed = {QStringLiteral("FACTURA ELECTRÓNICA"),
                                        QStringLiteral("BOLETA DE VENTA ELECTRÓNICA"),
                                        QStringLiteral("NOTA DE VENTA")};
    auto position = [](const QString &description) {
        const QString upper = description.toUpper();
        for (qsizetype i = 0; i < allowed.size(); ++i) {
            if (upper.contains(allowed[i]))
                return int(i);
        }
        return -1;
    };
    QList<CatalogSelectionItem> kept;
    for (const CatalogSelectionItem &type : types) {
        const bool hasSeries = std::any_of(m_seriesList.cbegin(), m_seriesList.cend(),
                                           [&](const Serie &s) { return s.documentTypeId == type.id; });
        if (hasSeries && position(type.description) >= 0)
            kept.append(type);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const CatalogSelectionItem &a, const CatalogSelectionItem &b) {
        return position(a.description) < position(b.description);
    });
    m_documentTypes = kept;

    auto firstContaining = [&](const QString &text) {
        for (qsizetype i = 0; i < m_documentTypes.size(); ++i) {
            if (m_documentTypes[i].description.toUpper().contains(text))
                return int(i);
        }
        return -1;
    };
    int index = -1;
    const PosController *screen = pos();
    if (screen && screen->selectedCustomerDocType() == QStringLiteral("6"))
        index = firstContaining(QStringLiteral("FACTURA"));
    if (index < 0) {
        const QString preferred = Preferences::instance()
                                      ->getStringOr(QStringLiteral("defaultReceiptType"), QStringLiteral("NOTA DE VENTA"))
                                      .toUpper();
        if (!preferred.isEmpty())
            index = firstContaining(preferred);
    }
    if (index < 0)
        index = firstContaining(QStringLiteral("NOTA DE VENTA"));
    if (index < 0 && !m_documentTypes.isEmpty())
        index = 0;
    m_selectedDocumentTypeIndex = std::max(index, 0);
    m_selectedDocumentType = index >= 0 ? std::optional(m_documentTypes[index]) : std::nullopt;
    emit documentTypesChanged();
    emit selectedDocumentTypeChanged();
}

void PaymentController::updateSeriesForDocumentType()
{
    m_availableSeries.clear();
    m_selectedSeries.clear();
    if (m_selectedDocumentType) {
        for (const Serie &serie : std::as_const(m_seriesList)) {
            if (serie.documentTypeId == m_selectedDocumentType->id)
                m_availableSeries.append(serie.number);
        }
        if (!m_availableSeries.isEmpty())
            m_selectedSeries = m_availableSeries.first();
    }
    emit selectedDocumentTypeChanged();
}

void PaymentController::loadPrinterSettings()
{
    const auto preferences = Preferences::instance();
    m_directPrintEnabled = preferences->getBoolOr(QStringLiteral("directPrintEnabled"), false);
    m_showPostSaleModal = preferences->getBoolOr(QStringLiteral("showPostSaleModal"), true);
    m_selectedPrinter = PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Payment);
    emit printerSettingsChanged();
}

// --- reads --------------------------------------------------------------------

QString PaymentController::totalText() const
{
    return currencySymbol() + QLatin1Char(' ') + money(m_totalAmount);
}

QString PaymentController::changeText() const
{
    return currencySymbol() + QLatin1Char(' ') + (m_changeAmount >= 0 ? money(m_changeAmount) : QStringLiteral("0"));
}

QString PaymentController::remainingText() const
{
    return (isCredit() ? QStringLiteral("Crédito: ") : QStringLiteral("Restante: ")) + currencySymbol()
           + QLatin1Char(' ') + money(m_remainingAmount);
}

QVariantList PaymentController::paymentMethodsModel() const
{
    QVariantList list;
    for (const PaymentMethodItem &line : m_paymentMethods) {
        const QString abbreviation = getPaymentAbbreviation(line.method.description);
        list.append(QVariantMap{{QStringLiteral("id"), line.id},
                                {QStringLiteral("code"), line.method.id},
                                {QStringLiteral("description"), line.method.description},
                                {QStringLiteral("amount"), line.amount},
                                {QStringLiteral("abbreviation"), abbreviation},
                                {QStringLiteral("icon"), getPaymentIcon(line.method.id)},
                                {QStringLiteral("label"),
                                 abbreviation + QStringLiteral(": ") + currencySymbol() + money(line.amount)},
                                {QStringLiteral("editable"), true}});
    }
    return list;
}

QVariantList PaymentController::paymentMethodTypesModel() const
{
    QVariantList list;
    for (const CatalogSelectionItem &method : m_paymentMethodTypes) {
        QVariantMap entry = catalogEntry(method);
        entry.insert(QStringLiteral("abbreviation"), getPaymentAbbreviation(method.description));
        entry.insert(QStringLiteral("icon"), getPaymentIcon(method.id));
        list.append(entry);
    }
    return list;
}

QString PaymentController::selectedQuickPayCode() const
{
    return m_selectedQuickPayMethod ? m_selectedQuickPayMethod->id : QString();
}

QVariantList PaymentController::documentTypesModel() const
{
    QVariantList list;
    for (const CatalogSelectionItem &type : m_documentTypes) {
        QVariantMap entry = catalogEntry(type);
        entry.insert(QStringLiteral("shortName"), getDocumentShortName(type.description));
        list.append(entry);
    }
    return list;
}

int PaymentController::selectedDocumentTypeIndex() const
{
    return m_selectedDocumentType ? m_selectedDocumentTypeIndex : -1;
}

QString PaymentController::selectedDocumentTypeId() const
{
    return m_selectedDocumentType ? m_selectedDocumentType->id : QString();
}

QVariantMap PaymentController::selectedDocumentTypeModel() const
{
    if (!m_selectedDocumentType)
        return {};
    QVariantMap entry = catalogEntry(*m_selectedDocumentType);
    entry.insert(QStringLiteral("shortName"), getDocumentShortName(m_selectedDocumentType->description));
    return entry;
}

QString PaymentController::selectedDateText() const
{
    return dateText(m_selectedDate);
}

QDateTime PaymentController::firstAllowedDate() const
{
    return firstAllowed().toQDateTime();
}

QString PaymentController::firstAllowedDateText() const
{
    return dateText(firstAllowed());
}

QDateTime PaymentController::lastAllowedDate() const
{
    return todayMidnight().toQDateTime();
}

QString PaymentController::allowedRangeText() const
{
    return QStringLiteral("Rango permitido: ") + dateText(firstAllowed()) + QStringLiteral(" hasta hoy");
}

QString PaymentController::customerName() const
{
    const PosController *screen = pos();
    return screen ? screen->selectedCustomerName() : QString();
}

QString PaymentController::printerLineText() const
{
    const QString kind = printerLineKind();
    if (kind == QStringLiteral("server"))
        return QStringLiteral("Impresión en Servidor");
    if (kind == QStringLiteral("printer"))
        return m_selectedPrinter->name;
    return QStringLiteral("Sin impresora seleccionada");
}

QString PaymentController::printerLineKind() const
{
    if (m_selectedMode == 1 && !m_directPrintEnabled)
        return QStringLiteral("server");
    return m_selectedPrinter ? QStringLiteral("printer") : QStringLiteral("none");
}

QString PaymentController::soldDocumentLabel() const
{
    return m_soldDocument ? documentLabel(*m_soldDocument) : QString();
}

// --- payment lines -------------------------------------------------------------

CatalogSelectionItem PaymentController::methodOrFirst(const QString &code) const
{
    if (const auto method = methodByCode(code))
        return *method;
    return m_paymentMethodTypes.isEmpty() ? CatalogSelectionItem{} : m_paymentMethodTypes.first();
}

std::optional<CatalogSelectionItem> PaymentController::methodByCode(const QString &code) const
{
    for (const CatalogSelectionItem &method : m_paymentMethodTypes) {
        if (method.id == code)
            return method;
    }
    return std::nullopt;
}

void PaymentController::updateReceivedAmount()
{
    double sum = 0.0;
    for (const PaymentMethodItem &line : std::as_const(m_paymentMethods))
        sum += line.amount;
    m_receivedAmount = sum;
    m_receivedText = money(sum);
    m_changeAmount = m_receivedAmount - m_totalAmount;
}

void PaymentController::calculateRemainingAmount()
{
    double sum = 0.0;
    for (const PaymentMethodItem &line : std::as_const(m_paymentMethods))
        sum += line.amount;
    m_remainingAmount = m_totalAmount - sum;
}

void PaymentController::linesChanged()
{
    updateReceivedAmount();
    calculateRemainingAmount();
    emit paymentMethodsChanged();
    emit amountsChanged();
}

void PaymentController::showAddPaymentDialog()
{
    m_addDialogAmountText = money(m_remainingAmount > 0 ? m_remainingAmount : m_totalAmount);
    m_addDialogMethodIndex = -1;
    if (!m_paymentMethodTypes.isEmpty()) {
        const CatalogSelectionItem proposed = methodOrFirst(cashCode);
        for (qsizetype i = 0; i < m_paymentMethodTypes.size(); ++i) {
            if (m_paymentMethodTypes[i].id == proposed.id) {
                m_addDialogMethodIndex = int(i);
                break;
            }
        }
    }
    m_addDialogOpen = true;
    emit addDialogChanged();
}

bool PaymentController::confirmAddPayment(int methodIndex, const QString &text)
{
    const double amount = parseAmount(text);
    if (amount <= 0) {
        showSnackbarNow(QStringLiteral("El monto debe ser mayor a 0"), SnackbarType::warning);
        return false;
    }
    if (methodIndex >= 0 && methodIndex < m_paymentMethodTypes.size())
        addPaymentMethod(m_paymentMethodTypes[methodIndex], amount);
    cancelAddPayment();
    return true;
}

void PaymentController::cancelAddPayment()
{
    m_addDialogOpen = false;
    emit addDialogChanged();
}

bool PaymentController::addPaymentMethod(const QString &methodCode, double amount)
{
    const auto method = methodByCode(methodCode);
    return addPaymentMethod(method.value_or(CatalogSelectionItem{methodCode, QString()}), amount);
}

bool PaymentController::addPaymentMethod(const CatalogSelectionItem &method, double amount)
{
    if (amount <= 0) {
        showSnackbarNow(QStringLiteral("El monto debe ser mayor a 0"), SnackbarType::warning);
        return false;
    }
    // Compared in cents: 9.20 − 5 is 4.1999… in binary and 4.20 must pass.
    if (std::llround(amount * 100) > std::llround(m_remainingAmount * 100)) {
        showSnackbarNow(QStringLiteral("El monto supera el restante: S/ ") + money(m_remainingAmount),
                        SnackbarType::warning);
        return false;
    }
    m_paymentMethods.append(PaymentMethodItem::create(method, amount));
    linesChanged();
    return true;
}

void PaymentController::updatePaymentMethodAmount(const QString &lineId, double amount)
{
    for (PaymentMethodItem &line : m_paymentMethods) {
        if (line.id == lineId) {
            line.amount = amount;
            linesChanged();
            return;
        }
    }
}

void PaymentController::removePaymentMethod(const QString &lineId)
{
    m_paymentMethods.removeIf([&](const PaymentMethodItem &line) { return line.id == lineId; });
    linesChanged();
}

bool PaymentController::submitLineAmount(const QString &lineId, const QString &text)
{
    const double amount = parseAmount(text);
    if (amount <= 0)
        return false;
    updatePaymentMethodAmount(lineId, amount);
    return true;
}

void PaymentController::editLineWithKeypad(const QString &lineId)
{
    QString description;
    QString current;
    for (const PaymentMethodItem &line : std::as_const(m_paymentMethods)) {
        if (line.id == lineId) {
            description = line.method.description;
            current = money(line.amount);
        }
    }
    if (current.isEmpty())
        return;
    QPointer<PaymentController> self(this);
    auto edit = [](QPointer<PaymentController> self, QString lineId, QString title, QString current) -> QCoro::Task<void> {
        const std::optional<QString> typed = co_await showNumericKeyboardModal(true, title);
        if (self)
            self->submitLineAmount(lineId, typed.value_or(current));
    };
    detached(edit(self, lineId, QStringLiteral("Editar monto - ") + description, current),
             QStringLiteral("PaymentController.editLineWithKeypad"));
}

void PaymentController::payWithCash()
{
    handleQuickPay(methodOrFirst(cashCode));
}

void PaymentController::payWithYape()
{
    handleQuickPay(methodOrFirst(yapeCode));
}

void PaymentController::payWithPlin()
{
    handleQuickPay(methodOrFirst(plinCode));
}

void PaymentController::handleQuickPay(const QString &methodCode)
{
    handleQuickPay(methodOrFirst(methodCode));
}

void PaymentController::handleQuickPay(const CatalogSelectionItem &method)
{
    if (m_paymentMethodTypes.isEmpty())
        return;
    m_paymentMethods = {PaymentMethodItem::create(method, m_totalAmount)};
    linesChanged();
    showSnackbarNow(QStringLiteral("Método de pago: ") + method.description, SnackbarType::info);
    m_selectedQuickPayMethod = method;
    emit selectedQuickPayMethodChanged();
}

bool PaymentController::isQuickPayMethodSelected(const QString &code) const
{
    return m_selectedQuickPayMethod && m_selectedQuickPayMethod->id == code;
}

QString PaymentController::getPaymentIcon(const QString &code) const
{
    if (code == QStringLiteral("01"))
        return QStringLiteral("money");
    if (code == QStringLiteral("02") || code == QStringLiteral("03"))
        return QStringLiteral("card");
    if (code == QStringLiteral("14") || code == QStringLiteral("15"))
        return QStringLiteral("phone");
    return QStringLiteral("payment");
}

QString PaymentController::getPaymentAbbreviation(const QString &description) const
{
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("EFECTIVO"), QStringLiteral("Efectivo")},
        {QStringLiteral("TARJETA DE CRÉDITO"), QStringLiteral("T. Crédito")},
        {QStringLiteral("TARJETA DE DÉBITO"), QStringLiteral("T. Débito")},
        {QStringLiteral("YAPE"), QStringLiteral("Yape")},
        {QStringLiteral("PLIN"), QStringLiteral("Plin")},
        {QStringLiteral("TRANSFERENCIA"), QStringLiteral("Transfer")},
    };
    const QString upper = description.toUpper();
    for (const auto &[key, label] : keys) {
        if (upper.contains(key))
            return label;
    }
    return description.size() <= 8 ? description : description.left(8) + QStringLiteral("...");
}

QString PaymentController::getDocumentShortName(const QString &description) const
{
    const QString upper = description.toUpper();
    if (upper.contains(QStringLiteral("FACTURA")))
        return QStringLiteral("Factura");
    if (upper.contains(QStringLiteral("BOLETA")))
        return QStringLiteral("Boleta");
    if (upper.contains(QStringLiteral("NOTA DE VENTA")))
        return QStringLiteral("N. Venta");
    return description;
}

// --- document type and date ----------------------------------------------------------

void PaymentController::selectDocumentType(int index)
{
    if (index < 0 || index >= m_documentTypes.size())
        return;
    m_selectedDocumentTypeIndex = index;
    m_selectedDocumentType = m_documentTypes[index];
    updateSeriesForDocumentType();
}

void PaymentController::setDate(const QDateTime &date)
{
    setDate(DateTime::fromQDateTime(date));
}

void PaymentController::setDate(const DateTime &date)
{
    const DateTime first = firstAllowed();
    if (date > todayMidnight() || date < first) {
        showSnackbarNow(QStringLiteral("Solo se permiten fechas desde ") + dateText(first)
                            + QStringLiteral(" hasta hoy"),
                        SnackbarType::warning);
        return;
    }
    m_selectedDate = date.toLocal();
    emit selectedDateChanged();
}

void PaymentController::toggleDirectPrint(bool value)
{
    m_directPrintEnabled = value;
    Preferences::instance()->setBool(QStringLiteral("directPrintEnabled"), value);
    emit printerSettingsChanged();
}

// --- paying ---------------------------------------------------------------------------

QVariantList PaymentController::getDocumentPayments() const
{
    QVariantList payments;
    for (const PaymentMethodItem &line : m_paymentMethods) {
        double change = 0.0;
        if (line.method.id == cashCode)
            change = m_changeAmount >= 0 ? m_changeAmount : 0.0;
        payments.append(QVariantMap{{QStringLiteral("payment_method_type_id"), line.method.id},
                                    {QStringLiteral("description"), line.method.description},
                                    {QStringLiteral("amount"), line.amount},
                                    {QStringLiteral("change"), change}});
    }
    return payments;
}

void PaymentController::setProcessing(bool on)
{
    if (m_isProcessing == on)
        return;
    m_isProcessing = on;
    emit isProcessingChanged();
}

void PaymentController::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged();
}

void PaymentController::pay()
{
    detached(payAsync(), QStringLiteral("PaymentController.pay"));
}

QCoro::Task<void> PaymentController::payAsync()
{
    // One payment at a time, and none after a sale was stored.
    if (m_payRunning || m_saleStored)
        co_return;
    QPointer<PaymentController> self(this);
    QPointer<PosController> screen(pos());
    if (!screen) {
        showSnackbarNow(QStringLiteral("Ocurrió un error al procesar el pago: no hay carrito activo"),
                        SnackbarType::error);
        co_return;
    }

    // 1. Credit.
    double paid = 0.0;
    for (const PaymentMethodItem &line : std::as_const(m_paymentMethods))
        paid += line.amount;
    const double outstanding = m_totalAmount - paid;
    const bool credit = outstanding > creditThreshold;
    if (credit) {
        m_logger->info(QStringLiteral("Venta con crédito: ")
                       + (m_paymentMethods.isEmpty()
                              ? QStringLiteral("La venta se registrará completamente a crédito (") + currencySymbol()
                                    + QLatin1Char(' ') + money(m_totalAmount) + QStringLiteral(").")
                              : QStringLiteral("El saldo pendiente (") + currencySymbol() + QLatin1Char(' ')
                                    + money(outstanding) + QStringLiteral(") se registrará como crédito.")));
    }

    // The cart must hold a sale: lines, a total above 0, and every line with
    // a quantity and a unit price above 0.
    const Cart cart = screen->currentCart();
    bool validCart = !cart.items.isEmpty() && screen->total() > 0;
    for (const CartItem &line : cart.items) {
        const double unitPrice = line.customPrice.value_or(line.selectedUnitType.price1.value_or(0.0));
        if (!(line.quantity > 0) || !(unitPrice > 0))
            validCart = false;
    }
    if (!validCart) {
        showSnackbarNow(invalidCartMessage, SnackbarType::error);
        co_return;
    }

    // The cashier the sale belongs to.
    const std::optional<qint64> userId = NumberText::parseInteger(
        Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
    if (!userId) {
        showSnackbarNow(QStringLiteral("No se pudo identificar al usuario. Vuelva a iniciar sesión."),
                        SnackbarType::error);
        co_return;
    }

    // 2. Stock, in base units, against the stock as stored now: the copy a
    // line took when it entered the cart is out of date once anything sold
    // the product since (a parked cart, another cart, another device).
    if (screen->stockControl()) {
        QHash<qint64, double> needed;
        for (const CartItem &line : cart.items)
            needed[line.item.id.value_or(0)] += line.quantity * line.selectedUnitType.quantityUnit.value_or(1.0);
        QHash<qint64, double> stored;
        m_payRunning = true; // a second press waits for this check
        try {
            auto items = Container::find<ItemRepository>();
            const qint64 warehouse = screen->establishmentId();
            for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
                const auto item = co_await items->getItemWithUnitTypesById(it.key(), warehouse);
                stored.insert(it.key(), item ? item->stock.value_or(0.0) : 0.0);
            }
        } catch (...) {
            const QString error = currentErrorText();
            if (!self)
                co_return;
            m_payRunning = false;
            m_logger->error(QStringLiteral("No se pudo verificar el stock: ") + error);
            showSnackbarNow(QStringLiteral("No se pudo verificar el stock: ") + error, SnackbarType::error);
            co_return;
        }
        if (!self)
            co_return;
        m_payRunning = false;
        if (!screen)
            co_return;
        QStringList shortages;
        for (const CartItem &line : cart.items) {
            const double available = stored.value(line.item.id.value_or(0));
            if (available < needed.value(line.item.id.value_or(0))) {
                const QString text = QStringLiteral("Stock insuficiente para ") + line.item.description.value_or(QString())
                                     + QStringLiteral(". Disponible: ") + NumberText::fromDouble(available);
                if (!shortages.contains(text))
                    shortages.append(text);
            }
        }
        if (!shortages.isEmpty()) {
            showSnackbarNow(shortages.join(QLatin1Char('\n')), SnackbarType::error);
            co_return;
        }
    }

    m_payRunning = true;
    setProcessing(true);
    auto logger = m_logger;
    auto documents = m_documentRepository;
    auto cashLinks = m_cashDocumentRepository;
    auto connectivity = m_connectivity;
    auto syncService = m_syncService;
    const bool online = connectivity && connectivity->isConnected();
    bool stored = false;
    std::optional<Document> readBack;
    QString storedFailure;

    try {
        // 4. The series of the selected code.
        std::optional<Serie> serie;
        for (const Serie &candidate : std::as_const(m_seriesList)) {
            if (candidate.number == m_selectedSeries) {
                serie = candidate;
                break;
            }
        }
        if (!serie)
            throw AppException(QStringLiteral("No se encontró la serie seleccionada"));

        // 5. The document.
        const QVariantList payments = getDocumentPayments();
        const DateTime issued = m_selectedDate;
        const QString typeCode = m_selectedDocumentType ? m_selectedDocumentType->id : QString();
        Document document = co_await screen->generateDocumentFromCurrentCart(serie->documentTypeId, serie->number,
                                                                              payments);
        if (!self || !screen)
            throw AppException(QStringLiteral("La pantalla de pago se cerró"));
        document.dateOfIssue = issued;
        document.dateOfDue = issued;
        document.paymentConditionId = credit ? QStringLiteral("02") : QStringLiteral("01");
        document.userId = *userId;

        // 6. Customer rules.
        const QString customerType = screen->selectedCustomerDocType();
        QString refusal;
        if (typeCode == QStringLiteral("03") && document.total > receiptLimit && customerType == QStringLiteral("0"))
            refusal = QStringLiteral("La boleta de venta supera los S/ 700, seleccione un cliente con DNI o RUC.");
        else if (typeCode == QStringLiteral("01") && customerType != QStringLiteral("6"))
            refusal = QStringLiteral("Seleccione cliente con RUC: Para emitir una factura es necesario que el cliente tenga RUC.");

        if (!refusal.isEmpty()) {
            showSnackbarNow(refusal, SnackbarType::error);
        } else {
            // 8. Store: the document, its lines, payments, stock, series
            // number and its link to the cashier's open cash session, in one
            // transaction of the store.
            if (!documents)
                throw AppException(QStringLiteral("Error al crear el documento."));
            // The same cart paid again keeps its key: a sale whose first
            // attempt was stored (its answer lost) is not stored twice.
            const QByteArray cart = saleFingerprint(document);
            if (m_saleKey.isEmpty() || cart != m_saleKeyCart) {
                m_saleKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
                m_saleKeyCart = cart;
            }
            document.externalId = m_saleKey;
            const qint64 id = (co_await documents->createDocument(document)).value_or(0);
            if (id == 0)
                throw AppException(QStringLiteral("Error al crear el documento."));
            stored = true;
            if (self) {
                m_saleStored = true;
                m_saleKey.clear(); // the next sale gets its own key
                m_saleKeyCart.clear();
            }
            if (online && cashLinks)
                detached(cashLinks->syncLocalChanges(), QStringLiteral("CashDocumentRepository.syncLocalChanges"));

            // 10. Read back and print.
            readBack = co_await documents->getDocumentWithRelationsById(id);
            if (!readBack) {
                logger->error(QStringLiteral("No se pudo obtener el documento creado con ID: ") + QString::number(id)
                              + QStringLiteral(". El documento existe localmente pero no se pudo recuperar para "
                                               "imprimir/mostrar."));
            } else if (self) {
                try {
                    co_await processPrintPayment(*readBack);
                } catch (...) {
                    logger->error(QStringLiteral("Error al imprimir comprobante: ") + currentErrorText());
                }
            }
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (!stored) {
            logger->error(QStringLiteral("Ocurrió un error al procesar el pago: ") + error);
            showSnackbarNow(QStringLiteral("Ocurrió un error al procesar el pago: ") + error, SnackbarType::error);
        } else {
            logger->error(QStringLiteral("Error después de registrar la venta: ") + error);
            storedFailure = error;
        }
    }

    if (stored) {
        // The sold cart goes before the sale screen shows again.
        if (screen)
            screen->removeSoldCartAndCleanupEmpty();
        if (self) {
            setProcessing(false);
            m_payRunning = false;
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
        if (syncService && online) {
            SyncService::Options options;
            options.model = SyncService::Model::Document;
            options.searchQuery = QString();
            detached(syncService->startFullBackgroundSync(options), QStringLiteral("SyncService documentos"));
        }
    } else if (self) {
        setProcessing(false);
        m_payRunning = false;
    }

    co_await finalRefreshes();
    if (self)
        emit paymentFinished(stored);
}

QCoro::Task<void> PaymentController::finalRefreshes()
{
    if (auto cashes = Container::findOrNull<CashesController>()) {
        try {
            co_await cashes->loadTotalSales();
            const auto open = cashes->myOpenCash();
            if (open && open->id)
                co_await cashes->fetchActiveCashReport(*open->id);
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error actualizando la caja: ") + currentErrorText());
        }
    }
    if (auto documentsScreen = Container::findOrNull<DocumentsController>()) {
        try {
            co_await documentsScreen->forceRefreshDocuments();
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error actualizando documentos: ") + currentErrorText());
        }
    }
    if (auto saleScreen = Container::findOrNull<PosController>()) {
        try {
            co_await saleScreen->refreshAllSections();
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error actualizando la pantalla de venta: ") + currentErrorText());
        }
    }
}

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
            const bool printed = co_await Container::find<DocumentsController>()->printTicket(document);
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

QCoro::Task<void> PaymentController::handleDirectPrint(Document document, QString label)
{
    if (!m_selectedPrinter) {
        showSnackbarNow(QStringLiteral("Impresión directa habilitada pero no hay impresora configurada."),
                        SnackbarType::warning);
        co_return;
    }
    try {
        const bool printed = co_await Container::find<DocumentsController>()->printTicket(document);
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
    auto reprint = [](Document document) -> QCoro::Task<void> {
        if (auto documentsScreen = Container::findOrNull<DocumentsController>())
            co_await documentsScreen->printTicket(document);
    };
    detached(reprint(*m_soldDocument), QStringLiteral("PaymentController.printSoldDocument"));
}

void PaymentController::newSale()
{
    m_postSaleDialogOpen = false;
    emit postSaleDialogChanged();
    Router::current().offAllNamed(QStringLiteral("/pos"));
    Container::remove<PaymentController>();
}

// --- sharing --------------------------------------------------------------------------

void PaymentController::setPdfStatus(const QString &message)
{
    m_pdfStatusMessage = message;
    emit pdfDialogChanged();
}

void PaymentController::setPdfLabel(const QString &label)
{
    m_pdfDocumentLabel = label;
    emit pdfDialogChanged();
}

void PaymentController::setPdfDialogOpen(bool open)
{
    m_pdfDialogOpen = open;
    emit pdfDialogChanged();
}

void PaymentController::setPostSaleDialog(std::optional<Document> document)
{
    m_soldDocument = std::move(document);
    m_postSaleDialogOpen = m_soldDocument.has_value();
    emit postSaleDialogChanged();
}

void PaymentController::shareSoldDocument()
{
    if (m_soldDocument)
        detached(shareDocument(*m_soldDocument), QStringLiteral("PaymentController.shareDocument"));
}

QCoro::Task<Company> PaymentController::getCurrentCompany()
{
    std::optional<Company> company;
    try {
        if (m_companyRepository)
            company = co_await m_companyRepository->getCompany();
    } catch (...) {
        m_logger->warning(QStringLiteral("No se pudo leer la empresa: ") + currentErrorText());
    }
    co_return company.value_or(Company{});
}

QCoro::Task<Establishment> PaymentController::getCurrentEstablishment()
{
    if (m_establishmentRepository) {
        try {
            co_return co_await m_establishmentRepository->getEstablishment(m_establishmentId);
        } catch (...) {
            // Logged by the repository; the ticket carries the default branch.
        }
    }
    Establishment fallback;
    fallback.id = 1;
    fallback.description = QStringLiteral("Default");
    fallback.code = QStringLiteral("0000");
    fallback.printerDocumentType01 = true;
    fallback.printerDocumentType03 = true;
    fallback.printerDocumentType80 = true;
    co_return fallback;
}

QCoro::Task<void> PaymentController::shareDocument(Document document)
{
    QPointer<PaymentController> self(this);
    const QString kind = QStringLiteral("ticket");
    const QString format = QStringLiteral("TICKET");
    setPdfDialogOpen(true);
    try {
        std::optional<Document> full;
        if (m_documentRepository)
            full = co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
        if (!self)
            co_return;
        const Company company = co_await getCurrentCompany();
        const Establishment establishment = co_await getCurrentEstablishment();
        if (!self)
            co_return;
        if (!full)
            throw AppException(QStringLiteral("No se pudo obtener los datos completos del documento"));
        setPdfLabel(documentLabel(*full));
        setPdfStatus(QStringLiteral("Preparando documento..."));
        const int mode = int(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1));

        if (full->documentItems.isEmpty()) {
            setPdfDialogOpen(false);
            showSnackbarNow(QStringLiteral("El documento no tiene items para generar PDF"), SnackbarType::warning);
        } else {
            QString path;
            setPdfStatus(QStringLiteral("Buscando archivo en caché..."));
            if (const auto stored = PdfStorage::existing(*full, kind)) {
                path = *stored;
                setPdfStatus(QStringLiteral("Archivo encontrado, preparando para compartir..."));
            } else if (mode == 1) {
                try {
                    setPdfStatus(QStringLiteral("Obteniendo datos del documento..."));
                    setPdfStatus(QStringLiteral("Generando PDF en servidor local..."));
                    const std::optional<QByteArray> bytes =
                        co_await m_documentRepository->generatePdfOnLocalServer(company, *full, establishment, format);
                    if (!self)
                        co_return;
                    if (!bytes || bytes->isEmpty())
                        throw AppException(QStringLiteral("No se pudo generar el PDF en el servidor local"));
                    setPdfStatus(QStringLiteral("Guardando PDF..."));
                    path = PdfStorage::save(*bytes, *full, kind);
                } catch (...) {
                    m_logger->error(QStringLiteral("Error al generar PDF en servidor local: ") + currentErrorText());
                }
                if (path.isEmpty()) {
                    setPdfStatus(QStringLiteral("Generando PDF localmente..."));
                    path = co_await sharePdfLocallyWithPath(*full, format);
                }
            } else {
                setPdfStatus(QStringLiteral("Generando PDF localmente..."));
                path = co_await sharePdfLocallyWithPath(*full, format);
            }
            if (!self)
                co_return;

            setPdfStatus(QStringLiteral("Verificando archivo..."));
            const QFileInfo info(path);
            if (!info.exists())
                throw AppException(QStringLiteral("El archivo no se creó correctamente: ") + PdfStorage::nativePath(path));
            if (info.size() == 0)
                throw AppException(QStringLiteral("El archivo está vacío"));

            setPdfDialogOpen(false);
            setPdfStatus(QStringLiteral("Preparando para compartir..."));
            if (m_timings.closeDialogPause > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.closeDialogPause));
            if (!self)
                co_return;
            switch (co_await shareFile(path, *full, format)) {
            case ShareResult::error:
                showSnackbarNow(QStringLiteral("Error al compartir"), SnackbarType::error);
                break;
            case ShareResult::cancelled:
                showSnackbarNow(QStringLiteral("Compartir cancelado"), SnackbarType::info);
                break;
            case ShareResult::success:
                showSnackbarNow(QStringLiteral("Ticket compartido correctamente"), SnackbarType::success);
                break;
            }
        }
    } catch (...) {
        const QString error = currentErrorText();
        Logger::shared()->error(QStringLiteral("Error al compartir: ") + error);
        if (self)
            setPdfDialogOpen(false);
        showSnackbarNow(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
    }
    if (!self)
        co_return;
    m_pdfDocumentLabel.clear();
    m_pdfStatusMessage.clear();
    emit pdfDialogChanged();
}

QCoro::Task<QString> PaymentController::sharePdfLocallyWithPath(Document document, QString format)
{
    QPointer<PaymentController> self(this);
    try {
        setPdfStatus(QStringLiteral("Obteniendo datos del documento..."));
        std::optional<Document> full = co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
        const Company company = co_await getCurrentCompany();
        const Establishment establishment = co_await getCurrentEstablishment();
        if (!self)
            throw AppException(QStringLiteral("La pantalla de pago se cerró"));
        setPdfStatus(QStringLiteral("Creando PDF..."));
        if (!m_pdfService)
            throw AppException(QStringLiteral("Error al generar archivo: servicio de PDF no disponible"));
        // Rendered here and kept under the document's safe name in the
        // ticket folder, where the next share finds it.
        const ResponseModel result = co_await m_pdfService->createExampleInvoiceObject(
            company, full.value_or(document), establishment, format, false);
        if (!result.success)
            throw AppException(QStringLiteral("Error al generar archivo: ") + result.message);
        if (self)
            setPdfStatus(QStringLiteral("Guardando archivo..."));
        co_return PdfStorage::save(result.bytes.value_or(QByteArray()), full.value_or(document), QStringLiteral("ticket"));
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error generando PDF localmente para compartir: ") + currentErrorText());
        throw;
    }
}

QCoro::Task<PaymentController::ShareResult> PaymentController::shareFile(QString path, Document document,
                                                                         QString format)
{
    Q_UNUSED(format);
    try {
        if (!QFileInfo::exists(path))
            co_return ShareResult::error;
        std::shared_ptr<FileSharer> sharer = registeredFileSharer();
        const QString label = documentLabel(document);
        const bool shared = sharer->share(PdfStorage::nativePath(path), QStringLiteral("Comprobante: ") + label);
        co_return shared ? ShareResult::success : ShareResult::error;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al compartir: ") + currentErrorText());
        co_return ShareResult::error;
    }
}
