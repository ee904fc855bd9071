/*
 * Keeps prepared logos in two layers, a hash in memory and files in a folder under the temporary
 * directory; a lookup tries memory first, and a file that is found fills it. PDF logos are kept as
 * bytes, under the MD5 of their source image or under a caller's key, and ticket logos as decoded
 * images under a caller's key. The caller's key indexes memory unchanged, while its sanitized form
 * names the file. The save methods throw on failure, whereas getOrCreatePdfLogo and
 * cacheLogoForAllModes turn it into an empty or false result.
 */
#include "global_logo_cache.h"

#include "models/app_exception.h"
#include "core/app_paths.h"
#include "image_preparation.h"
#include "core/logger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// These files hold PNG data as well. The separate suffix lets the PDF and ticket versions of one
// key lie side by side in the same folder.
constexpr auto pdfSuffix = ".pdfimg";
constexpr auto ticketSuffix = ".png";
// Room for the suffix within the usual 255-byte limit of a file name.
constexpr int longestKeyName = 200;

} // namespace

GlobalLogoCache &GlobalLogoCache::instance()
{
    static GlobalLogoCache cache;
    return cache;
}

QString GlobalLogoCache::sanitizeKey(const QString &key)
{
    QString out = key;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!keep)
            c = QLatin1Char('_');
    }
    // The cut leaves room for an underscore and 32 hex digits: a key of 250 characters becomes 167
    // + 1 + 32 = 200. The hash is taken from the untouched key, so long keys that share their
    // beginning still get different names.
    if (out.size() > longestKeyName)
        out = out.left(longestKeyName - 33) + QLatin1Char('_') + generateKey(key.toUtf8());
    return out;
}

QString GlobalLogoCache::generateKey(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString GlobalLogoCache::cacheDir()
{
    // The folder is made on every call, which costs little when it exists and brings it back if it
    // was removed while the program runs.
    const QString dir = AppPaths::temporaryDir() + QStringLiteral("/logo_cache");
    QDir().mkpath(dir);
    return dir;
}

QString GlobalLogoCache::filePath(const QString &fileName)
{
    // The names are made here from [A-Za-z0-9_] and a fixed suffix; the check
    // still refuses an entry that a link would send out of the folder.
    const QString path = ImagePreparation::pathInside(cacheDir(), fileName);
    if (path.isEmpty())
        throw AppException(QStringLiteral("Ruta de logo no válida: ") + fileName);
    return path;
}

std::optional<QByteArray> GlobalLogoCache::readFile(const QString &path)
{
    // A missing file is an ordinary miss, but one that exists and cannot be opened throws. An
    // empty file gives an empty array, not a miss.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("No se pudo leer el logo ") + path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

void GlobalLogoCache::writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves any earlier logo intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppException(QStringLiteral("No se pudo guardar el logo ") + path + QStringLiteral(": ") + file.errorString());
}

std::optional<QByteArray> GlobalLogoCache::getPdfLogo(const QByteArray &sourceBytes)
{
    // The key comes from the content of the source image, so a changed logo misses the old entry
    // and gets its own. Its 32 hex digits need no sanitizing.
    const QString key = generateKey(sourceBytes);
    const auto found = m_pdfLogos.constFind(key);
    if (found != m_pdfLogos.constEnd())
        return *found;
    auto bytes = readFile(filePath(key + QLatin1String(pdfSuffix)));
    if (bytes)
        m_pdfLogos.insert(key, *bytes);
    return bytes;
}

void GlobalLogoCache::savePdfLogo(const QByteArray &sourceBytes, const QByteArray &png)
{
    const QString key = generateKey(sourceBytes);
    m_pdfLogos.insert(key, png);
    writeFile(filePath(key + QLatin1String(pdfSuffix)), png);
}

std::optional<QByteArray> GlobalLogoCache::getOrCreatePdfLogo(const QByteArray &sourceBytes)
{
    try {
        // An empty entry counts as a miss here, so the logo is prepared again and the entry
        // overwritten.
        if (auto cached = getPdfLogo(sourceBytes); cached && !cached->isEmpty())
            return cached;
        auto png = ImagePreparation::preparePdfLogo(sourceBytes);
        if (!png)
            return std::nullopt;
        savePdfLogo(sourceBytes, *png);
        return png;
    } catch (...) {
        // A failed save also ends here, so the caller gets no logo even though one was prepared.
        return std::nullopt;
    }
}

void GlobalLogoCache::savePdfLogoByKey(const QString &key, const QByteArray &png)
{
    if (key.isEmpty())
        throw AppException(QStringLiteral("Clave de logo vacía"));
    // This shares the hash in memory with the entries keyed by MD5; the caller's key is used as
    // given, and only the file name is sanitized.
    m_pdfLogos.insert(key, png);
    writeFile(filePath(sanitizeKey(key) + QLatin1String(pdfSuffix)), png);
}

template<typename Logo, typename Decode>
std::optional<Logo> GlobalLogoCache::logoByKey(QHash<QString, Logo> &memory, const QString &key, const char *suffix,
                                               Decode decode)
{
    if (key.isEmpty())
        return std::nullopt;
    const auto found = memory.constFind(key);
    if (found != memory.constEnd())
        return *found;
    const auto bytes = readFile(filePath(sanitizeKey(key) + QLatin1String(suffix)));
    if (!bytes)
        return std::nullopt;
    // Bytes that do not decode give an empty result and are not remembered, so the next call reads
    // the file again.
    std::optional<Logo> logo = decode(*bytes);
    if (logo)
        memory.insert(key, *logo);
    return logo;
}

std::optional<QByteArray> GlobalLogoCache::getPdfLogoByKey(const QString &key)
{
    // PDF logos stay encoded, so the decoding step just hands the bytes on.
    return logoByKey(m_pdfLogos, key, pdfSuffix, [](const QByteArray &bytes) { return std::optional(bytes); });
}

void GlobalLogoCache::saveProcessedLogoByKey(const QString &key, const QImage &image)
{
    if (key.isEmpty())
        throw AppException(QStringLiteral("Clave de logo vacía"));
    // Encoding comes before either store, so an image that cannot be encoded leaves both memory
    // and disk unchanged.
    const QByteArray png = ImagePreparation::encodePng(image);
    if (png.isEmpty())
        throw AppException(QStringLiteral("No se pudo codificar el logo como PNG"));
    m_processedLogos.insert(key, image);
    writeFile(filePath(sanitizeKey(key) + QLatin1String(ticketSuffix)), png);
}

std::optional<QImage> GlobalLogoCache::getProcessedLogoByKey(const QString &key)
{
    return logoByKey(m_processedLogos, key, ticketSuffix, &ImagePreparation::decode);
}

bool GlobalLogoCache::cacheLogoForAllModes(const QString &key, const QByteArray &sourceBytes)
{
    if (key.isEmpty())
        return false;
    // The two versions are tried apart, so a failure of one does not keep the other from being
    // stored. The result is true only when both were.
    bool ticketStored = false;
    bool pdfStored = false;
    try {
        if (const auto ticket = ImagePreparation::prepareTicketLogo(sourceBytes)) {
            saveProcessedLogoByKey(key, *ticket);
            ticketStored = true;
        }
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al preparar el logo para tickets: "), Logger::describeCurrentException());
    }
    try {
        if (const auto pdf = getOrCreatePdfLogo(sourceBytes)) {
            // The PDF version is now held twice, under the hash of its source and under this key,
            // so getPdfLogoByKey finds it without the source image.
            savePdfLogoByKey(key, *pdf);
            pdfStored = true;
        }
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al preparar el logo para PDF: "), Logger::describeCurrentException());
    }
    return ticketStored && pdfStored;
}

void GlobalLogoCache::clearMemoryForTesting()
{
    // The files stay, so the next lookup has to take the path through the disk.
    m_processedLogos.clear();
    m_pdfLogos.clear();
}
