#include "document_routes.h"

#include "print_routes.h"
#include "route_helpers.h"

#include "core/container.h"
#include "core/logger.h"
#include "local/database_helper.h"
#include "local/document_local_data_source.h"
#include "local/sql.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/value_readers.h"
#include "printer_service.h"
#include "remote/sync_service.h"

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

// Search columns of the list: the number and the customer's name as sold.
const QStringList SearchColumns{QStringLiteral("number"), QStringLiteral("customer_name")};

QVariantMap listFilters(const ServerRequest &request)
{
    QVariantMap filters;
    for (const QString &name : {QStringLiteral("document_type_id"), QStringLiteral("exclude_document_type_id"),
                                QStringLiteral("series"), QStringLiteral("number"), QStringLiteral("state_type_id"),
                                QStringLiteral("customer_id")}) {
        const QString value = request.queryValue(name);
        if (!value.isNull())
            filters.insert(name, value);
    }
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

struct Context {
    std::shared_ptr<DocumentLocalDataSource> documents;
    std::shared_ptr<Logger> logger;
    PrintRoutes::PrintingServices printing;
};

ServerReply listDocuments(const Context &context, const ServerRequest &request)
{
    try {
        return RouteHelpers::searchedListPage(*context.documents, request, listFilters, SearchColumns);
    } catch (...) {
        context.logger->error(ListError, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, ListError);
    }
}

ServerReply readDocument(const Context &context, const ServerRequest &request)
{
    try {
        const auto document = context.documents->getDocumentWithRelationsById(RouteHelpers::pathId(request));
        if (!document)
            return ServerReply::envelopeError(404, NotFound);
        return ServerReply::envelope(document->toMapForApiLocal(), QStringLiteral("Documento encontrado"));
    } catch (...) {
        return ServerReply::envelopeError(500, ReadError);
    }
}

bool documentExists(const Context &context, qint64 id)
{
    return context.documents->getDocumentWithRelationsById(id).has_value();
}

// Why a new sale cannot be stored as sent, or none: it needs lines, and
// every line must name a product this shop has (the sale lowers its stock).
// Updates are not judged here: a stored sale may hold lines of products
// this shop no longer has, and an annulment resends them.
std::optional<QString> refusedLines(const Context &context, const Document &document)
{
    if (document.documentItems.isEmpty())
        return NoLines;
    for (const DocumentItem &line : document.documentItems) {
        if (!Sql::selectOne(context.documents->database(), QStringLiteral("SELECT 1 FROM items WHERE id = ?"),
                            {line.itemId}))
            return UnknownItem + QString::number(line.itemId);
    }
    return std::nullopt;
}

ServerReply storeDocument(const Context &context, const ServerRequest &request)
{
    Document document;
    try {
        document = Document::fromMap(RouteHelpers::readJsonObject(request));
    } catch (const NonFiniteNumberException &e) {
        return ServerReply::envelopeError(400, e.message());
    } catch (...) {
        return ServerReply::envelopeError(500, ProcessFailed);
    }

    if (document.id) {
        const qint64 id = *document.id;
        try {
            // An update never writes lines or payments under a missing sale.
            if (!documentExists(context, id))
                return ServerReply::envelopeError(404, NotFound);
            document.syncStatus = QStringLiteral("PENDING_UPDATE");
            context.documents->updateItem(document, id);
        } catch (...) {
            context.logger->error(UpdateFailed, Logger::describeCurrentException());
            return ServerReply::envelopeError(500, UpdateFailed);
        }
        return ServerReply::envelope(document.toMapForApiLocal(), Processed);
    }

    try {
        if (const auto refused = refusedLines(context, document))
            return ServerReply::envelopeError(400, *refused);
        document.syncStatus = QStringLiteral("PENDING_CREATE");
        document.id = context.documents->insertItem(document);
    } catch (...) {
        context.logger->error(ProcessFailed, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, ProcessFailed);
    }
    RouteHelpers::startBackgroundSync(int(SyncService::Model::Document));
    return ServerReply::envelope(document.toMapForApiLocal(), Processed);
}

ServerReply updateDocument(const Context &context, const ServerRequest &request)
{
    try {
        const qint64 id = RouteHelpers::pathId(request);
        Document document = Document::fromMap(RouteHelpers::readJsonObject(request));
        if (!documentExists(context, id))
            return ServerReply::envelopeError(404, NotFound);
        document.id = id;
        document.syncStatus = QStringLiteral("PENDING_UPDATE");
        context.documents->updateItem(document, id);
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
        context.documents->softDeleteItem(RouteHelpers::pathId(request));
        return ServerReply::envelope(QStringLiteral(""), Deleted);
    } catch (...) {
        context.logger->error(DeleteError, Logger::describeCurrentException());
        return ServerReply::envelopeError(500, DeleteError);
    }
}

// The three records of a print or PDF request.
struct PrintRecords {
    Document document;
    Company company;
    Establishment establishment;
};
PrintRecords readRecords(const QVariantMap &body)
{
    return PrintRecords{Document::fromMap(body.value(QStringLiteral("document")).toMap()),
                        Company::fromMap(body.value(QStringLiteral("company")).toMap()),
                        Establishment::fromMap(body.value(QStringLiteral("establishment")).toMap())};
}

QCoro::Task<ServerReply> generatePdf(std::shared_ptr<Context> context, ServerRequest request)
{
    QString failure;
    try {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        const QString format = PrintRoutes::pdfFormat(body);
        if (!PrintRoutes::hasRecords(body, QStringLiteral("document")))
            co_return ServerReply::envelopeError(400, PdfIncomplete);
        const PrintRecords records = readRecords(body);
        if (records.document.documentItems.isEmpty())
            co_return ServerReply::envelopeError(400, PdfNoItems);
        co_return co_await PrintRoutes::renderPdf(context->printing, records.company, records.document,
                                                  records.establishment, format);
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    co_return ServerReply::envelopeError(500, PdfError + failure);
}

QCoro::Task<ServerReply> printDocument(std::shared_ptr<Context> context, ServerRequest request)
{
    QString failure;
    try {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        if (!PrintRoutes::hasRecords(body, QStringLiteral("document")))
            co_return ServerReply::envelopeError(400, PrintIncomplete);
        const PrintRecords records = readRecords(body);
        if (records.document.documentItems.isEmpty())
            co_return ServerReply::envelopeError(400, PrintNoItems);

        const std::optional<PrinterDevice> selected = PrintRoutes::selectedPrinter();
        if (!selected)
            co_return ServerReply::envelopeError(500, NoPrinter);
        PrinterDevice device = *selected;
        co_await PrintRoutes::printOn(context->printing, device, records.company, records.document,
                                      records.establishment, ConnectFailure);

        const QString data = QStringLiteral("Impresión exitosa: ") + records.document.series + QLatin1Char('-')
            + QString::number(records.document.number);
        co_return ServerReply::envelope(data, QStringLiteral("Documento impreso correctamente en ") + device.name);
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    context->logger->error(QStringLiteral("❌ Error imprimiendo en servidor local: ") + failure);
    co_return ServerReply::envelopeError(500, PrintError + failure);
}

} // namespace

void DocumentRoutes::registerRoutes(RouteWrapper &wrapper)
{
    if (!Container::isRegistered<DocumentLocalDataSource>()) {
        RouteHelpers::addUnavailableRoutes(wrapper, Prefix, {QStringLiteral("/")}, {QStringLiteral("/")});
        return;
    }

    auto context = std::make_shared<Context>();
    context->documents = Container::find<DocumentLocalDataSource>();
    context->logger = Logger::shared();
    context->printing = PrintRoutes::printingServices();

    RouteOptions options;
    options.errorStyle = ErrorStyle::Envelope;
    RouteGroup group(wrapper, Prefix, options);
    using Method = QHttpServerRequest::Method;

    group.add(Method::Get, QStringLiteral("/"),
              SyncRouteHandler([context](const ServerRequest &request) { return listDocuments(*context, request); }),
              group.queued());
    group.add(Method::Get, QStringLiteral("/<id>"),
              SyncRouteHandler([context](const ServerRequest &request) { return readDocument(*context, request); }));
    group.add(Method::Post, QStringLiteral("/"),
              SyncRouteHandler([context](const ServerRequest &request) { return storeDocument(*context, request); }));
    group.add(Method::Put, QStringLiteral("/<id>"),
              SyncRouteHandler([context](const ServerRequest &request) { return updateDocument(*context, request); }));
    group.add(Method::Delete, QStringLiteral("/<id>"),
              SyncRouteHandler([context](const ServerRequest &request) { return deleteDocument(*context, request); }));
    group.add(Method::Post, QStringLiteral("/generate-pdf"),
              AsyncRouteHandler([context](ServerRequest request) { return generatePdf(context, std::move(request)); }));
    group.add(Method::Post, QStringLiteral("/print"),
              AsyncRouteHandler([context](ServerRequest request) { return printDocument(context, std::move(request)); }));
}
