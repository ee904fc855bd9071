#pragma once

#include "base_api_provider.h"

#include "models/document.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// The HTTP client of the sales documents ("documents"): the generic resource
// operations plus the electronic submission of a document (`sendXml`).
//
// In client mode the shop server reads its list filters under its own names:
// an issue-date range goes as "start_date"/"end_date" and a creation range as
// "start_created_at"/"end_created_at" (see `listFilters`).
class DocumentApiProvider : public BaseApiProvider<Document>
{
public:
    static inline const QString Endpoint = QStringLiteral("documents");
    // The state a document keeps when the back office reports no other.
    static inline const QString RegisteredState = QStringLiteral("01");

    explicit DocumentApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    // Document::fromMap of the object as it is: "id" is the id of whoever
    // answered, "remote_id" the back-office id.
    Document fromJson(const QVariantMap &json) const override;

    // Asks the back office to submit document `id` (its back-office id)
    // electronically and gives the state type code it reports; "01" for any
    // other reply, a failed request or a deadline passed. Never throws.
    QCoro::Task<QString> sendXml(qint64 id, qint64 establishmentId);

    // The query filters of a list page. In client mode a range filter (a map
    // {"start", "end"}) under "date_of_issue" becomes "start_date" and
    // "end_date", one under "created_at" "start_created_at" and
    // "end_created_at" (a missing end is left out); any other map is not
    // sendable and is dropped. Other modes: the filters as they are.
    QVariantMap listFilters(const QVariantMap &contextFilters) const;

    // Every page of a pull, each record read on its own: a record that does
    // not read is logged and left out (its "updated_at", when it has one,
    // noted in `unreadable`) instead of failing its page. Stops after the
    // total is reached, at an empty page, or at a failed page (`complete`
    // false then).
    struct PulledDocuments {
        QList<Document> records;
        QList<std::optional<DateTime>> unreadable;
        bool complete = false;
    };
    QCoro::Task<PulledDocuments> fetchAllDocuments(GlobalQueryFilter filter,
                                                   std::optional<DateTime> lastSyncTime = std::nullopt);

protected:
    // The filter's own date range under the shop server's names.
    QVariantMap clientModeRangeQuery(const GlobalQueryFilter &filter) const override;
};
