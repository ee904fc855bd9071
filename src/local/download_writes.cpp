#include "download_writes.h"

#include "database_helper.h"

#include "models/app_exception.h"

#include <QSqlError>
#include <QSqlQuery>

namespace DownloadWrites {

namespace {

QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

[[noreturn]] void fail(const QSqlQuery &query)
{
    const QString text = query.lastError().text();
    throw DatabaseException(text.trimmed().isEmpty() ? QStringLiteral("Error de base de datos") : text);
}

} // namespace

int writePicturePaths(QSqlDatabase db, const QList<PicturePaths> &paths)
{
    if (paths.isEmpty())
        return 0;
    return inTransaction(db, [&] {
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("UPDATE items SET image = ?, image_small = ?, image_medium = ? "
                                          "WHERE remote_id = ?")))
            fail(query);
        int written = 0;
        for (const PicturePaths &entry : paths) {
            query.bindValue(0, nullable(entry.image));
            query.bindValue(1, nullable(entry.imageSmall));
            query.bindValue(2, entry.imageMedium);
            query.bindValue(3, entry.remoteId);
            if (!query.exec())
                fail(query);
            if (query.numRowsAffected() > 0)
                ++written;
        }
        return written;
    });
}

} // namespace DownloadWrites
