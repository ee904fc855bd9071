#include "download_writes.h"

#include "bulk_rows.h"
#include "database_helper.h"

#include "models/app_exception.h"

namespace DownloadWrites {

namespace {

QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

} // namespace

int writePicturePaths(QSqlDatabase db, const QList<PicturePaths> &paths)
{
    if (paths.isEmpty())
        return 0;
    return inTransaction(db, [&] {
        // Bound straight to SQLite (BulkRows): through QSqlQuery every row
        // paid for a named placeholder and a copy of each value.
        BulkRows rows(db);
        static const QString sql = QStringLiteral("UPDATE items SET image = ?, image_small = ?, image_medium = ? "
                                                  "WHERE remote_id = ?");
        int written = 0;
        for (const PicturePaths &entry : paths) {
            if (rows.execute(sql, {nullable(entry.image), nullable(entry.imageSmall), entry.imageMedium,
                                   entry.remoteId}) > 0)
                ++written;
        }
        return written;
    });
}

} // namespace DownloadWrites
