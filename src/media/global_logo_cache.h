#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

// The process-wide cache of prepared company logos, in memory and as files
// in the folder "logo_cache" under the temporary folder (the files outlive
// the process). Two kinds:
// - PDF logos: colour PNG bytes at most 120 pixels wide, stored by name
//   (file <sanitised key>.pdfimg) or by content (file <MD5 of the source
//   bytes>.pdfimg);
// - ticket logos: greyscale images at most 250 pixels wide, stored by name
//   (file <sanitised key>.png).
// The memory maps use the key unchanged and only grow.
//
// File access is synchronous (one event loop, small files). The operations
// that read or write one entry throw AppException when the file cannot be
// read or written; getOrCreatePdfLogo and cacheLogoForAllModes never throw.
class GlobalLogoCache
{
public:
    static GlobalLogoCache &instance();

    GlobalLogoCache(const GlobalLogoCache &) = delete;
    GlobalLogoCache &operator=(const GlobalLogoCache &) = delete;

    // The PDF logo for this image content, made and stored when missing.
    // None when the bytes are not an image or anything fails.
    std::optional<QByteArray> getOrCreatePdfLogo(const QByteArray &sourceBytes);
    // The PDF logo for this content from memory or its file; none when absent.
    std::optional<QByteArray> getPdfLogo(const QByteArray &sourceBytes);
    void savePdfLogo(const QByteArray &sourceBytes, const QByteArray &png);

    void savePdfLogoByKey(const QString &key, const QByteArray &png);
    std::optional<QByteArray> getPdfLogoByKey(const QString &key);

    // Stores a ticket logo as given (callers prepare it first).
    void saveProcessedLogoByKey(const QString &key, const QImage &image);
    // None when absent or when its file does not decode.
    std::optional<QImage> getProcessedLogoByKey(const QString &key);

    // Prepares and stores both kinds of a downloaded logo under `key`: the
    // ticket logo when the bytes decode, then the PDF logo by content and by
    // key. Failures are logged, never thrown. Gives whether both were stored.
    bool cacheLogoForAllModes(const QString &key, const QByteArray &sourceBytes);

    // Every character outside a-z, A-Z and 0-9 becomes "_". A very long key
    // is shortened and completed with the MD5 of the key, so that the file
    // name stays within what file systems accept.
    static QString sanitizeKey(const QString &key);
    // MD5 of the bytes as 32 lower-case hex digits.
    static QString generateKey(const QByteArray &bytes);
    // <temporary folder>/logo_cache, created when missing (on every call).
    static QString cacheDir();

    // Forgets the memory maps (tests use it to read back from the files).
    void clearMemoryForTesting();

private:
    GlobalLogoCache() = default;

    static QString filePath(const QString &fileName);
    static std::optional<QByteArray> readFile(const QString &path);
    // A logo by key: from memory, else read from the key's file (with
    // `suffix`) by `decode` and kept in memory; none for an empty key.
    template<typename Logo, typename Decode>
    static std::optional<Logo> logoByKey(QHash<QString, Logo> &memory, const QString &key, const char *suffix,
                                         Decode decode);
    static void writeFile(const QString &path, const QByteArray &bytes);

    QHash<QString, QImage> m_processedLogos;
    QHash<QString, QByteArray> m_pdfLogos;
};
