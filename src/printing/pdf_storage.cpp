/*
 * Turns document and report names into paths below the application's documents directory, writes
 * PDF bytes there and finds PDFs written earlier. Sales documents go through a cleaned name, then
 * a path check, then the disk, in one subfolder per kind; cash reports have a folder and a naming
 * rule of their own. Lookups answer a bad name or an unusable file with no value, while the saving
 * functions throw AppException. No state is held between calls, so the file system is the only
 * record of what was saved.
 */
#include "pdf_storage.h"

#include "core/app_paths.h"
#include "core/file_names.h"
#include "models/app_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace PdfStorage {

namespace {

bool insideFolder(const QString &path, const QString &folderPath)
{
    // The folder may not exist yet: compare against its absolute, cleaned
    // form, and against the canonical one when it exists (symbolic links).
    const QString cleanFolder = QDir::cleanPath(QDir(folderPath).absolutePath());
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps a sibling such as /docs2/x from passing as a child of /docs.
    if (!cleanPath.startsWith(cleanFolder + QLatin1Char('/')))
        return false;
    const QString canonicalFolder = QFileInfo(folderPath).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // A canonical path is empty until the file exists, so for a new file the text comparison above
    // decides alone.
    if (!canonicalFolder.isEmpty() && !canonicalPath.isEmpty())
        return canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
    return true;
}

} // namespace

// Neither checks the kind nor creates the folder: pathFor does the first, saveNamed the second.
QString folder(const QString &kind)
{
    return AppPaths::documentsDir() + QStringLiteral("/documents/") + kind;
}

std::optional<QString> safeName(const QString &name)
{
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        if (FileNames::isSafeChar(c))
            kept.append(c);
    }
    // Runs after the filter because dropping characters can bring dots together. One pass is not
    // enough: "...." becomes "..", and only the second pass gives ".".
    while (kept.contains(QStringLiteral("..")))
        kept.replace(QStringLiteral(".."), QStringLiteral("."));
    if (kept.isEmpty() || kept == QStringLiteral("."))
        return std::nullopt;
    return kept;
}

// The name has no document type in it, so series F001 and number 7 give F001-7.pdf, and only the
// kind folder separates two documents that share both.
std::optional<QString> fileName(const Document &document)
{
    return safeName(document.series + QLatin1Char('-') + QString::number(document.number) + QStringLiteral(".pdf"));
}

// Refuses instead of repairing: "a..b.pdf" would be cleaned to something else, so it yields no
// path. Callers therefore pass names through safeName first.
std::optional<QString> pathFor(const QString &name, const QString &kind)
{
    const auto safe = safeName(name);
    if (!safe || *safe != name)
        return std::nullopt;
    const auto kindFolder = safeName(kind);
    if (!kindFolder || *kindFolder != kind)
        return std::nullopt;
    const QString dir = folder(kind);
    const QString path = dir + QLatin1Char('/') + name;
    if (!insideFolder(path, dir))
        return std::nullopt;
    return path;
}

std::optional<QString> existingNamed(const QString &fileName, const QString &kind, const DateTime &changedAt)
{
    const auto name = safeName(fileName);
    if (!name)
        return std::nullopt;
    const auto path = pathFor(*name, kind);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    // A file older than the last change is stale and must be rendered again; equal times still
    // count as current.
    if (info.lastModified().toMSecsSinceEpoch() < changedAt.millisecondsSinceEpoch())
        return std::nullopt;
    return *path;
}

std::optional<QString> existing(const Document &document, const QString &kind)
{
    const auto name = fileName(document);
    if (!name)
        return std::nullopt;
    // A document that was never updated is dated by its creation.
    return existingNamed(*name, kind, document.updatedAt.value_or(document.createdAt));
}

QString saveNamed(const QByteArray &bytes, const QString &fileName, const QString &kind)
{
    const QString prefix = QStringLiteral("No se pudo guardar el PDF: ");
    const auto name = safeName(fileName);
    if (!name)
        throw AppException(prefix + QStringLiteral("nombre de archivo no válido"));
    const auto path = pathFor(*name, kind);
    if (!path)
        throw AppException(prefix + QStringLiteral("ruta fuera de la carpeta de documentos"));
    if (!QDir().mkpath(folder(kind)))
        throw AppException(prefix + QStringLiteral("no se pudo crear la carpeta ") + nativePath(folder(kind)));
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of these steps leaves an earlier PDF intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppException(prefix + file.errorString());
    return *path;
}

QString save(const QByteArray &bytes, const Document &document, const QString &kind)
{
    const auto name = fileName(document);
    if (!name)
        throw AppException(QStringLiteral("No se pudo guardar el PDF: nombre de archivo no válido"));
    return saveNamed(bytes, *name, kind);
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString cashReportsFolder()
{
    return AppPaths::documentsDir() + QStringLiteral("/cash_reports");
}

std::optional<QString> cashReportName(const QString &name)
{
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        // Spaces are kept as well ("Reporte Caja 12.pdf").
        const bool allowed = FileNames::isSafeChar(c) || c == QLatin1Char(' ');
        // Replaces where safeName drops, so the name keeps its length.
        kept.append(allowed ? c : QLatin1Char('_'));
    }
    if (kept.trimmed().isEmpty() || kept == QStringLiteral(".") || kept == QStringLiteral(".."))
        return std::nullopt;
    return kept;
}

QString saveCashReport(const QByteArray &bytes, const QString &name)
{
    const auto safe = cashReportName(name);
    if (!safe)
        throw AppException(QStringLiteral("Nombre de archivo no válido"));
    const QString dir = cashReportsFolder();
    if (!QDir().mkpath(dir))
        throw AppException(QStringLiteral("No se pudo crear la carpeta ") + nativePath(dir));
    const QString path = dir + QLatin1Char('/') + *safe;
    if (!insideFolder(path, dir))
        throw AppException(QStringLiteral("Nombre de archivo no válido"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(file.errorString());
    file.write(bytes);
    // Commit also fails if the write before it did, which is why that result is not tested
    // separately.
    if (!file.commit())
        throw AppException(file.errorString());
    const QFileInfo written(path);
    if (!written.exists())
        throw AppException(QStringLiteral("No se pudo crear el archivo"));
    // Empty bytes commit without an error, so this check is what reports them.
    if (written.size() == 0)
        throw AppException(QStringLiteral("El archivo se creó pero está vacío"));
    return written.absoluteFilePath();
}

} // namespace PdfStorage
