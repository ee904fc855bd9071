/*
 * Unpacks a ZIP into an existing folder, refusing entries that would land outside it and content
 * above a size limit. unpack() makes two passes: the first checks the names, links and declared
 * sizes of all entries, the second creates folders and writes files while checking the real parent
 * folder and the bytes actually read. A refusal in the first pass leaves the target untouched; a
 * failure in the second leaves what was already written. Errors leave through fail() as
 * UpdateArchiveError.
 */
#include "update_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

#include <memory>

namespace {

struct ZipCloser {
    // The archive is only read, so it is dropped without the write-back that zip_close() would
    // attempt.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

[[noreturn]] void fail(const QString &text)
{
    throw UpdateArchiveError(text.toStdString());
}

// What the first pass keeps for the second; size is the ceiling the entry's real content is held
// to.
struct Entry {
    zip_uint64_t index = 0;
    QString name;
    bool directory = false;
    zip_uint64_t size = 0;
};

} // namespace

bool UpdateArchive::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    QString path = name;
    // Both slashes count as separators on every platform, so a parent step written with a
    // backslash is caught too.
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        return false;
    // A drive ("C:", "C:/x") is absolute on Windows.
    if (path.size() >= 2 && path[1] == u':')
        return false;
    // Empty and "." parts are allowed but do not count: "a//b" passes, while "./" names nothing
    // and is refused. A ".." part is refused even where it would stay inside, as in "a/../b".
    bool hasPart = false;
    for (const QString &part : path.split(u'/')) {
        if (part == QLatin1String(".."))
            return false;
        if (!part.isEmpty() && part != QLatin1String("."))
            hasPart = true;
    }
    return hasPart;
}

void UpdateArchive::unpack(const QString &zipPath, const QString &targetDir, qint64 maxTotalBytes)
{
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &openError));
    if (!archive)
        fail(QStringLiteral("El archivo de actualización no es un ZIP válido"));

    // canonicalPath() resolves links and is empty for a folder that does not exist, so the prefix
    // checks below compare against the real location.
    const QString root = QDir(targetDir).canonicalPath();
    if (root.isEmpty())
        fail(QStringLiteral("No existe la carpeta de destino"));

    // Check every entry before writing anything.
    QList<Entry> entries;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            fail(QStringLiteral("Entrada ilegible en el archivo de actualización"));
        Entry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(stat.name);
        if (!isSafeEntryName(entry.name))
            fail(QStringLiteral("Ruta no permitida en el archivo de actualización: ") + entry.name);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifts to
        // 0xA1FF, whose type bits are 0xA000, a symbolic link.
        if (zip_file_get_external_attributes(archive.get(), entry.index, 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            fail(QStringLiteral("Enlace simbólico no permitido en el archivo de actualización: ") + entry.name);
        entry.directory = entry.name.endsWith(u'/') || entry.name.endsWith(u'\\');
        // An undeclared size becomes 0, so such an entry is refused in the second pass as soon as
        // it yields a byte.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        total += qint64(entry.size);
        // A size of 2^63 or more turns negative as qint64 and would lower the total, so the
        // entry's own size is also compared unsigned.
        if (entry.size > zip_uint64_t(maxTotalBytes) || total > maxTotalBytes)
            fail(QStringLiteral("El archivo de actualización supera el tamaño máximo"));
        const QString target = QDir::cleanPath(root + u'/' + QString(entry.name).replace(u'\\', u'/'));
        // The added slash matters: with root "/opt/app", the path "/opt/app2/x" would pass a bare
        // prefix test.
        if (!target.startsWith(root + u'/'))
            fail(QStringLiteral("Ruta no permitida en el archivo de actualización: ") + entry.name);
        entries.append(entry);
    }

    qint64 written = 0;
    for (const Entry &entry : entries) {
        const QString target = QDir::cleanPath(root + u'/' + QString(entry.name).replace(u'\\', u'/'));
        if (entry.directory) {
            if (!QDir().mkpath(target))
                fail(QStringLiteral("No se pudo crear la carpeta ") + entry.name);
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            fail(QStringLiteral("No se pudo crear la carpeta de ") + entry.name);
        // A folder made by an earlier entry must still lead inside the root.
        const QString parent = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        if (parent != root && !parent.startsWith(root + u'/'))
            fail(QStringLiteral("Ruta no permitida en el archivo de actualización: ") + entry.name);
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), entry.index, 0));
        if (!in)
            fail(QStringLiteral("No se pudo leer ") + entry.name);
        // QSaveFile writes to a temporary file and replaces the target at commit(), so an
        // exception before that leaves an existing file as it was.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            fail(QStringLiteral("No se pudo escribir ") + entry.name);
        char buffer[64 * 1024];
        qint64 entryBytes = 0;
        for (;;) {
            const zip_int64_t read = zip_fread(in.get(), buffer, sizeof buffer);
            if (read < 0)
                fail(QStringLiteral("Contenido dañado en ") + entry.name);
            if (read == 0)
                break;
            // Counted before the chunk is written: an entry declared as 10 bytes that yields 11 is
            // refused without that chunk reaching the file.
            entryBytes += read;
            written += read;
            // The sizes in the archive's directory are not trusted.
            if (entryBytes > qint64(entry.size) || written > maxTotalBytes)
                fail(QStringLiteral("El archivo de actualización supera el tamaño máximo"));
            if (out.write(buffer, read) != read)
                fail(QStringLiteral("No se pudo escribir ") + entry.name);
        }
        if (!out.commit())
            fail(QStringLiteral("No se pudo escribir ") + entry.name);
    }
}
