/*
 * Answers the quotation requests: paged list, single record, create or update, soft delete, PDF
 * and print. Registration builds one shared context of store, logger and printing services that
 * every handler receives; without a quotation store it registers the client-mode answer instead
 * and stops. Storing branches on whether the body has an id, and only a fresh insert awaits the
 * synchronisation before replying. PDF and print work on the quotation in the body, not on a
 * stored one: they fill in its customer from the person store, convert it to a sales document and
 * pass it to the shared print helpers.
 */
#include "quotation_routes.h"

#include "print_routes.h"
#include "route_helpers.h"

#include "core/container.h"
#include "core/logger.h"
#include "local/person_local_data_source.h"
#include "local/quotation_local_data_source.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/quotation.h"
#include "models/value_readers.h"
#include "printing/printer_service.h"
#include "printing/receipt_quotation.h"
#include "remote/sync_service.h"

#include <nlohmann/json.hpp>

namespace {

const QString Prefix = QStringLiteral("/api/quotations");

const QString ClientModeText = QStringLiteral("Endpoint no disponible en modo cliente");
const QString ListError = QStringLiteral("Error obteniendo cotizaciones paginadas");
const QString Found = QStringLiteral("Cotización encontrada");
const QString NotFound = QStringLiteral("Cotización no encontrada");
// This text and the next belong to two routes that read a record in the same way and differ only
// in what they say on failure.
const QString ReadError = QStringLiteral("Error obteniendo cotización por ID");
const QString RecordReadError = QStringLiteral("Error obteniendo cotización por ID (record)");
const QString Processed = QStringLiteral("Cotización procesada exitosamente.");
// Like the other texts that end in a colon and a space, this is a prefix: the description of the
// failure is appended to it.
const QString CreateError = QStringLiteral("Error creando cotización: ");
const QString UpdateError = QStringLiteral("Error inesperado al actualizar la cotización: ");
const QString ProcessError = QStringLiteral("Error inesperado procesando cotización");
const QString Deleted = QStringLiteral("Cotización eliminada correctamente");
const QString DeleteError = QStringLiteral("Error eliminando cotización: ");
const QString PdfIncomplete = QStringLiteral("Datos incompletos para generar PDF de cotización");
const QString PdfError = QStringLiteral("Error generando PDF: ");

// Search columns of the list: the number and the linked customer's name.
const QStringList SearchColumns{QStringLiteral("number"), QStringLiteral("customer_name")};

QVariantMap listFilters(const ServerRequest &request)
{
    QVariantMap filters;
    // Two names are given here because they differ, "series" and "prefix"; the three filters below
    // go by a single name each.
    RouteHelpers::addQueryFilter(filters, request, QStringLiteral("series"), QStringLiteral("prefix"));
    RouteHelpers::addQueryFilters(
        filters, request, {QStringLiteral("number"), QStringLiteral("customer_id"), QStringLiteral("state_type_id")});
    RouteHelpers::addRangeFilter(filters, request, QStringLiteral("date_of_issue"), QStringLiteral("start_date"),
                                 QStringLiteral("end_date"));
    return filters;
}

using Context = PrintRoutes::Context<QuotationLocalDataSource>;

ServerReply listQuotations(const Context &context, const ServerRequest &request)
{
    return RouteHelpers::searchedListPage(*context.store, request, listFilters, SearchColumns, *context.logger,
                                          ListError);
}

// The error text is a parameter so that both read routes can share this function.
ServerReply readQuotation(const Context &context, const ServerRequest &request, const QString &errorText)
{
    return RouteHelpers::recordEnvelope(
        [&] { return context.store->getQuotationWithRelationsById(RouteHelpers::pathId(request)); }, Found, NotFound,
        errorText);
}

// Context and request are taken by value, so the coroutine's frame owns them while it waits for
// the synchronisation.
QCoro::Task<ServerReply> storeQuotation(std::shared_ptr<Context> context, ServerRequest request)
{
    Quotation quotation;
    try {
        quotation = Quotation::fromMap(RouteHelpers::readJsonObject(request));
    } catch (const NonFiniteNumberException &e) {
        // A number that is not finite is the sender's fault, so it gets a 400 with the exception's
        // own text and is kept apart from the logged failure below.
        co_return ServerReply::envelopeError(400, e.message());
    } catch (...) {
        context->logger->error(ProcessError, Logger::describeCurrentException());
        co_return ServerReply::envelopeError(500, ProcessError);
    }

    // This branch ends in a reply on every path, so the code after it deals only with quotations
    // that have no id.
    if (quotation.id) {
        const qint64 id = *quotation.id;
        QString failure;
        try {
            // An update never writes lines or payments under a missing quotation.
            if (!context->store->getQuotationWithRelationsById(id))
                co_return ServerReply::envelopeError(404, NotFound);
            // Replaces a status sent in the body, and must come before the update so that it is
            // stored with the row.
            quotation.syncStatus = QStringLiteral("PENDING_UPDATE");
            context->store->updateItem(quotation, id);
            // The reply repeats the quotation as sent, with its new status; unlike after an
            // insert, it is not read back.
            co_return ServerReply::envelope(quotation.toMapForApiLocal(), Processed);
        } catch (...) {
            failure = Logger::describeCurrentException();
        }
        co_return ServerReply::envelopeError(500, UpdateError + failure);
    }

    QString failure;
    try {
        // A quotation sent again (its answer was lost) carries the key of its
        // first attempt: it is answered with the quotation stored then.
        const auto held = RouteHelpers::idStoredWithKey(context->store->database(), QStringLiteral("quotations"),
                                                        quotation.externalId);
        // If a first attempt with some key was stored as row 12 and its answer was lost, the
        // second attempt finds 12 here and is answered with that row: there is no second insert,
        // and no synchronisation is awaited.
        if (held) {
            if (const auto stored = context->store->getQuotationWithRelationsById(*held))
                co_return ServerReply::envelope(stored->toMapForApiLocal(), Processed);
        }
        quotation.syncStatus = QStringLiteral("PENDING_CREATE");
        // The id is kept in the quotation at once: the read-back needs it, and should that find
        // nothing, the reply still carries the new id.
        quotation.id = context->store->insertItem(quotation);
        if (const auto stored = context->store->getQuotationWithRelationsById(*quotation.id))
            quotation = *stored; // the reply tells what was stored
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    // The string is null until the handler above sets it, which is how success is told apart. The
    // synchronisation stands after this test and outside the try, so it runs only for a stored
    // quotation and cannot turn into a "creating" error.
    if (!failure.isNull())
        co_return ServerReply::envelopeError(500, CreateError + failure);
    // The reply waits for the synchronisation (within its bound), which
    // reports no failure.
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Quotation));
    co_return ServerReply::envelope(quotation.toMapForApiLocal(), Processed);
}

ServerReply deleteQuotation(const Context &context, const ServerRequest &request)
{
    try {
        context.store->softDeleteItem(RouteHelpers::pathId(request));
        // Comes after the soft delete, so a deletion that threw is not announced. This handler is
        // no coroutine and awaits nothing.
        RouteHelpers::announceWrite(int(SyncService::Model::Quotation));
        return ServerReply::envelope(QStringLiteral(""), Deleted);
    } catch (const std::exception &e) {
        return ServerReply::envelopeError(500, DeleteError + QString::fromUtf8(e.what()));
    } catch (...) {
        // Something thrown that is not a std::exception has no what() to append, hence the text
        // without a colon.
        return ServerReply::envelopeError(500, QStringLiteral("Error eliminando cotización"));
    }
}

// The quotation a device sends carries its customer's ids, not the record:
// the customer is read from this shop's store (by id, else by back-office
// id), so the printout shows the identity number and address.
PrintRoutes::PrintRecords<Quotation> readRecords(const QVariantMap &body)
{
    auto records = PrintRoutes::readRecords<Quotation>(body, QStringLiteral("quotation"));
    // A reference into `records`, so the customer filled in below travels with the returned value.
    Quotation &q = records.record;
    // A customer record that came with the body is kept and spares the lookup. Without a person
    // store the quotation goes on as it was sent.
    if (!q.customerNavigation && Container::isRegistered<PersonLocalDataSource>()) {
        try {
            const auto persons = Container::find<PersonLocalDataSource>();
            // With customerId 0 and customerRemoteId 45, the first lookup is skipped and the
            // second asks for 45. With customerId 8 that no person has, the remote id is tried as
            // well, provided it is set.
            if (q.customerId > 0)
                q.customerNavigation = persons->getItemById(q.customerId);
            if (!q.customerNavigation && q.customerRemoteId)
                q.customerNavigation = persons->getItemByRemoteId(*q.customerRemoteId);
        } catch (...) {
            // Printed with the customer text alone (the store logged why).
        }
    }
    return records;
}

QCoro::Task<ServerReply> generatePdf(std::shared_ptr<Context> context, ServerRequest request)
{
    // Capturing by reference works because generatePdf awaits the attempt to its end: its frame,
    // with context and request, outlives the lambda's use. The body is read inside the attempt so
    // that a fault in it is judged by answered().
    const auto attempt = [&]() -> QCoro::Task<ServerReply> {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        const QString format = PrintRoutes::pdfFormat(body);
        if (!PrintRoutes::hasRecords(body, QStringLiteral("quotation")))
            co_return ServerReply::envelopeError(400, PdfIncomplete);
        const auto records = readRecords(body);
        const Document document = QuotationRoutes::documentFormOf(records.record);
        co_return co_await PrintRoutes::renderPdf(context->printing, records.company, document, records.establishment,
                                                  format);
    };
    const auto refused = [](const QString &text) { return ServerReply::envelopeError(400, text); };
    // Only failures that are not the caller's are logged; a refused request is just answered.
    const auto failed = [&](const QString &failure) {
        context->logger->error(QStringLiteral("Error generando PDF de cotización: ") + failure);
        return ServerReply::envelopeError(500, PdfError + failure);
    };
    co_return co_await PrintRoutes::answered(attempt, {refused, failed});
}

// The print route's own replies, which peers read as they are: not the
// envelope of the other routes but {"success", "message"[, "data"]}, in
// this order; no content type on failures.
QByteArray printBody(bool success, const QString &message, const std::optional<QString> &data = std::nullopt)
{
    nlohmann::ordered_json body;
    body["success"] = success;
    body["message"] = message.toStdString();
    // Without data the key is left out altogether rather than sent as null.
    if (data)
        body["data"] = data->toStdString();
    // An indent of -1 writes the body on one line. The replace handler puts a substitute character
    // for invalid UTF-8, where the default would throw while the reply is being built.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

ServerReply printFailure(int status, const QString &message)
{
    return ServerReply::raw(status, printBody(false, message));
}

QCoro::Task<ServerReply> printQuotation(std::shared_ptr<Context> context, ServerRequest request)
{
    const auto attempt = [&]() -> QCoro::Task<ServerReply> {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        if (!PrintRoutes::hasRecords(body, QStringLiteral("quotation")))
            co_return printFailure(400, QStringLiteral("Datos incompletos"));
        const auto records = readRecords(body);
        const Document document = QuotationRoutes::documentFormOf(records.record);

        const std::optional<PrinterDevice> selected = PrintRoutes::selectedPrinter();
        // Answered before anything is sent to a printer; the body has already been checked, so an
        // incomplete request gets its 400 first.
        if (!selected)
            co_return printFailure(500, QStringLiteral("No se encontraron impresoras disponibles en el servidor."));
        // A copy that can be changed, as printOn takes a non-const reference. It lives in this
        // coroutine's frame until the printing awaited below is done.
        PrinterDevice device = *selected;
        co_await PrintRoutes::printOn(context->printing, device, records.company, document, records.establishment,
                                      QStringLiteral("No se pudo conectar a la impresora: "));

        // Reached only when printOn has not thrown. Prefix "C001" and number "15" give "Impresión
        // exitosa: C001-15"; a missing part is left empty and the dash stays.
        const QString data = QStringLiteral("Impresión exitosa: ") + records.record.prefix.value_or(QString())
            + QLatin1Char('-') + records.record.number.value_or(QString());
        ServerReply reply =
            ServerReply::raw(200, printBody(true, QStringLiteral("Cotización impresa correctamente"), data));
        reply.withHeader("Content-Type", "application/json");
        co_return reply;
    };
    const auto refused = [](const QString &text) { return printFailure(400, text); };
    const auto failed = [&](const QString &failure) {
        context->logger->error(QStringLiteral("Error imprimiendo cotización: ") + failure);
        return printFailure(500, QStringLiteral("Error imprimiendo: ") + failure);
    };
    co_return co_await PrintRoutes::answered(attempt, {refused, failed});
}

} // namespace

// The receipt's form of the quotation, without what the route's form leaves
// out: the description, the extra quotation data and the lines' back-office
// item ids. The customer record stays.
Document QuotationRoutes::documentFormOf(const Quotation &quotation)
{
    Document document = QuotationReceipt::toDocument(quotation);
    document.id = quotation.id;
    document.additionalInformation.reset();
    document.dataJson.reset();
    // Taken by reference so that the document's own lines change; the quotation passed in is const
    // and keeps its ids.
    for (DocumentItem &line : document.documentItems)
        line.remoteItemId.reset();
    return document;
}

void QuotationRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // Must come before the context is made, since contextOf asks the container for this very
    // store.
    if (!Container::isRegistered<QuotationLocalDataSource>()) {
        RouteHelpers::addUnavailableRoutes(wrapper, Prefix, {}, {}, ClientModeText, true);
        return;
    }
    // One context serves all the routes; the handlers that suspend hold it by shared pointer, so
    // it lasts as long as a request still runs.
    const auto context = PrintRoutes::contextOf<QuotationLocalDataSource>();
    RouteOptions options = RouteHelpers::envelopeErrors();
    // Set on the options before the group takes them, so the limit is the group's and not that of
    // a single route.
    options.maxBodyBytes = RouteWrapper::MaxDocumentBodyBytes;
    RouteGroup group(wrapper, Prefix, options);
    using Method = QHttpServerRequest::Method;
    using RouteHelpers::onShared;
    using RouteHelpers::onStore;
    // Makes a handler for a given error text. The inner lambda captures the text by value because
    // it outlives this call.
    const auto reading = [](const QString &errorText) {
        return [errorText](const Context &context, const ServerRequest &request) {
            return readQuotation(context, request, errorText);
        };
    };

    group.add(Method::Get, QStringLiteral("/"), onStore(context, &listQuotations), group.queued());
    group.add(Method::Get, QStringLiteral("/record/<id>"), onStore(context, reading(RecordReadError)));
    group.add(Method::Get, QStringLiteral("/<id>"), onStore(context, reading(ReadError)));
    // The coroutine handlers go through onShared and receive the shared pointer itself, which they
    // keep across suspensions; the plain ones go through onStore and get a reference, enough for a
    // call that does not suspend.
    group.add(Method::Post, QStringLiteral("/"), onShared(context, &storeQuotation));
    group.add(Method::Delete, QStringLiteral("/<id>"), onStore(context, &deleteQuotation));
    group.add(Method::Post, QStringLiteral("/generate-pdf"), onShared(context, &generatePdf));
    group.add(Method::Post, QStringLiteral("/print"), onShared(context, &printQuotation));
}
