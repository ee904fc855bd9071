#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Downloads of images from addresses taken from outside data (the company
// logo, product images, logos for printing). Every download:
// - goes only to http and https addresses, and follows a redirect only to
//   another http or https address (never from https down to http), at most 5;
// - never carries an authorisation header (a plain client of its own);
// - counts only with status 200 and a non-empty body;
// - is refused beyond a size cap and aborted at a deadline;
// - writes the file atomically, so an interrupted download never leaves a
//   partial file behind, under a name reduced to [A-Za-z0-9._-] that must
//   stay inside its folder.
class ImageDownloadService
{
public:
    struct Limits {
        qint64 maxBytes = 10 * 1024 * 1024;
        std::chrono::milliseconds deadline{30000};
    };

    // The result of fetching an address.
    struct Fetch {
        enum class Outcome {
            Ok,           // status 200 with a body within the cap
            NotAllowed,   // not an http/https address, or a refused redirect
            HttpStatus,   // a reply with a status other than 200 (or an empty 200)
            TooLarge,     // beyond the size cap
            TimedOut,     // the deadline passed; the request was aborted
            NetworkError, // no usable reply
        };
        Outcome outcome = Outcome::NetworkError;
        int status = 0;
        QByteArray body;
        QString error;
        bool ok() const { return outcome == Outcome::Ok; }
    };

    // The result of a download into a folder.
    struct Download {
        enum class Outcome {
            Saved,         // the file was written (or already there, where asked)
            RequestFailed, // the fetch failed (see `fetch`)
            Failed,        // bad file name, path outside the folder, write failure
        };
        Outcome outcome = Outcome::Failed;
        QString path;
        Fetch fetch;
        QString error;
        bool ok() const { return outcome == Outcome::Saved; }
    };

    // GET of the address with the rules above.
    static QCoro::Task<Fetch> fetch(QUrl url);

    // Fetches the address and writes the body as `fileName` (reduced to
    // [A-Za-z0-9._-]) in `folder`, created with its parents when missing,
    // replacing an older file. With `keepExisting` an existing file of that
    // name is returned without a request.
    static QCoro::Task<Download> downloadToFolder(QUrl url, QString folder, QString fileName, bool keepExisting = false);

    // Company logo: fetches `url` and writes it as `fileName` in
    // <documents>/company_logos, replacing an older file; gives the file's
    // full path. None at once when the address has no absolute path; none
    // on a status other than 200; any other failure is logged as
    // "Error al descargar y guardar imagen: " + the error and gives none.
    static QCoro::Task<std::optional<QString>> downloadAndSaveImage(QString url, QString fileName);

    // Product image: the file name is the address's last path segment,
    // else (or when nothing usable remains of it) itemId + ".png", in
    // <documents>/items. An existing file is returned without downloading.
    // Gives the file path; the address unchanged when the request failed
    // ("Error descargando imagen del item <id>: " + error is logged); an
    // empty text on any other failure ("Error en el donwloadAndSaveImage: ").
    static QCoro::Task<QString> downloadItemImage(QString address, qint64 itemId);
    // The file name downloadItemImage gives the product's image.
    static QString itemImageName(const QString &address, qint64 itemId);

    // Deletes <documents>/company_logos with everything in it; failures are
    // logged as "Error al limpiar los logos: " + the error.
    static void clearCachedLogos();

    // <documents>/company_logos and <documents>/items (not created here).
    static QString companyLogosDir();
    static QString itemImagesDir();

    static Limits limits();
    static void setLimits(const Limits &limits);

    // Whether a download may go to this address (http or https with a host).
    static bool isAllowedAddress(const QUrl &url);

private:
    static QNetworkAccessManager *manager();
};
