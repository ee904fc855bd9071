#pragma once

#include "base_api_provider.h"

#include "core/date_time.h"
#include "models/establishment.h"

#include <QList>

#include <optional>

// The HTTP client of the tenant's branches: the back office's
// "synchronizations/establishments/..." routes in modes 0 and 2, the shop
// server's "/api/establishments/..." routes in client mode (mode 1). A plain
// client on SyncRoutesClient: requests, deadlines, the bearer token rule, the
// 401 re-login and the address per operating mode come from there.
//
// Screens always get a list: when the branches cannot be loaded they get the
// one default branch. The synchronisation asks with fetchEstablishments,
// which tells a failure apart, so that the default branch never reaches the
// stored table.
class EstablishmentApiProvider : public SyncRoutesClient
{
public:
    // `apiUrl` is the back office's API address; the branch routes live
    // below its "synchronizations/".
    using SyncRoutesClient::SyncRoutesClient;

    // Every branch (only those changed since `lastSyncTime` when given).
    // Never throws: a failed request is logged and answered with the default
    // branch list.
    QCoro::Task<QList<Establishment>> getEstablishments(std::optional<DateTime> lastSyncTime = std::nullopt);

    // The same request, for the synchronisation: none when the list could
    // not be had (a status other than 200, no reply, a deadline), logged as
    // getEstablishments logs it. A 200 reply whose body is neither a list
    // nor an object gives an empty list.
    QCoro::Task<std::optional<QList<Establishment>>> fetchEstablishments(
        std::optional<DateTime> lastSyncTime = std::nullopt);

    // One branch by its back-office id. The record is the envelope's "data"
    // when the body is one (the shop server answers so), else the body
    // itself. A failed request is logged ("Error al cargar establecimiento: ")
    // and thrown as RequestFailure, and so is another 2xx status (no branch
    // was sent); other failures are logged and rethrown.
    QCoro::Task<Establishment> getEstablishment(qint64 id);

    // The one branch screens get when the list cannot be loaded.
    static QList<Establishment> defaultEstablishments();
};
