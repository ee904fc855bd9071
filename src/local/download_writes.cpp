#include "download_writes.h"

#include "database_helper.h"
#include "store_indexes.h"

#include "models/app_exception.h"

#include <sqlite3.h>

namespace DownloadWrites {

namespace {

[[noreturn]] void fail(sqlite3 *handle, int code)
{
    QString text = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
    if (text.trimmed().isEmpty() || code == SQLITE_MISUSE)
        text = QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseException(text.trimmed().isEmpty() ? QStringLiteral("Error de base de datos") : text);
}

// A statement on the connection's handle, finalized when it goes.
struct Statement {
    sqlite3_stmt *handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// A null text stores NULL, as the SQL module binds it; any other as UTF-8.
int bindText(sqlite3_stmt *statement, int index, const QString &text, QByteArray &utf8)
{
    if (text.isNull())
        return sqlite3_bind_null(statement, index);
    utf8 = text.toUtf8();
    return sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                               SQLITE_UTF8);
}

} // namespace

int writePicturePaths(QSqlDatabase db, const QList<PicturePaths> &paths)
{
    if (paths.isEmpty())
        return 0;
    return inTransaction(db, [&] {
        // Bound straight to SQLite: through QSqlQuery every row paid for a
        // named placeholder and a copy of each value.
        sqlite3 *handle = StoreIndexes::connectionHandle(db);
        if (!handle)
            throw DatabaseException(QStringLiteral("Error de base de datos: la conexión no está abierta"));
        Statement update;
        static const QString sql = QStringLiteral("UPDATE items SET image = ?, image_small = ?, image_medium = ? "
                                                  "WHERE remote_id = ?");
        int code = sqlite3_prepare16_v3(handle, sql.utf16(), int(sql.size() * sizeof(QChar)), 0, &update.handle,
                                        nullptr);
        if (code != SQLITE_OK)
            fail(handle, code);
        int written = 0;
        QByteArray texts[3];
        for (const PicturePaths &entry : paths) {
            code = bindText(update.handle, 1, entry.image.value_or(QString()), texts[0]);
            if (code == SQLITE_OK)
                code = bindText(update.handle, 2, entry.imageSmall.value_or(QString()), texts[1]);
            if (code == SQLITE_OK)
                code = bindText(update.handle, 3, entry.imageMedium, texts[2]);
            if (code == SQLITE_OK)
                code = sqlite3_bind_int64(update.handle, 4, entry.remoteId);
            if (code != SQLITE_OK)
                fail(handle, code);
            code = sqlite3_step(update.handle);
            if (code != SQLITE_DONE)
                fail(handle, code);
            if (sqlite3_changes(handle) > 0)
                ++written;
            sqlite3_reset(update.handle);
        }
        return written;
    });
}

} // namespace DownloadWrites
