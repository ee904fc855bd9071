// The logo cache: prepared ticket and PDF logos in memory and as files in
// <temporary>/logo_cache, keyed by name or by content.

#include "core/app_paths.h"
#include "media/global_logo_cache.h"
#include "media/image_preparation.h"
#include "models/app_exception.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray encode(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The default colour has unequal red, green and blue parts, so a test can tell whether a prepared
// image kept its colours or was turned to grey.
QByteArray colourImage(int width, int height, QColor colour = QColor(200, 30, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encode(image);
}

QByteArray logoCacheReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY works by returning, so a failure here leaves this helper and not the calling test. The
// file is closed when it goes out of scope, so the bytes are readable once the helper returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestLogoCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_root = nullptr;
    // One instance serves the whole process and outlives each test's folder. That is why init()
    // and cleanup() both empty its memory; otherwise a logo from an earlier test could answer in
    // place of the new folder.
    GlobalLogoCache &cache() { return GlobalLogoCache::instance(); }
    QString cacheFile(const QString &name) const { return AppPaths::temporaryDir() + QStringLiteral("/logo_cache/") + name; }

private slots:
    void init()
    {
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
        cache().clearMemoryForTesting();
    }

    void cleanup()
    {
        cache().clearMemoryForTesting();
        AppPaths::resetRoot();
        delete m_root;
        m_root = nullptr;
    }

    void keysNameTheirFilesWithOnlyLettersAndDigits()
    {
        const QString key = QStringLiteral("logos/a-1.png");
        QCOMPARE(GlobalLogoCache::sanitizeKey(key), QStringLiteral("logos_a_1_png"));
        // Replaced one for one: the two dot pairs and two slashes make six underscores. Unlike
        // ImagePreparation::safeFileName(), which drops characters, this keeps a mark for each
        // one.
        QCOMPARE(GlobalLogoCache::sanitizeKey(QStringLiteral("../../etc/x")), QStringLiteral("______etc_x"));

        const QImage ticket = *ImagePreparation::prepareTicketLogo(colourImage(30, 10));
        cache().saveProcessedLogoByKey(key, ticket);
        cache().savePdfLogoByKey(key, QByteArray("pdf-bytes"));
        // One key owns two files, told apart by their ending: ".png" for the ticket logo and
        // ".pdfimg" for the PDF logo.
        QVERIFY(QFile::exists(cacheFile(QStringLiteral("logos_a_1_png.png"))));
        QCOMPARE(logoCacheReadFile(cacheFile(QStringLiteral("logos_a_1_png.pdfimg"))), QByteArray("pdf-bytes"));
        // The memory key is the key unchanged: a key differing only in
        // replaced characters shares the file, not the memory entry.
        QCOMPARE(cache().getPdfLogoByKey(key).value(), QByteArray("pdf-bytes"));
        writeFile(cacheFile(QStringLiteral("logos_a_1_png.pdfimg")), "rewritten");
        QCOMPARE(cache().getPdfLogoByKey(key).value(), QByteArray("pdf-bytes"));
        // "logos_a_1.png" also maps to logos_a_1_png but has no memory entry of its own, so this
        // lookup goes to the disk and finds the rewritten bytes.
        QCOMPARE(cache().getPdfLogoByKey(QStringLiteral("logos_a_1.png")).value(), QByteArray("rewritten"));
    }

    void aVeryLongKeyStillMakesAUsableFileName()
    {
        const QString key = QStringLiteral("https://example.test/") + QString(600, QLatin1Char('a'));
        const QString name = GlobalLogoCache::sanitizeKey(key);
        QVERIFY(name.size() <= 200);
        // The two keys differ only in their last character, after more than 600 equal ones. Simply
        // cutting the name at a length would merge them into one file, so the whole key must
        // count.
        QVERIFY(name != GlobalLogoCache::sanitizeKey(key + QLatin1Char('b')));
        cache().savePdfLogoByKey(key, QByteArray("long"));
        cache().clearMemoryForTesting();
        QCOMPARE(cache().getPdfLogoByKey(key).value(), QByteArray("long"));
    }

    void logosAreScaledToTheirKindsWidth_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("pdf");
        QTest::addColumn<QSize>("ticket");
        QTest::newRow("narrow stays") << QSize(100, 40) << QSize(100, 40) << QSize(100, 40);
        // Widths above 120 (PDF) or 250 (ticket) are brought down to that limit and the height
        // follows: 300 * 120 / 600 = 60 and 300 * 250 / 600 = 125. Smaller images are not
        // enlarged.
        QTest::newRow("wide") << QSize(600, 300) << QSize(120, 60) << QSize(250, 125);
        // 101 * 120 / 200 = 60.6 gives 61, so the height is not simply cut to a whole number. The
        // ticket side stays as it is, since 200 is below 250.
        QTest::newRow("between") << QSize(200, 101) << QSize(120, 61) << QSize(200, 101);
        // 2 * 120 / 3000 is far below one pixel. The height is held at 1, because an image with
        // height 0 would be null.
        QTest::newRow("thin strip") << QSize(3000, 2) << QSize(120, 1) << QSize(250, 1);
    }
    void logosAreScaledToTheirKindsWidth()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, pdf);
        QFETCH(QSize, ticket);
        const QByteArray bytes = colourImage(source.width(), source.height());

        const auto pdfBytes = cache().getOrCreatePdfLogo(bytes);
        QVERIFY(pdfBytes.has_value());
        const QImage pdfImage = QImage::fromData(*pdfBytes, "PNG");
        QCOMPARE(pdfImage.size(), pdf);
        QVERIFY(!pdfImage.isGrayscale()); // PDF logos keep their colours

        const auto ticketImage = ImagePreparation::prepareTicketLogo(bytes);
        QVERIFY(ticketImage.has_value());
        QCOMPARE(ticketImage->size(), ticket);
        QVERIFY(ticketImage->isGrayscale());
    }

    void pdfLogoIsStoredByContentAndFoundAgainInALaterRun()
    {
        const QByteArray source = colourImage(300, 150);
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex());
        QCOMPARE(GlobalLogoCache::generateKey(source), md5);

        const auto made = cache().getOrCreatePdfLogo(source);
        QVERIFY(made.has_value());
        QCOMPARE(logoCacheReadFile(cacheFile(md5 + QStringLiteral(".pdfimg"))), *made);

        // A later run (empty memory) reads the file instead of preparing again.
        const QByteArray marker = encode(QImage(7, 7, QImage::Format_RGB32));
        writeFile(cacheFile(md5 + QStringLiteral(".pdfimg")), marker);
        cache().clearMemoryForTesting();
        QCOMPARE(cache().getOrCreatePdfLogo(source).value(), marker);
        // Even when the folder was deleted meanwhile, it is made again.
        QVERIFY(QDir(AppPaths::temporaryDir() + QStringLiteral("/logo_cache")).removeRecursively());
        cache().clearMemoryForTesting();
        // With memory and file both gone, the logo is prepared again from the source: width 120
        // and not the marker's 7.
        QCOMPARE(QImage::fromData(cache().getOrCreatePdfLogo(source).value()).width(), 120);
    }

    void bytesThatAreNoImageGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("<html>not found</html>");
        // Forty bytes hold the 8-byte signature and the 25-byte header chunk but no pixel data, so
        // the start looks like a valid PNG and only decoding shows that it is not usable.
        QTest::newRow("truncated png") << colourImage(50, 50).left(40);
    }
    void bytesThatAreNoImageGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!cache().getOrCreatePdfLogo(bytes).has_value());
        QVERIFY(!ImagePreparation::prepareTicketLogo(bytes).has_value());
        QVERIFY(!cache().cacheLogoForAllModes(QStringLiteral("logo"), bytes));
        // A failed preparation must not leave a file behind, or a later lookup would find a broken
        // logo.
        QCOMPARE(QDir(GlobalLogoCache::cacheDir()).entryList(QDir::Files), QStringList());
    }

    void ticketLogoIsReadBackFromItsFile()
    {
        const QString key = QStringLiteral("storage/uploads/logos/acme.jpg");
        QImage source(600, 300, QImage::Format_RGB32);
        source.fill(QColor(0, 0, 255));
        QVERIFY(cache().cacheLogoForAllModes(key, encode(source, "JPG")));

        // Without this the lookups below would be answered from memory and would say nothing about
        // the files.
        cache().clearMemoryForTesting();
        const auto ticket = cache().getProcessedLogoByKey(key);
        QVERIFY(ticket.has_value());
        QCOMPARE(ticket->size(), QSize(250, 125));
        QVERIFY(ticket->isGrayscale());
        const auto pdf = cache().getPdfLogoByKey(key);
        QVERIFY(pdf.has_value());
        QCOMPARE(QImage::fromData(*pdf).size(), QSize(120, 60));

        // A file that does not decode gives nothing; a missing key gives nothing.
        writeFile(cacheFile(GlobalLogoCache::sanitizeKey(key) + QStringLiteral(".png")), "garbage");
        // The good ticket image is in memory again after the lookup above and would hide the
        // damaged file.
        cache().clearMemoryForTesting();
        QVERIFY(!cache().getProcessedLogoByKey(key).has_value());
        QVERIFY(!cache().getProcessedLogoByKey(QStringLiteral("company_logo")).has_value());
        QVERIFY(!cache().getPdfLogoByKey(QStringLiteral("company_logo")).has_value());
    }

    void transparentAreasPrintAsPaper()
    {
        QImage source(20, 20, QImage::Format_ARGB32);
        // Qt::transparent is black with zero alpha, so merely dropping the alpha channel would
        // print the background black. It has to be laid over white first. At 20 pixels wide
        // nothing is scaled, so pixel (5, 5) keeps its place.
        source.fill(Qt::transparent);
        source.setPixelColor(5, 5, Qt::black);
        const auto ticket = ImagePreparation::prepareTicketLogo(encode(source));
        QVERIFY(ticket.has_value());
        QCOMPARE(qGray(ticket->pixel(0, 0)), 255);
        QCOMPARE(qGray(ticket->pixel(5, 5)), 0);
    }

    void aFileFailureReachesTheCaller()
    {
        // The cache folder's place is taken by a file: nothing can be written.
        QDir(AppPaths::temporaryDir()).removeRecursively();
        QDir().mkpath(AppPaths::temporaryDir());
        writeFile(AppPaths::temporaryDir() + QStringLiteral("/logo_cache"), "not a folder");
        QVERIFY_THROWS_EXCEPTION(AppException, cache().savePdfLogoByKey(QStringLiteral("k"), QByteArray("x")));
        // An empty key is reported by the same exception type.
        QVERIFY_THROWS_EXCEPTION(AppException, cache().savePdfLogoByKey(QString(), QByteArray("x")));
        // Saving by key throws, while this call reports the same trouble as an empty result. The
        // image itself is decodable, so the failure comes from storing it.
        QVERIFY(!cache().getOrCreatePdfLogo(colourImage(10, 10)).has_value());
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("kept") << QStringLiteral("Logo_1-a.PNG") << QStringLiteral("Logo_1-a.PNG");
        QTest::newRow("path") << QStringLiteral("a/../b.png") << QStringLiteral("a..b.png");
        QTest::newRow("backslash") << QStringLiteral("..\\x") << QStringLiteral("..x");
        QTest::newRow("dot") << QStringLiteral(".") << QString();
        QTest::newRow("dotdot") << QStringLiteral("..") << QString();
        // Dropping the slash turns "./." into "..", so the check for dot names has to run on the
        // filtered text and not on the input.
        QTest::newRow("dots after stripping") << QStringLiteral("./.") << QString();
        // QStringLiteral keeps the embedded NUL because it takes its length from the literal, so
        // the filter really sees three characters.
        QTest::newRow("nul") << QStringLiteral("a\u0000b") << QStringLiteral("ab");
        QTest::newRow("only foreign") << QStringLiteral("ñá") << QString();
    }
    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(ImagePreparation::safeFileName(name), safe);
    }
};

// This makes a second, separate test program with its own main().
QTEST_MAIN(TestLogoCache)
#include "test_logo_cache.moc"
