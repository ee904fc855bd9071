#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The QR placeholder image and its cached copies in <documents>/qr_cache:
// "qr_pdf.png" (the placeholder bytes unchanged) and "qr_print.png" (at most
// 250 pixels wide, greyscale, PNG). Receipts and PDFs draw the document's own
// QR; these files are kept for the callers that still read them.
//
// The placeholder is the resource ":/assets/img/qr_placeholder.png" when the
// application ships one, else "assets/img/qr_placeholder.png" beside the
// executable, else a PNG drawn here (a framed square with a QR-like pattern).
class QrCacheService
{
public:
    // Start-up: creates <documents>/qr_cache when missing and rewrites both
    // files. Failures are logged as "Error al cachear imágenes QR: " + the
    // error and never thrown.
    static void cacheQrImages() noexcept;

    // The bytes of <documents>/qr_cache/qr_print.png; none when the file is
    // missing or unreadable (a failure is logged as
    // "Error obteniendo QR impresión: " + the error).
    static std::optional<QByteArray> getPrintQrBytes() noexcept;

    // The placeholder PNG bytes (see above); never empty.
    static QByteArray placeholderBytes();

    // <documents>/qr_cache (not created here).
    static QString cacheDir();

    static constexpr const char *assetPath = "assets/img/qr_placeholder.png";
    static constexpr const char *pdfFileName = "qr_pdf.png";
    static constexpr const char *printFileName = "qr_print.png";
};
