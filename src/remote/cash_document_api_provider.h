#pragma once

#include "base_api_provider.h"

#include "models/api_response.h"
#include "models/cash_document.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

// The HTTP client of the links between cash sessions and documents
// ("cash_documents"). The back office drops a link through the generic
// delete of this resource and creates one through its cash routes
// ("cash/cash_document" on the API root), which `createCashDocument` wraps.
class CashDocumentApiProvider : public BaseApiProvider<CashDocument>
{
public:
    static inline const QString Endpoint = QStringLiteral("cash_documents");

    explicit CashDocumentApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    // The API root: the base address without its first "synchronizations/".
    QString apiRoot() const;

    // POST apiRoot() + "cash/cash_document" with the body. Success for a 200
    // or 201 reply, unless its body says "success" false; the data is the
    // link of the reply's "data" object, when there is one that reads.
    // Never throws: every failure is a result with success false and a
    // Spanish message.
    QCoro::Task<ApiResponse<std::optional<CashDocument>>> createCashDocument(QVariantMap body);
};
