// The QR placeholder cache in <documents>/qr_cache: the placeholder written
// unchanged as qr_pdf.png, a greyscale copy at most 250 pixels wide as
// qr_print.png, both rewritten at every start, and failures logged instead
// of thrown.

#include "core/app_paths.h"
#include "printing/qr_cache_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty, so a missing file fails the comparison that follows
// instead of stopping the test here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pixel is grey when red, green and blue are equal; alpha is ignored. An image without pixels
// also passes, so callers check that it loaded or has the right size.
bool isGrey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    return true;
}

} // namespace

class TestQrCache : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own folder, since files cached by one test would otherwise be found by
    // the next.
    void init()
    {
        m_root.reset(new QTemporaryDir);
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
    }
    // Runs after failed tests too. The root is reset before the folder is deleted, so AppPaths
    // does not point at a missing directory. The asset lies beside the executable, outside that
    // folder, and would replace the drawn placeholder in later tests if it stayed.
    void cleanup()
    {
        AppPaths::resetRoot();
        m_root.reset();
        if (!m_assetFile.isEmpty()) {
            QFile::remove(m_assetFile);
            m_assetFile.clear();
        }
    }

    void writesBothFilesFromThePlaceholder()
    {
        // Nothing has been cached in the new folder, so there must be no value yet, rather than an
        // empty image.
        QVERIFY(!QrCacheService::getPrintQrBytes().has_value());

        QrCacheService::cacheQrImages();

        const QDir dir(QDir(AppPaths::documentsDir()).filePath("qr_cache"));
        QVERIFY(dir.exists());
        const QByteArray pdf = readAll(dir.filePath("qr_pdf.png"));
        QCOMPARE(pdf, QrCacheService::placeholderBytes());
        QVERIFY(!QImage::fromData(pdf, "PNG").isNull());

        const QByteArray print = readAll(dir.filePath("qr_print.png"));
        const QImage printImage = QImage::fromData(print, "PNG");
        QVERIFY(!printImage.isNull());
        QVERIFY(printImage.width() <= 250);
        QVERIFY(isGrey(printImage));

        const auto bytes = QrCacheService::getPrintQrBytes();
        QVERIFY(bytes.has_value());
        QCOMPARE(*bytes, print);
    }

    // A shipped asset wins over the drawn placeholder; a wide one is scaled
    // to 250 pixels for printing, kept as it is for the PDF copy.
    void shippedAssetIsScaledForPrinting()
    {
        const QString assetDir = QDir(QCoreApplication::applicationDirPath()).filePath("assets/img");
        QVERIFY(QDir().mkpath(assetDir));
        // Remembered before the image is saved, so cleanup() removes the file even if a later
        // check ends the test.
        m_assetFile = QDir(assetDir).filePath("qr_placeholder.png");
        // The size and colour make both steps visible: 600 by 300 scaled to a width of 250 gives
        // 250 by 125, and red would fail isGrey() if it were not converted.
        QImage wide(600, 300, QImage::Format_RGB32);
        wide.fill(QColor(200, 30, 30));
        QVERIFY(wide.save(m_assetFile, "PNG"));
        const QByteArray asset = readAll(m_assetFile);

        QrCacheService::cacheQrImages();

        const QDir dir(QDir(AppPaths::documentsDir()).filePath("qr_cache"));
        QCOMPARE(readAll(dir.filePath("qr_pdf.png")), asset);
        const QImage print = QImage::fromData(*QrCacheService::getPrintQrBytes(), "PNG");
        QCOMPARE(print.size(), QSize(250, 125));
        QVERIFY(isGrey(print));
    }

    // Leaves text that is not a PNG under both names. If existing files were kept, the byte
    // comparison and the image decoding below would fail.
    void filesAreRewrittenAtEveryStart()
    {
        const QString dir = QDir(AppPaths::documentsDir()).filePath("qr_cache");
        QVERIFY(QDir().mkpath(dir));
        for (const char *name : {"qr_pdf.png", "qr_print.png"}) {
            // Declared inside the loop, so each file is flushed and closed before the cache is
            // written.
            QFile stale(QDir(dir).filePath(name));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale");
        }

        QrCacheService::cacheQrImages();

        QCOMPARE(readAll(QDir(dir).filePath("qr_pdf.png")), QrCacheService::placeholderBytes());
        QVERIFY(!QImage::fromData(*QrCacheService::getPrintQrBytes(), "PNG").isNull());
    }

    // "qr_cache" taken by a plain file: nothing can be written; the failure
    // is logged and start-up goes on.
    void failureIsLoggedNotThrown()
    {
        QFile blocker(QDir(AppPaths::documentsDir()).filePath("qr_cache"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();

        // An exception here would fail the test, so reaching the next line is part of the check.
        QrCacheService::cacheQrImages();

        QVERIFY(!QrCacheService::getPrintQrBytes().has_value());
        const QString log = QString::fromUtf8(readAll(AppPaths::errorLogFile()));
        QVERIFY2(log.contains(QStringLiteral("Error al cachear imágenes QR: ")), qPrintable(log));
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_assetFile;
};

QTEST_MAIN(TestQrCache)
#include "test_qr_cache.moc"
