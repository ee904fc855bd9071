/*
 * Serves the company with its logo files, the establishments and the document series from the
 * local stores, answering mostly with plain JSON instead of envelopes. Each part has a
 * registration function that looks for its store and, when there is one, hands it to a helper
 * adding the handlers. Handlers catch their own exceptions and turn them into 500 replies with a
 * text of their own. Writes leave a pending mark on the row and start no synchronisation
 * themselves. The logo helpers at the end are shared by the company map, which builds the logo's
 * address, and by the route that serves the file.
 */
#include "company_routes.h"

#include "file_reply.h"
#include "route_helpers.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "local/company_local_data_source.h"
#include "local/establishment_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/value_readers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

using Method = QHttpServerRequest::Method;

namespace {

// The exception is not passed in, so this is called only from inside catch blocks, while it is
// still the current one.
ServerReply failure(const QString &prefix)
{
    return RouteHelpers::plainFailure(500, prefix);
}

// Sets the members `kept` of `to` back to their values in `from`.
template<typename R, typename... T>
void keepMembers(R &to, const R &from, T R::*...kept)
{
    ((to.*kept = from.*kept), ...);
}

// A logo file name from the path is used only when it is a plain name:
// letters, digits, ".", "_" and "-", and not "." or "..".
bool isPlainFileName(const QString &name)
{
    // Static, so the expression is compiled once and reused by later requests.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // "." and ".." need their own tests because the pattern allows dots and would accept both. A
    // name such as "logo_1.png" passes, while "a/b.png" fails on the slash.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && plain.match(name).hasMatch();
}

// The company as the shop's devices see it: no service credentials, and the
// logo as an address of this server (as the client addressed it).
QVariantMap companyForClient(const Company &company, const ServerRequest &request)
{
    QVariantMap map = company.toShopMap();
    // Without a stored logo the entry stays as toShopMap wrote it.
    if (company.logoStore && !company.logoStore->isEmpty()) {
        const QString host = request.url.host(QUrl::FullyEncoded);
        // QUrl gives an IPv6 host without its brackets. They are put back because the host's own
        // colons could otherwise not be told from the one before the port.
        const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        // Replaces the stored path by an address made from the host and port the client itself
        // used, with port 80 when the request names none. A logo stored as "uploads/logo_1.png"
        // ends as "/api/companies/static/logos/logo_1.png", so the folder it was stored under is
        // not passed on.
        map.insert(QStringLiteral("logo_store"),
                   QStringLiteral("http://") + hostPart + QLatin1Char(':') + QString::number(request.url.port(80))
                       + QStringLiteral("/api/companies/static/logos/")
                       + QString::fromLatin1(QUrl::toPercentEncoding(CompanyRoutes::logoFileName(*company.logoStore))));
    }
    return map;
}

void addCompanyRoutes(RouteWrapper &wrapper, std::shared_ptr<CompanyLocalDataSource> companies)
{
    RouteGroup group(wrapper, QStringLiteral("/api/companies"));

    group.add(Method::Get, QStringLiteral("/"), [companies](const ServerRequest &request) {
        try {
            // An empty result means that the shop holds no company yet, which is answered 404;
            // only an exception becomes a 500.
            const auto company = companies->getCompanyWithRelations();
            if (!company)
                return ServerReply::plainError(404, QStringLiteral("Compañía no encontrada"));
            return ServerReply::json(companyForClient(*company, request));
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo compañía: "));
        }
    });

    // Views load the logo without headers: no token, image files of the
    // logo folder only.
    RouteOptions open;
    open.requiresToken = false;
    group.add(
        Method::Get, QStringLiteral("/static/logos/<fileName>"),
        [](const ServerRequest &request) {
            // Decoded before any check, so that the name tested is the name opened: an encoded
            // "%2F" is judged as the slash it stands for and refused.
            const QString fileName = QUrl::fromPercentEncoding(request.pathParam(QStringLiteral("fileName")).toUtf8());
            const ServerReply missing
                = ServerReply::plainError(404, QStringLiteral("Archivo de logo no encontrado: ") + fileName);
            // The type serves twice: as the reply's header and as the filter, since an extension
            // without a type is answered as a missing file.
            const QByteArray contentType = CompanyRoutes::logoContentType(fileName);
            if (!isPlainFileName(fileName) || contentType.isEmpty())
                return missing;
            try {
                // canonicalFilePath resolves links and gives an empty text for a path that does
                // not exist. A shop without a logo folder therefore answers 404, not 500.
                const QString folder = QFileInfo(CompanyRoutes::logoFolder()).canonicalFilePath();
                if (folder.isEmpty())
                    return missing;
                const QFileInfo info(folder + QLatin1Char('/') + fileName);
                // The resolved path must start with the folder and a slash. The slash matters:
                // "/docs/company_logos_old/a.png" begins with "/docs/company_logos" but not with
                // "/docs/company_logos/", so a sibling folder is kept out.
                const QString canonical = info.canonicalFilePath();
                // Links that lead out of the folder are not followed.
                if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')) || !info.isFile())
                    return missing;
                // Read as it goes out, never whole.
                const auto file = FileBody::open(canonical);
                // The file was found but could not be opened. That counts as a server failure, so
                // the throw leads to the 500 below instead of the 404.
                if (!file)
                    throw std::runtime_error("no se pudo leer el archivo");
                return ServerReply::fromFile(file, contentType);
            } catch (...) {
                return failure(QStringLiteral("Error sirviendo archivo: "));
            }
        },
        open);

    // Writes the body over the one stored company. The stored row is read first because it
    // supplies both the id to write to and the values a client may not set.
    group.add(Method::Put, QStringLiteral("/"), [companies](const ServerRequest &request) {
        try {
            Company company = Company::fromMap(RouteHelpers::readJsonObject(request));
            const auto stored = companies->getCompanyWithRelations();
            if (!stored)
                return ServerReply::plainError(404,
                                               QStringLiteral("No se puede actualizar, la compañía no existe localmente"));
            // What a client cannot change: the row's id and back-office id,
            // the tax number and the logo files (the client only ever saw
            // this server's address of the logo), nor the tax-authority
            // service credentials, which it never receives.
            keepMembers(company, *stored, &Company::id, &Company::remoteId, &Company::number, &Company::logo,
                        &Company::logoStore, &Company::soapUsername, &Company::soapPassword, &Company::certificate,
                        &Company::soapUsernameGuides, &Company::soapPasswordGuides, &Company::soapClientidGuides,
                        &Company::soapClientsecretGuides);
            // Set after the protected members are restored, so the mark does not depend on what
            // the body or the stored row carried.
            company.syncStatus = QStringLiteral("PENDING_UPDATE");
            companies->updateItem(company, *stored->id);
            // Read again so that the reply shows the row as stored, with its relations. If that
            // read finds nothing, the object just written is used.
            const auto updated = companies->getCompanyWithRelations();
            return ServerReply::json(companyForClient(updated ? *updated : company, request));
        } catch (...) {
            return failure(QStringLiteral("Error actualizando compañía: "));
        }
    });
}

void addEstablishmentRoutes(RouteWrapper &wrapper, std::shared_ptr<EstablishmentLocalDataSource> establishments)
{
    RouteGroup group(wrapper, QStringLiteral("/api/establishments"));

    group.add(Method::Get, QStringLiteral("/record/<id>"), [establishments](const ServerRequest &request) {
        const qint64 id = RouteHelpers::pathId(request);
        // An id of 0 is answered as a bad request before the store is asked.
        if (id == 0)
            return ServerReply::plainError(400, QStringLiteral("El ID es inválido."));
        const QString failurePrefix = QStringLiteral("Error obteniendo el establecimiento: ");
        try {
            // Looked up by its back-office id; one this shop does not hold is
            // not found, not a failure of the server.
            if (!Sql::selectOne(establishments->database(),
                                QStringLiteral("SELECT 1 FROM establishments WHERE remote_id = ? LIMIT 1"), {id}))
                return ServerReply::plainError(404, failurePrefix
                                                        + QStringLiteral("No se encontró el establecimiento con id ")
                                                        + QString::number(id));
            // The query above tests nothing but remote_id, so the store may still return nothing
            // for a row that exists. That case is thrown and becomes a 500, as the 404 is kept for
            // ids the shop does not hold.
            const auto establishment = establishments->getItemById(id);
            if (!establishment)
                throw std::runtime_error("Establecimiento no encontrado: " + std::to_string(id));
            return ServerReply::envelope(establishment->toMapForApi(),
                                         QStringLiteral("Establecimiento obtenido exitosamente."));
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo el establecimiento: "));
        }
    });

    group.add(Method::Get, QStringLiteral("/records"), [establishments](const ServerRequest &) {
        try {
            // Rows are written with toMapForApiLocal here, while the single record above uses
            // toMapForApi, so the two replies need not have the same form.
            return ServerReply::json(
                writeEach(establishments->getAllActiveEstablishments(), &Establishment::toMapForApiLocal));
        } catch (...) {
            // Read once while the exception is current, because the same text goes to the log and
            // into the reply.
            const QString why = Logger::describeCurrentException();
            Logger::shared()->error(QStringLiteral("Error obteniendo los establecimientos en el servidor local: ")
                                    + why);
            ServerReply reply
                = ServerReply::plainError(500, QStringLiteral("Error obteniendo los establecimientos: ") + why);
            reply.withHeader("Content-Type", "application/json");
            return reply;
        }
    });
}

void addSerieRoutes(RouteWrapper &wrapper, std::shared_ptr<SerieLocalDataSource> series)
{
    RouteGroup group(wrapper, QStringLiteral("/api/series"));
    // The handlers copy this text, as the local variable is gone by the time a request arrives.
    const QString notFound = QStringLiteral("Serie no encontrada");

    // The request is not looked at: no search or page parameter applies, and whatever the store
    // returns goes out in one list.
    group.add(Method::Get, QStringLiteral("/"), [series](const ServerRequest &) {
        try {
            return ServerReply::json(writeEach(series->getAllActiveSeries(), &Serie::toMapForApiLocal));
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo series paginadas: "));
        }
    });

    group.add(Method::Get, QStringLiteral("/<id>"), [series, notFound](const ServerRequest &request) {
        try {
            const auto serie = series->getItemById(RouteHelpers::pathId(request));
            if (!serie)
                return ServerReply::plainError(404, notFound);
            return ServerReply::json(serie->toMapForApiLocal());
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo serie por ID: "));
        }
    });

    group.add(Method::Post, QStringLiteral("/"), [series](const ServerRequest &request) {
        try {
            Serie serie = Serie::fromMap(RouteHelpers::readJsonObject(request));
            // An id sent by the client is dropped, so a POST stands for a new series and the store
            // supplies the id.
            serie.id.reset();
            serie.syncStatus = QStringLiteral("PENDING_CREATE");
            const qint64 id = series->insertItem(serie);
            // An insert that throws nothing but returns no positive id is treated as failed;
            // otherwise the reply would carry an id that leads to no row.
            if (id <= 0)
                throw std::runtime_error("la serie no se guardó");
            serie.id = id;
            return ServerReply::json(serie.toMapForApiLocal());
        } catch (...) {
            return failure(QStringLiteral("Error creando serie: "));
        }
    });

    group.add(Method::Put, QStringLiteral("/<id>"), [series, notFound](const ServerRequest &request) {
        try {
            const qint64 id = RouteHelpers::pathId(request);
            Serie serie = Serie::fromMap(RouteHelpers::readJsonObject(request));
            // Checked before writing, so an unknown id gets a 404 and updateItem is not called for
            // it.
            if (!series->getItemById(id))
                return ServerReply::plainError(404, notFound);
            // The path id replaces any id in the body: a PUT to 4 with id 9 in the body writes and
            // returns series 4.
            serie.id = id;
            serie.syncStatus = QStringLiteral("PENDING_UPDATE");
            series->updateItem(serie, id);
            return ServerReply::json(serie.toMapForApiLocal());
        } catch (...) {
            return failure(QStringLiteral("Error actualizando serie: "));
        }
    });

    group.add(Method::Delete, QStringLiteral("/<id>"), [series](const ServerRequest &request) {
        return RouteHelpers::softDeleteReply(*series, request, QStringLiteral("Serie eliminada correctamente"),
                                             QStringLiteral("Error eliminando serie: "));
    });
}

} // namespace

// ---------------------------------------------------------------------------

QString CompanyRoutes::logoFolder()
{
    // Only builds the path and does not create the folder; the logo route copes with its absence.
    return AppPaths::documentsDir() + QStringLiteral("/company_logos");
}

QString CompanyRoutes::logoFileName(const QString &stored)
{
    // Taking the later of the two separators handles mixed paths: in "a/b\c.png" they stand at 1
    // and 3, so the name starts at 4 and is "c.png". Without a separator both searches give -1 and
    // the whole text is returned, while a path ending in a separator gives an empty name.
    const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
    return stored.mid(cut + 1);
}

QByteArray CompanyRoutes::logoContentType(const QString &fileName)
{
    const QString lower = fileName.toLower();
    // "Logo.PNG" becomes "logo.png", its last dot is at 4, and "png" is looked up. A name without
    // a dot is looked up whole, since -1 plus 1 is 0.
    const QString extension = lower.mid(lower.lastIndexOf(QLatin1Char('.')) + 1);
    // This table decides which files the logo route serves at all. Adding an extension here both
    // opens it to clients and sets its content type.
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("png"), QByteArrayLiteral("image/png")},
        {QStringLiteral("jpg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("gif"), QByteArrayLiteral("image/gif")},
        {QStringLiteral("svg"), QByteArrayLiteral("image/svg+xml")},
        {QStringLiteral("webp"), QByteArrayLiteral("image/webp")},
    };
    // An unknown extension yields the hash's default, an empty array, which the route takes as not
    // found.
    return types.value(extension);
}

void CompanyRoutes::registerRoutes(RouteWrapper &wrapper)
{
    const QString prefix = QStringLiteral("/api/companies");
    if (const auto companies = RouteHelpers::storeOrUnavailable<CompanyLocalDataSource>(wrapper, prefix))
        addCompanyRoutes(wrapper, companies);
}

void EstablishmentRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // Checked by hand instead of through storeOrUnavailable, because this group gives its own text
    // for a shop running without the store.
    if (!Container::isRegistered<EstablishmentLocalDataSource>()) {
        RouteHelpers::addUnavailableRoutes(wrapper, QStringLiteral("/api/establishments"), {QStringLiteral("/")}, {},
                                           QStringLiteral("Endpoint de establecimientos no disponible en modo Cliente"));
        return;
    }
    addEstablishmentRoutes(wrapper, Container::find<EstablishmentLocalDataSource>());
}

void SerieRoutes::registerRoutes(RouteWrapper &wrapper)
{
    const QString prefix = QStringLiteral("/api/series");
    if (const auto series = RouteHelpers::storeOrUnavailable<SerieLocalDataSource>(wrapper, prefix))
        addSerieRoutes(wrapper, series);
}
