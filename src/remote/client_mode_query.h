#pragma once

#include "models/global_query_filter.h"

#include <QVariantMap>

// Query parameters under the names the shop server's list routes read
// (client mode).
namespace ClientModeQuery {

// The filter's issue-date range as "start_date" and "end_date" (ISO-8601
// texts), each only when set: the documents' and quotations' list routes.
QVariantMap issueDateRange(const GlobalQueryFilter &filter);

} // namespace ClientModeQuery
