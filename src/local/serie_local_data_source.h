#pragma once

#include "base_local_data_source.h"

#include "models/serie.h"

// The document series ("series"). The table has no active flag: every row
// counts as active. The document store reads and advances a row's
// correlative when it numbers a sale.
class SerieLocalDataSource : public BaseLocalDataSource<Serie>
{
public:
    explicit SerieLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                  std::shared_ptr<Logger> logger = Logger::shared());

    // Every series row, in stored order.
    QList<Serie> getAllActive();
    QList<Serie> getAllActiveSeries();


    // The back-office body: "id" is the back-office id, or absent; never
    // "remote_id".
    QVariantMap toMapForApi(const Serie &serie) const override;

protected:
    // Every row; filters and search are accepted and not applied.
    qint64 countPage(const ListQuery &query) override;
};
