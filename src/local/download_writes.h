#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Writes that the back-office download makes many of at once, each set in
// one transaction with its statement prepared once (a transaction per row
// pays a commit per row).
namespace DownloadWrites {

// The picture columns of one downloaded product, found by its back-office id.
struct PicturePaths {
    qint64 remoteId = 0;
    std::optional<QString> image;      // null stores NULL
    std::optional<QString> imageSmall; // null stores NULL
    QString imageMedium;               // the saved file
};

// Sets image, image_small and image_medium of each product whose remote_id
// is the entry's (every such row), in one transaction; nothing else of the
// rows changes. Gives the number of entries that changed at least one row.
// Throws DatabaseException (nothing written) when the database fails.
int writePicturePaths(QSqlDatabase db, const QList<PicturePaths> &paths);

} // namespace DownloadWrites
