#pragma once

#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"

#include <QByteArray>
#include <QHash>
#include <QDate>
#include <QString>

#include <optional>

class Preferences;
class InstallationSettings;

// What, besides the records, changes a receipt: the preference switches, the
// contact texts, the tax validation address and the day (for greetings).
struct ReceiptOptions
{
    bool printLogo = true; // printLogoEnabled; absent counts as on
    QString contactPhone;
    QString contactEmail;
    bool showContactOnTicket = false;
    bool showGreetingsOnTicket = false;
    // The tax authority's validation address (scheme and host), empty when
    // not set; see DocumentQr for the QR text it gives.
    QString taxValidationUrl;
    // The device's local date; an invalid date means today.
    QDate today;

    // Reads the preference store and the installation settings. A failure
    // while reading the ticket switches is logged
    // ("Error leyendo configuración de ticket: ") and leaves them off.
    static ReceiptOptions fromSettings(const Preferences &preferences, const InstallationSettings &settings);
    // Preferences::instance() and InstallationSettings::instance().
    static ReceiptOptions fromSettings();
};

// The 80 mm receipt of a sales document (invoice, receipt, sales note and
// the other types), as ESC/POS bytes.
class DocumentReceipt
{
public:
    // Throws AppException when a step that is not guarded fails.
    // `logo`: the company's logo bytes (any image format), or none.
    static QByteArray generateDocumentReceiptData(const Company &company, const Document &document,
                                                  const Establishment &establishment,
                                                  const std::optional<QByteArray> &logo,
                                                  const ReceiptOptions &options);

    static QString fixAccents(const QString &text);
    static QString getDocumentTypeDescription(const QString &code);
    static QString getIdentityDocumentTypeDescription(const QString &code);
    // The receipt's names of the payment methods the sale screen stores,
    // by code ("01" "Efectivo", "14" "Yape", "15" "Plin", "06"
    // "Transferencia", ...); other screens that name a stored payment
    // take them from here.
    static const QHash<QString, QString> &paymentMethodNames();
    // The name of `code` from that table, or the code itself.
    static QString paymentMethodName(const QString &code);
    // "1234 Y 50/100 SOLES" (see amountInWords).
    static QString convertAmountToWords(double amount);
    // The discount of a line: what its quantity at its unit price comes to
    // above its total, when that is at least a cent (rounded to cents);
    // else 0. The receipt and the PDF print it under the line.
    static double lineDiscount(const DocumentItem &item);
    // A quantity without decimals when whole (3), else its shortest form (0.75).
    static QString formatQuantity(double quantity);
    // The greeting of the day (28/7, 24/12, 31/12), or an empty text; the
    // receipt and the PDF print it.
    static QString greetingFor(const QDate &date);
};
