#include "document_routes.h"

#include "print_routes.h"
#include "route_helpers.h"

#include "core/container.h"
#include "core/logger.h"
#include "local/child_rows.h"
#include "local/database_helper.h"
#include "local/document_local_data_source.h"
#include "local/sql.h"
#include "models/app_exception.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/value_readers.h"
#include "printing/printer_service.h"
#include "remote/sync_service.h"

#include <cmath>

namespace {

const QString Prefix = QStringLiteral("/api/documents");

const QString ListError = QStringLiteral("Error obteniendo documentos paginados");
const QString NotFound = QStringLiteral("Documento no encontrado");
const QString ReadError = QStringLiteral("Error obteniendo documento por ID");
const QString Processed = QStringLiteral("Documento procesado exitosamente.");
const QString UpdateFailed = QStringLiteral("Error inesperado al actualizar el documento");
const QString ProcessFailed = QStringLiteral("Error inesperado procesando documento");
const QString Updated = QStringLiteral("Documento actualizado correctamente");
const QString UpdateError = QStringLiteral("Error actualizando documento");
const QString Deleted = QStringLiteral("Documento eliminado correctamente");
const QString DeleteError = QStringLiteral("Error eliminando documento");
const QString PdfIncomplete = QStringLiteral("Datos incompletos para generar PDF");
const QString PdfNoItems = QStringLiteral("El documento no tiene items para generar PDF");
const QString PdfError = QStringLiteral("Error generando PDF: ");
const QString PrintIncomplete = QStringLiteral("Datos incompletos para imprimir");
const QString PrintNoItems = QStringLiteral("El documento no tiene items para imprimir");
const QString NoPrinter =
    QStringLiteral("No se encontraron impresoras disponibles en el servidor. Configure una impresora primero.");
const QString PrintError = QStringLiteral("Error imprimiendo en servidor local: ");
const QString ConnectFailure = QStringLiteral("Exception: No se pudo conectar a la impresora del servidor: ");
const QString NoLines = QStringLiteral("El documento no tiene items");
const QString UnknownItem = QStringLiteral("Producto no encontrado: ");
const QString BadPaymentStatus = QStringLiteral("El estado (\"status\") de cada pago debe ser true o false");

// Search columns of the list: the number and the customer's name as sold.
const QStringList SearchColumns{QStringLiteral("number"), QStringLiteral("customer_name")};

QVariantMap listFilters(const ServerRequest &request)
{
    QVariantMap filters;
    RouteHelpers::addQueryFilters(filters, request,
                                  {QStringLiteral("document_type_id"), QStringLiteral("exclude_document_type_id"),
                                   QStringLiteral("series"), QStringLiteral("number"), QStringLiteral("state_type_id"),
                                   QStringLiteral("customer_id")});
    // Client devices name the customer by its back-office id; this
    // database's documents hold the customer's local id (none matches an
    // unknown customer).
    if (filters.contains(QStringLiteral("customer_id"))) {
        const QVariant local = Sql::scalar(DatabaseHelper::instance().database(),
                                           QStringLiteral("SELECT id FROM persons WHERE remote_id = ? LIMIT 1"),
                                           {filters.value(QStringLiteral("customer_id"))});
        filters.insert(QStringLiteral("customer_id"), local.isValid() && !local.isNull() ? local.toLongLong() : -1);
    }
    RouteHelpers::addRangeFilter(filters, request, QStringLiteral("date_of_issue"), QStringLiteral("start_date"),
             QStringLiteral("end_date"));
    RouteHelpers::addRangeFilter(filters, request, QStringLiteral("created_at"), QStringLiteral("start_created_at"),
             QStringLiteral("end_created_at"));
    return filters;
}

using Context = PrintRoutes::Context<DocumentLocalDataSource>;

ServerReply listDocuments(const Context &context, const ServerRequest &request)
{
    return RouteHelpers::searchedListPage(*context.store, request, listFilters, SearchColumns, *context.logger,
                                          ListError);
}

ServerReply readDocument(const Context &context, const ServerRequest &request)
{
    return RouteHelpers::recordEnvelope(
        [&] { return context.store->getDocumentWithRelationsById(RouteHelpers::pathId(request)); },
        QStringLiteral("Documento encontrado"), NotFound, ReadError);
}

// No shop sells or takes this much in one sale, line or payment: past it an
// amount or a quantity is a fault of the caller (a quantity of 1e16 would
// drive the product's stock to -1e16 for good).
constexpr double MaxAmount = 1e9;

// Why the lines of a new sale cannot be stored as sent, or none: it needs
// lines, and every line must name a product this shop has (the sale lowers
// its stock), hold more than 0 base units in its presentation (as the store
// reads it: an unreadable factor counts as 1) and take no more of it than
// MaxAmount. Updates are not judged here: a stored sale may hold lines of
// products this shop no longer has, and an annulment resends them.
std::optional<QString> refusedLines(const Context &context, const Document &document)
{
    if (document.documentItems.isEmpty())
        return NoLines;
    for (qsizetype i = 0; i < document.documentItems.size(); ++i) {
        const DocumentItem &line = document.documentItems.at(i);
        if (!Sql::selectOne(context.store->database(), QStringLiteral("SELECT 1 FROM items WHERE id = ?"),
                            {line.itemId}))
            return UnknownItem + QString::number(line.itemId);
        // A factor of 0 would sell without taking stock, a negative one
        // would add to it.
        if (!(context.store->quantityInBaseUnits(line.item, 1.0) > 0))
            return QStringLiteral("El campo quantity_unit de la presentación del ítem ") + QString::number(i + 1)
                + QStringLiteral(" debe ser un número mayor que 0");
        // The stock a line takes is its quantity in the units of its
        // presentation: bounded as the quantity is.
        const double taken = context.store->quantityInBaseUnits(line.item, line.quantity);
        if (!(std::fabs(taken) <= MaxAmount))
            return QStringLiteral("Número fuera de rango en el campo quantity del ítem ") + QString::number(i + 1)
                + QStringLiteral(" por quantity_unit de su presentación (máximo ") + QString::number(qint64(MaxAmount))
                + QLatin1Char(')');
    }
    return std::nullopt;
}

// Whether every payment of a sale's body has a status the sale can store
// as sent: true or false (1 or 0), or none (null or absent: an inactive
// payment). Any other value (a text, 0.5) would be stored as an inactive
// payment the caller did not mean. Payments of another shape are judged by
// the sale's reader.
bool paymentStatusesReadable(const QVariantMap &body)
{
    const QVariant payments = body.value(QStringLiteral("document_payments"));
    if (payments.typeId() != QMetaType::QVariantList)
        return true;
    for (const QVariant &entry : payments.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant status = entry.toMap().value(QStringLiteral("status"));
        if (isNullValue(status) || isBoolValue(status))
            continue;
        if (isIntValue(status) && (status.toLongLong() == 0 || status.toLongLong() == 1))
            continue;
        return false;
    }
    return true;
}

// ---- the numbers of a sale -------------------------------------------------------
// The sale's reader takes a text that is not a number ("abc") as 0, so a
// sale must be judged on its body, before it is read: a payment of "abc"
// would be stored as 0, a quantity of "dos" as 0, a user id of "abc" as
// user 0. Numeric texts ("4.50") are read as the numbers they hold.

namespace SaleNumbers {

// What a number field of a sale may hold. An absent or null value is the
// reader's default and passes, except where the field is required.
enum Rule {
    Whole,       // an integer, or a text holding one (an id, a number)
    Any,         // any number (a rate, a percentage)
    NotNegative, // an amount: 0 to MaxAmount
    AboveZero,   // a quantity sold, a rate: above 0, up to MaxAmount
    Percentage,  // a tax rate: 0 to 100
};

// A sale cannot be stored without what it sold for and what was paid: a
// missing total, unit price or payment would be stored as 0. A line without
// a quantity sells nothing.
constexpr bool Required = true;

struct Field {
    const char *key;
    Rule rule;
    bool required = false;
};

const Field Header[] = {
    {"id", Whole}, {"remote_id", Whole}, {"user_id", Whole}, {"establishment_id", Whole}, {"group_id", Whole},
    {"series_id", Whole}, {"number", Whole}, {"customer_id", Whole}, {"customer_remote_id", Whole},
    {"payment_method_type_id", Whole}, {"sale_note_id", Whole}, {"order_note_id", Whole}, {"quotation_id", Whole},
    {"exchange_rate_sale", Any},
    {"total_prepayment", NotNegative}, {"total_charge", NotNegative}, {"total_discount", NotNegative},
    {"total_exportation", NotNegative}, {"total_free", NotNegative}, {"total_taxed", NotNegative},
    {"total_unaffected", NotNegative}, {"total_exonerated", NotNegative}, {"total_igv", NotNegative},
    {"total_base_isc", NotNegative}, {"total_isc", NotNegative}, {"total_base_other_taxes", NotNegative},
    {"total_other_taxes", NotNegative}, {"total_plastic_bag_taxes", NotNegative}, {"total_taxes", NotNegative},
    {"total_value", NotNegative}, {"total", NotNegative, Required}, {"pending_amount_prepayment", NotNegative},
};

const Field Line[] = {
    {"id", Whole}, {"remote_id", Whole}, {"document_id", Whole}, {"item_id", Whole}, {"remote_item_id", Whole},
    {"system_isc_type_id", Whole}, {"price_type_id", Whole}, {"warehouse_id", Whole},
    {"quantity", AboveZero, Required},
    {"percentage_igv", Any}, {"percentage_isc", Any}, {"percentage_other_taxes", Any},
    {"unit_value", NotNegative}, {"total_base_igv", NotNegative}, {"total_igv", NotNegative},
    {"total_base_isc", NotNegative}, {"total_isc", NotNegative}, {"total_base_other_taxes", NotNegative},
    {"total_other_taxes", NotNegative}, {"total_plastic_bag_taxes", NotNegative}, {"total_taxes", NotNegative},
    {"unit_price", NotNegative, Required}, {"total_value", NotNegative}, {"total_charge", NotNegative},
    {"total_discount", NotNegative}, {"total", NotNegative},
};

const Field Payment[] = {
    {"id", Whole}, {"remote_id", Whole}, {"document_id", Whole}, {"card_brand_id", Whole},
    {"change", NotNegative}, {"payment", NotNegative, Required},
};

// What a new sale is held to besides: a line says what it sold for, as the
// sale does, and its IGV rate is a percentage. A stored sale is updated and
// annulled as it was stored.
const Field NewLine[] = {{"total", NotNegative, Required}, {"percentage_igv", Percentage}};
// An exchange rate, when sent, is one: held to it are a new sale and an
// update that changes the stored currency or rate.
const Field Rate[] = {{"exchange_rate_sale", AboveZero}};

QString expected(Rule rule)
{
    switch (rule) {
    case Whole:
        return QStringLiteral("un número entero");
    case Any:
        return QStringLiteral("un número");
    case NotNegative:
        return QStringLiteral("un número mayor o igual a 0");
    case AboveZero:
        return QStringLiteral("un número mayor que 0");
    case Percentage:
        return QStringLiteral("un número de 0 a 100");
    }
    return QStringLiteral("un número");
}

bool bounded(Rule rule)
{
    return rule == NotNegative || rule == AboveZero;
}

// The refusal of a number too large for a double, or past MaxAmount where
// the rule bounds it, naming the field (`name`: the key and where it is).
QString outOfRange(const QString &name, Rule rule)
{
    QString text = QStringLiteral("Número fuera de rango en el campo ") + name;
    if (bounded(rule))
        text += QStringLiteral(" (máximo ") + QString::number(qint64(MaxAmount)) + QLatin1Char(')');
    return text;
}

// Why `value` cannot be the field `field` (`name`: its key and where it
// is), read as the sale's reader reads it; none when it can.
std::optional<QString> refusal(const QVariant &value, const Field &field, const QString &name)
{
    const auto wrong = [&] {
        return QStringLiteral("El campo ") + name + QStringLiteral(" debe ser ") + expected(field.rule);
    };
    if (isNullValue(value)) {
        return field.required ? std::optional<QString>(wrong()) : std::nullopt;
    }
    if (field.rule == Whole)
        return parseIntStrict(value) ? std::nullopt : std::optional<QString>(wrong());
    std::optional<double> number;
    try {
        number = parseDoubleOrNull(value);
    } catch (const NonFiniteNumberException &) {
        return outOfRange(name, field.rule);
    }
    if (!number)
        return wrong();
    if ((field.rule == NotNegative && *number < 0) || (field.rule == AboveZero && *number <= 0)
        || (field.rule == Percentage && (*number < 0 || *number > 100)))
        return wrong();
    if (bounded(field.rule) && *number > MaxAmount)
        return outOfRange(name, field.rule);
    return std::nullopt;
}

// Throws BadRequestException naming the first field of `record` that its
// rule refuses; `where` says which line or payment it is ("" for the sale).
template<std::size_t N>
void check(const QVariantMap &record, const Field (&fields)[N], const QString &where)
{
    for (const Field &field : fields) {
        const QString key = QString::fromLatin1(field.key);
        if (const auto refused = refusal(record.value(key), field, key + where))
            throw BadRequestException(*refused);
    }
}

// Each entry of the list `list` of the body, named `entryName` and its
// place (from 1). A list or entry of another shape is the reader's to judge.
template<std::size_t N>
void checkEach(const QVariantMap &body, const QString &list, const Field (&fields)[N], const QString &entryName)
{
    const QVariant value = body.value(list);
    if (value.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList entries = value.toList();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).typeId() == QMetaType::QVariantMap)
            check(entries.at(i).toMap(), fields, entryName + QString::number(i + 1));
    }
}

// Every number of the sale, of its lines and of its payments.
void checkSale(const QVariantMap &body)
{
    check(body, Header, QString());
    checkEach(body, QStringLiteral("document_items"), Line, QStringLiteral(" del ítem "));
    checkEach(body, QStringLiteral("document_payments"), Payment, QStringLiteral(" del pago "));
}

// What only a new sale's lines are held to; the message of the first field
// refused.
std::optional<QString> newLinesRefusal(const QVariantMap &body)
{
    try {
        checkEach(body, QStringLiteral("document_items"), NewLine, QStringLiteral(" del ítem "));
    } catch (const BadRequestException &e) {
        return e.message();
    }
    return std::nullopt;
}

// The refusal of the sale's exchange rate, when it is sent and is no rate.
std::optional<QString> rateRefusal(const QVariantMap &body)
{
    try {
        check(body, Rate, QString());
    } catch (const BadRequestException &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace SaleNumbers

// Why a sale cannot be stored in its currency, or none. Its session counts
// a sale in soles as it is and one in any other currency at its exchange
// rate: a sale with no currency, or in another currency without a rate (the
// reader takes an absent or null one as 0), would count as nothing, and a
// rate sent must be one. Codes are not checked against a catalogue.
std::optional<QString> refusedCurrency(const QVariantMap &body)
{
    const QVariant currency = body.value(QStringLiteral("currency_type_id"));
    if (!isTextValue(currency) || currency.toString().trimmed().isEmpty())
        return QStringLiteral("El campo currency_type_id debe ser un código de moneda");
    if (currency.toString() != QLatin1String("PEN") && isNullValue(body.value(QStringLiteral("exchange_rate_sale"))))
        return QStringLiteral("El campo exchange_rate_sale debe ser ") + SaleNumbers::expected(SaleNumbers::AboveZero);
    return SaleNumbers::rateRefusal(body);
}

// Why the stored sale `stored` cannot be updated to `document` (read from
// `body`) for its currency or rate, or none. An update that keeps both as
// the sale reads them (as its GET gives them) is written as sent, so that a
// sale stored earlier is still annulled or edited as read; one that changes
// either (a rate left out or null reads as 0, a currency left out or null
// as "") is held to what a new sale is held to.
std::optional<QString> refusedCurrencyChange(const Document &stored, const Document &document,
                                             const QVariantMap &body)
{
    if (document.currencyTypeId == stored.currencyTypeId && document.exchangeRateSale == stored.exchangeRateSale)
        return std::nullopt;
    return refusedCurrency(body);
}

// The reply refusing the update of the sale `id` to `document` (read from
// `body`), or none: an update never writes lines or payments under a missing
// sale, nor changes a sale's currency or rate to what a new sale could not
// hold.
std::optional<ServerReply> refusedUpdate(const Context &context, qint64 id, const Document &document,
                                         const QVariantMap &body)
{
    const std::optional<Document> stored = context.store->getDocumentWithRelationsById(id);
    if (!stored)
        return ServerReply::envelopeError(404, NotFound);
    if (const auto refused = refusedCurrencyChange(*stored, document, body))
        return ServerReply::envelopeError(400, *refused);
    return std::nullopt;
}

// The sale of the body (`body` is left holding it), its payments' statuses
// and its numbers checked first: nothing of a sale refused here reaches the
// store.
Document saleOfBody(const ServerRequest &request, QVariantMap &body)
{
    body = RouteHelpers::readJsonObject(request);
    if (!paymentStatusesReadable(body))
        throw BadRequestException(BadPaymentStatus);
    SaleNumbers::checkSale(body);
    return Document::fromMap(body);
}

// A stored sale as the reply to its sender tells it: with every payment
// stored under it, active or not (the sale's record lists the active ones
// only), so the reply says what was stored.
std::optional<Document> storedSale(const Context &context, qint64 id)
{
    std::optional<Document> document = context.store->getDocumentWithRelationsById(id);
    if (!document)
        return std::nullopt;
    document->documentPayments.clear();
    const QVariantList payments = ChildRows::of(context.store->database(), QStringLiteral("document_payments"),
                                                QStringLiteral("document_id"), id, QStringLiteral(" ORDER BY id"));
    for (const QVariant &row : payments)
        document->documentPayments.append(DocumentPayment::fromMap(row.toMap()));
    return document;
}

// The sale already stored under the key `externalId`, if any.
std::optional<Document> storedWithKey(const Context &context, const std::optional<QString> &externalId)
{
    const auto id = RouteHelpers::idStoredWithKey(context.store->database(), QStringLiteral("documents"), externalId);
    if (!id)
        return std::nullopt;
    return storedSale(context, *id);
}

ServerReply storeDocument(const Context &context, const ServerRequest &request)
{
    Document document;
    QVariantMap body;
    try {
        document = saleOfBody(request, body);
    } catch (const NonFiniteNumberException &e) {
        return ServerReply::envelopeError(400, e.message());
    } catch (...) {
        return ServerReply::envelopeError(500, ProcessFailed);
    }

    if (document.id) {
        const qint64 id = *document.id;
        try {
            if (auto refused = refusedUpdate(context, id, document, body))
                return *refused;
            document.syncStatus = QStringLiteral("PENDING_UPDATE");
            context.store->updateItem(document, id);
        } catch (...) {
            context.logger->error(UpdateFailed, Logger::describeCurrentException());
            return ServerReply::envelopeError(500, UpdateFailed);
        }
        RouteHelpers::announceWrite(int(SyncService::Model::Document));
        return ServerReply::envelope(document.toMapForApiLocal(), Processed);
    }

    std::optional<Document> stored;
    try {
        // A sale sent again (its answer was lost) carries the key of its
        // first attempt: it is answered with the sale stored then.
        if (const auto held = storedWithKey(context, document.externalId))
            return ServerReply::envelope(held->toMapForApiLocal(), Processed);
        // A sale a device sends is new to this shop: copies from the back
        // office are stored by the pull, never here. A back-office id in the
        // body would have the store take the sale for such a copy, kept
        // outside any cash session, unnumbered and without taking stock.
        document.remoteId.reset();
        if (const auto refused = refusedCurrency(body))
            return ServerReply::envelopeError(400, *refused);
        if (const auto refused = SaleNumbers::newLinesRefusal(body))
            return ServerReply::envelopeError(400, *refused);
        if (const auto refused = refusedLines(context, document))
            return ServerReply::envelopeError(400, *refused);
        document.syncStatus = QStringLiteral("PENDING_CREATE");
        const qint64 id = context.store->insertItem(document);
        // The reply tells what was stored (its number, its key, its payments).
        stored = storedSale(context, id);
        if (!stored) {
            document.id = id;
            stored = document;
        }
    } catch (const SeriesNotFoundException &e) {
        // The caller named a series this shop does not hold.
        return ServerReply::envelopeError(400, e.message());
    } catch (const NoOpenCashSessionException &e) {
        // The seller's session was closed (here or on another device): the
        // sale waits for a session to be opened.
        return ServerReply::envelopeError(409, e.message());
    } catch (...) {
        context.logger->error(ProcessFailed, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, ProcessFailed);
    }
    RouteHelpers::startBackgroundSync(int(SyncService::Model::Document));
    return ServerReply::envelope(stored->toMapForApiLocal(), Processed);
}

ServerReply updateDocument(const Context &context, const ServerRequest &request)
{
    try {
        const qint64 id = RouteHelpers::pathId(request);
        QVariantMap body;
        Document document = saleOfBody(request, body);
        if (auto refused = refusedUpdate(context, id, document, body))
            return *refused;
        document.id = id;
        document.syncStatus = QStringLiteral("PENDING_UPDATE");
        context.store->updateItem(document, id);
        RouteHelpers::announceWrite(int(SyncService::Model::Document));
        return ServerReply::envelope(document.toMapForApiLocal(), Updated);
    } catch (const NonFiniteNumberException &e) {
        return ServerReply::envelopeError(400, e.message());
    } catch (...) {
        context.logger->error(UpdateError, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, UpdateError);
    }
}

ServerReply deleteDocument(const Context &context, const ServerRequest &request)
{
    try {
        context.store->softDeleteItem(RouteHelpers::pathId(request));
        RouteHelpers::announceWrite(int(SyncService::Model::Document));
        return ServerReply::envelope(QStringLiteral(""), Deleted);
    } catch (...) {
        context.logger->error(DeleteError, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, DeleteError);
    }
}

// The three records of a print or PDF request. A request without them is
// refused with `incomplete`, a sale without lines with `noItems` (both as
// the caller's fault).
PrintRoutes::PrintRecords<Document> readSale(const QVariantMap &body, const QString &incomplete,
                                             const QString &noItems)
{
    if (!PrintRoutes::hasRecords(body, QStringLiteral("document")))
        throw BadRequestException(incomplete);
    auto records = PrintRoutes::readRecords<Document>(body, QStringLiteral("document"));
    if (records.record.documentItems.isEmpty())
        throw BadRequestException(noItems);
    return records;
}

// A print or PDF request the caller got wrong.
ServerReply refusedRequest(const QString &text)
{
    return ServerReply::envelopeError(400, text);
}

QCoro::Task<ServerReply> generatePdf(std::shared_ptr<Context> context, ServerRequest request)
{
    const auto attempt = [&]() -> QCoro::Task<ServerReply> {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        const QString format = PrintRoutes::pdfFormat(body);
        const auto records = readSale(body, PdfIncomplete, PdfNoItems);
        co_return co_await PrintRoutes::renderPdf(context->printing, records.company, records.record,
                                                  records.establishment, format);
    };
    const auto failed = [](const QString &failure) { return ServerReply::envelopeError(500, PdfError + failure); };
    co_return co_await PrintRoutes::answered(attempt, {refusedRequest, failed});
}

QCoro::Task<ServerReply> printDocument(std::shared_ptr<Context> context, ServerRequest request)
{
    const auto attempt = [&]() -> QCoro::Task<ServerReply> {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        const auto records = readSale(body, PrintIncomplete, PrintNoItems);

        const std::optional<PrinterDevice> selected = PrintRoutes::selectedPrinter();
        if (!selected)
            co_return ServerReply::envelopeError(500, NoPrinter);
        PrinterDevice device = *selected;
        co_await PrintRoutes::printOn(context->printing, device, records.company, records.record,
                                      records.establishment, ConnectFailure);

        const QString data = QStringLiteral("Impresión exitosa: ") + records.record.series + QLatin1Char('-')
            + QString::number(records.record.number);
        co_return ServerReply::envelope(data, QStringLiteral("Documento impreso correctamente en ") + device.name);
    };
    const auto failed = [&](const QString &failure) {
        context->logger->error(QStringLiteral("❌ Error imprimiendo en servidor local: ") + failure);
        return ServerReply::envelopeError(500, PrintError + failure);
    };
    co_return co_await PrintRoutes::answered(attempt, {refusedRequest, failed});
}

} // namespace

void DocumentRoutes::registerRoutes(RouteWrapper &wrapper)
{
    if (!RouteHelpers::storeOrUnavailable<DocumentLocalDataSource>(wrapper, Prefix))
        return;
    const auto context = PrintRoutes::contextOf<DocumentLocalDataSource>();
    RouteOptions options = RouteHelpers::envelopeErrors();
    options.maxBodyBytes = RouteWrapper::MaxDocumentBodyBytes;
    RouteGroup group(wrapper, Prefix, options);
    using Method = QHttpServerRequest::Method;
    using RouteHelpers::onShared;
    using RouteHelpers::onStore;

    group.add(Method::Get, QStringLiteral("/"), onStore(context, &listDocuments), group.queued());
    group.add(Method::Get, QStringLiteral("/<id>"), onStore(context, &readDocument));
    group.add(Method::Post, QStringLiteral("/"), onStore(context, &storeDocument));
    group.add(Method::Put, QStringLiteral("/<id>"), onStore(context, &updateDocument));
    group.add(Method::Delete, QStringLiteral("/<id>"), onStore(context, &deleteDocument));
    group.add(Method::Post, QStringLiteral("/generate-pdf"), onShared(context, &generatePdf));
    group.add(Method::Post, QStringLiteral("/print"), onShared(context, &printDocument));
}
