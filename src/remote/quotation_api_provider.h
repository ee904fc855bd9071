#pragma once

#include "base_api_provider.h"

#include "models/quotation.h"

// The HTTP client of quotations ("quotations"): the generic resource client
// plus the read of one quotation with its lines and payments
// ("quotations/record/<id>") and a create-or-update that accepts a reply
// whose data is only the id of the stored quotation.
class QuotationApiProvider : public BaseApiProvider<Quotation>
{
public:
    static inline const QString Endpoint = QStringLiteral("quotations");

    explicit QuotationApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    // GET "quotations/record/<id>": the quotation of a reply with "success"
    // true and "data"; none otherwise (failures are not logged).
    QCoro::Task<std::optional<Quotation>> getItemWithRelationsById(qint64 id);

    // POST the body to "quotations" (every status is read as a reply, no
    // re-login). "data" may be the stored quotation or only its id, which is
    // then read back. Never throws; failures come back with success false
    // and a Spanish message.
    QCoro::Task<ApiResponse<Quotation>> createOrUpdateItem(QVariantMap body);

protected:
    // The shop server's list reads an issue-date range as "start_date" and
    // "end_date".
    QVariantMap clientModeRangeQuery(const GlobalQueryFilter &filter) const override;
};
