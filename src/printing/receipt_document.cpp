/*
 * Builds the printout by appending to one EscPosBuilder from the top of the paper down to the cut,
 * so the order of the calls is the order on paper. ReceiptOptions is filled beforehand from the
 * stores or by the caller, and generateDocumentReceiptData takes it together with the records. The
 * helpers in the unnamed namespace append whole blocks to the builder they are given, while the
 * static methods turn codes, amounts and quantities into text. A logo or QR code that fails is
 * logged and left out; an exception from another step leaves the method, and the bytes gathered so
 * far are lost with the builder.
 */
#include "receipt_document.h"

#include "amount_in_words.h"
#include "document_qr.h"
#include "models/app_exception.h"
#include "escpos_builder.h"
#include "media/global_logo_cache.h"
#include "media/image_preparation.h"
#include "receipt_layout.h"

#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"

#include <QDebug>
#include <QVariantMap>

#include <cmath>
#include <exception>

using namespace ReceiptLayout;

namespace {

// The cast picks out AppException so that its own QString message is used; another exception gives
// its what(), read as UTF-8. It needs a polymorphic reference to the caught object, which is why
// the handlers catch by const reference.
QString describe(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// A value of the document's JSON: missing and null count as absent.
std::optional<QString> jsonText(const QVariantMap &map, const char *key)
{
    // An empty text in the JSON is neither invalid nor null, so it is returned as a value. For
    // callers this means that a present but empty key stops their fallback to the customer record.
    const QVariant v = map.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

// Column widths are twelfths of the line: here 6 + 6, elsewhere 4 + 8, 7 + 5 or 2 + 2 + 3 + 2 + 3.
// A row that is changed should still add up to 12.
void totalRow(EscPosBuilder &b, const QString &label, double amount)
{
    b.row({col(label, 6, Style::strong(Align::Left)), col(money(amount), 6, Style::strong(Align::Right))});
}

// A heading text printed line by line, wrapped at spaces to what fits at its
// character width (24 characters at double width); a word is broken only
// when it alone is wider than the line. The printer's own wrapping would
// break it anywhere.
void headingText(EscPosBuilder &b, const QString &text, const Style &style, int linesAfter)
{
    // The max keeps a style with width 0 from dividing by zero. Width 1 gives the full kLineChars,
    // width 2 half of it.
    const int perLine = EscPosBuilder::kLineChars / std::max(1, style.width);
    const QStringList lines = EscPosBuilder::wrap(text, perLine);
    // `linesAfter` goes with the last line alone; the lines before it pass 0, so a wrapped heading
    // stays in one block. If wrap gives no lines, nothing is added to the builder, not even the
    // feed.
    for (qsizetype i = 0; i < lines.size(); ++i)
        b.text(lines.at(i), style, i + 1 == lines.size() ? linesAfter : 0);
}


void printLogoOrHeading(EscPosBuilder &b, const Company &company, const std::optional<QByteArray> &logo,
                        const ReceiptOptions &options)
{
    // The heading replaces the logo when the switch is off, when no bytes were given or when they
    // are empty. A logo that is wanted but cannot be prepared does not come back to this branch:
    // it leaves `image` null and prints nothing here, and the company name still follows from
    // generateDocumentReceiptData.
    const bool wanted = options.printLogo && logo && !logo->isEmpty();
    if (!wanted) {
        headingText(b, fold(company.name.toUpper()), Style::strong(Align::Center, 2, 2), 1);
        b.feed(1);
        return;
    }
    QImage image;
    try {
        // The cache key is the company's own logo text, or one fixed name when that is absent or
        // empty. The lookup and the save below must use the same key, or the prepared image would
        // never be found again.
        const QString key = company.logo && !company.logo->isEmpty() ? *company.logo
                                                                     : QStringLiteral("company_logo");
        GlobalLogoCache &cache = GlobalLogoCache::instance();
        // Preparing the image is done on a cache miss alone; the result is saved so that the next
        // receipt with this key skips that work.
        if (std::optional<QImage> cached = cache.getProcessedLogoByKey(key)) {
            image = *cached;
        } else if (std::optional<QImage> prepared = ImagePreparation::prepareTicketLogo(*logo)) {
            image = *prepared;
            cache.saveProcessedLogoByKey(key, image);
        }
    } catch (const std::exception &e) {
        Logger::shared()->error(QStringLiteral("Error al procesar el logo: ") + describe(e));
        // `image` may already be set when the exception comes, for instance from saving to the
        // cache. Clearing it makes a failure in this block mean no logo, while the rest of the
        // receipt is still printed.
        image = QImage();
    }
    if (!image.isNull()) {
        b.image(image);
        b.feed(1);
    }
}

// Gathers each customer field from the first source that has it: the document's JSON, then the
// linked person record. The JSON comes first, so what was stored with the document wins over a
// record that says something else.
void customerBlock(EscPosBuilder &b, const Document &document)
{
    const QVariantMap data = DocumentQr::dataOf(document);
    const std::optional<Person> &person = document.customerNavigation;

    // With neither source the type stays "-", which getIdentityDocumentTypeDescription turns into
    // "S/D".
    QString identity = QStringLiteral("-");
    if (auto v = jsonText(data, "customer_doc_type"))
        identity = *v;
    else if (person)
        identity = person->identityDocumentTypeId;

    QString number;
    if (auto v = jsonText(data, "customer_number"))
        number = *v;
    else if (person)
        number = person->number;

    QString address;
    if (auto v = jsonText(data, "customer_address"))
        address = *v;
    else if (person && person->address)
        address = *person->address;

    // The name has one more source, the document's own customer text, and that one is tested for
    // being empty, not for being absent. The fixed text at the end means the CLIENTE row has a
    // name even without JSON and person, unless the JSON holds an empty one.
    QString name;
    if (!document.customer.isEmpty())
        name = document.customer;
    else if (auto v = jsonText(data, "customer_name"))
        name = *v;
    else if (person)
        name = person->name;
    else
        name = QStringLiteral("Sin Nombre");

    b.row({col(fold(QStringLiteral("CLIENTE")) + QLatin1Char(':'), 4, Style::strong()),
           col(fold(name), 8, Style::normal(Align::Right))});
    // The kind of identity document is the label of this row, so without a number both are left
    // out.
    if (!number.isEmpty()) {
        b.row({col(fold(DocumentReceipt::getIdentityDocumentTypeDescription(identity) + QLatin1Char(':')), 4,
                   Style::strong()),
               col(number, 8, Style::normal(Align::Right))});
    }
    if (!address.isEmpty())
        b.text(fold(QStringLiteral("DIRECCION")) + QStringLiteral(": ") + fold(address), Style::strong());
}

} // namespace

ReceiptOptions ReceiptOptions::fromSettings(const Preferences &preferences, const InstallationSettings &settings)
{
    // Starts from the defaults declared in the struct. `today` is not set here and stays invalid,
    // which makes the receipt use the current date for its greeting.
    ReceiptOptions o;
    // Read before the try block, so an exception from the installation settings goes to the caller
    // instead of being logged here.
    o.taxValidationUrl = settings.taxValidationUrl();
    try {
        o.printLogo = preferences.getBoolOr(QStringLiteral("printLogoEnabled"), true);
        o.contactPhone = preferences.getStringOr(QStringLiteral("contactPhone"), QString());
        o.contactEmail = preferences.getStringOr(QStringLiteral("contactEmail"), QString());
        o.showContactOnTicket = preferences.getBoolOr(QStringLiteral("showContactOnTicket"), false);
        o.showGreetingsOnTicket = preferences.getBoolOr(QStringLiteral("showGreetingsOnTicket"), false);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error leyendo configuración de ticket: ") + describe(e);
        // The exception may come after showContactOnTicket was already read as true, so both
        // switches are set back by hand. printLogo and the contact texts keep what was read before
        // the failure, or their defaults.
        o.showContactOnTicket = false;
        o.showGreetingsOnTicket = false;
    }
    return o;
}

ReceiptOptions ReceiptOptions::fromSettings()
{
    return fromSettings(*Preferences::instance(), *InstallationSettings::instance());
}

QString DocumentReceipt::fixAccents(const QString &text) { return EscPosBuilder::foldAccents(text); }

// The result serves twice on the receipt: with " ELECTRONICA" as the title and, except for sales
// notes, in the closing line. "80" and "00" are both sales notes, and generateDocumentReceiptData
// tests the same two codes for its layout, so a further sales-note code has to be added in both
// places. Codes without a match, such as "COT", give "DOCUMENTO".
QString DocumentReceipt::getDocumentTypeDescription(const QString &code)
{
    if (code == QLatin1String("01") || code == QLatin1String("02"))
        return QStringLiteral("FACTURA");
    if (code == QLatin1String("03"))
        return QStringLiteral("BOLETA DE VENTA");
    if (code == QLatin1String("07"))
        return QStringLiteral("NOTA DE CREDITO");
    if (code == QLatin1String("08"))
        return QStringLiteral("NOTA DE DEBITO");
    if (code == QLatin1String("80") || code == QLatin1String("00"))
        return QStringLiteral("NOTA DE VENTA");
    return QStringLiteral("DOCUMENTO");
}

// Codes without a name here, including an empty one and the "-" that customerBlock starts from,
// give "S/D".
QString DocumentReceipt::getIdentityDocumentTypeDescription(const QString &code)
{
    if (code == QLatin1String("1"))
        return QStringLiteral("DNI");
    if (code == QLatin1String("6"))
        return QStringLiteral("RUC");
    if (code == QLatin1String("7"))
        return QStringLiteral("PAS");
    return QStringLiteral("S/D");
}

const QHash<QString, QString> &DocumentReceipt::paymentMethodNames()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const QHash<QString, QString> names = {
        {QStringLiteral("01"), QStringLiteral("Efectivo")},
        {QStringLiteral("02"), QStringLiteral("Tarjeta Credito")},
        {QStringLiteral("03"), QStringLiteral("Tarjeta Debito")},
        {QStringLiteral("06"), QStringLiteral("Transferencia")},
        {QStringLiteral("14"), QStringLiteral("Yape")},
        {QStringLiteral("15"), QStringLiteral("Plin")},
    };
    return names;
}

QString DocumentReceipt::paymentMethodName(const QString &code)
{
    // The code doubles as the default value, so a method missing from the table prints as its code
    // instead of a blank.
    return paymentMethodNames().value(code, code);
}

QString DocumentReceipt::convertAmountToWords(double amount)
{
    return fold(amountInWords(amount, QStringLiteral("SOLES")));
}

// Works the discount out from the line's figures and does not read a stored discount: 3 units at
// 10.00 with a total of 27.00 give 30.00 - 27.00 = 3.00.
double DocumentReceipt::lineDiscount(const DocumentItem &item)
{
    const double difference = item.quantity * item.unitPrice - item.total;
    // The 1e-9 lets a true one-cent discount through: 10.00 - 9.99 comes out slightly below 0.01
    // in binary and would otherwise be dropped. A total above quantity times price gives a
    // negative difference and so 0, as do NaN and infinity.
    if (!std::isfinite(difference) || difference < 0.01 - 1e-9)
        return 0.0;
    return Money::round(difference);
}

QString DocumentReceipt::formatQuantity(double quantity)
{
    // The bound keeps the cast inside the range of qint64, since converting a larger double would
    // be undefined. NaN and infinity are stopped by isfinite and take the other path.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::fabs(quantity) < 1e15)
        return QString::number(static_cast<qint64>(quantity));
    return NumberText::fromDouble(quantity);
}

// Compares day and month and ignores the year. An invalid date has month 0 and day 0, matches
// nothing and gives the empty text.
QString DocumentReceipt::greetingFor(const QDate &date)
{
    if (date.month() == 7 && date.day() == 28)
        return QStringLiteral("¡FELICES FIESTAS PATRIAS!");
    if (date.month() == 12 && date.day() == 24)
        return QStringLiteral("¡FELIZ NAVIDAD!");
    if (date.month() == 12 && date.day() == 31)
        return QStringLiteral("¡FELIZ AÑO NUEVO!");
    return QString();
}

// Each call on `b` adds to the end, so moving a block here moves it on paper. Apart from the
// optional logo, QR, contact and greeting parts, what is printed depends on the document: sales
// notes skip the tax breakdown, and the payment block has one form with payments and another
// without.
QByteArray DocumentReceipt::generateDocumentReceiptData(const Company &company, const Document &document,
                                                        const Establishment &establishment,
                                                        const std::optional<QByteArray> &logo,
                                                        const ReceiptOptions &options)
{
    EscPosBuilder b;
    const QString typeName = getDocumentTypeDescription(document.documentTypeId);
    const bool saleNote = document.documentTypeId == QLatin1String("80")
        || document.documentTypeId == QLatin1String("00");

    // Heading.
    printLogoOrHeading(b, company, logo, options);
    headingText(b, fold(company.name.toUpper()), Style::strong(Align::Center), 1);
    // A company without a number prints the label alone, because value_or supplies an empty text.
    b.text(QStringLiteral("RUC ") + company.number.value_or(QString()), Style::normal(Align::Center), 1);
    b.text(fold(establishment.address), Style::normal(Align::Center), 1);
    b.rule();

    // Identity.
    b.text(fold(typeName + QStringLiteral(" ELECTRONICA")), Style::strong(Align::Center));
    // The number is padded with zeros to 8 digits: series "F001" with number 123 prints "F001 -
    // 00000123". The width is a minimum, so a longer number is not cut. arg() works on the "%1"
    // literal alone, so a percent sign in the series is left as it is.
    b.text(document.series + QStringLiteral(" - ")
               + QStringLiteral("%1").arg(document.number, 8, 10, QLatin1Char('0')),
           Style::strong(Align::Center));
    b.rule();

    // Dates. A short or empty time of issue prints what there is.
    QString issued = formatDate(document.dateOfIssue, QStringLiteral("dd/MM/yyyy"));
    // Keeps the first 8 characters, so "14:05:33.250" prints as "14:05:33". Trimming comes before
    // the test, so a time made of blanks adds nothing to the date.
    const QString time = document.timeOfIssue.left(8).trimmed();
    if (!time.isEmpty())
        issued += QLatin1Char(' ') + time;
    b.row({col(fold(QStringLiteral("FECHA DE EMISION")) + QLatin1Char(':'), 6, Style::strong()),
           col(issued, 6, Style::normal(Align::Right))});
    b.row({col(fold(QStringLiteral("FECHA DE VENCIMIENTO")) + QLatin1Char(':'), 6, Style::strong()),
           col(formatDate(document.dateOfDue, QStringLiteral("dd/MM/yyyy")), 6, Style::normal(Align::Right))});
    b.rule();

    // Customer, currency, observation.
    customerBlock(b, document);
    b.row({col(fold(QStringLiteral("MONEDA")) + QLatin1Char(':'), 4, Style::strong()),
           col(document.currencyTypeId == QLatin1String("PEN") ? QStringLiteral("SOLES") : QStringLiteral("USD"), 8,
               Style::normal(Align::Right))});
    if (document.additionalInformation && !document.additionalInformation->isEmpty()) {
        b.row({col(fold(QStringLiteral("OBSERVACION:")), 4, Style::strong()),
               col(fold(*document.additionalInformation), 8, Style::normal())});
    }
    b.rule();

    // Lines.
    b.row({col(QStringLiteral("CAN"), 2, Style::strong(Align::Center)),
           col(fold(QStringLiteral("UN.")), 2, Style::strong(Align::Center)),
           col(fold(QStringLiteral("DESCRIP.")), 3, Style::strong()),
           col(QStringLiteral("P.UNI"), 2, Style::strong(Align::Right)),
           col(QStringLiteral("TOTAL"), 3, Style::strong(Align::Right))});
    b.rule();
    for (const DocumentItem &item : document.documentItems) {
        // The unit and description come from the snapshot held by the line. Each falls back on its
        // own: a snapshot with a description but no unit prints that description with "NIU".
        const std::optional<Item2> snapshot = item.snapshot();
        const QString unit = snapshot && snapshot->unitTypeId ? *snapshot->unitTypeId : QStringLiteral("NIU");
        const QString description = snapshot && snapshot->description ? fold(*snapshot->description)
                                                                       : QStringLiteral("Producto");
        // A discounted line shows its quantity at its price, then the
        // discount under it, so that each printed line adds up.
        const double discount = DocumentReceipt::lineDiscount(item);
        // For 3 units at 10.00 with a total of 27.00 this prints 3, 10.00 and 30.00, as the
        // discount of 3.00 is added back to the total. Without a discount the added amount is 0
        // and the line's total prints unchanged.
        b.row({col(formatQuantity(item.quantity), 2, Style::normal(Align::Center)),
               col(unit, 2, Style::normal(Align::Center)),
               col(description, 3, Style::normal()),
               col(Money::amount(item.unitPrice), 2, Style::normal(Align::Right)),
               col(Money::amount(item.total + discount), 3, Style::normal(Align::Right))});
        // Continues the example with "-3.00" in the total column. The empty columns repeat the
        // widths of the row above so that the amounts stay aligned.
        if (discount > 0) {
            b.row({col(QString(), 2, Style::normal()), col(QString(), 2, Style::normal()),
                   col(QStringLiteral("DSCTO."), 3, Style::normal()), col(QString(), 2, Style::normal()),
                   col(QLatin1Char('-') + Money::amount(discount), 3, Style::normal(Align::Right))});
        }
    }
    b.rule();

    // Totals.
    if (!saleNote) {
        // The rows print in the order of this table. `folded` says whether the label passes
        // through the accent folding; ICBPER is the one printed as written.
        const struct { const char *label; double amount; bool folded; } totals[] = {
            {"OP.EXPORTACION:", document.totalExportation, true},
            {"OP.GRATUITAS:", document.totalFree, true},
            {"OP.INAFECTAS:", document.totalUnaffected, true},
            {"OP.EXONERADAS:", document.totalExonerated, true},
            {"OP.GRAVADA:", document.totalTaxed, true},
            {"IGV:", document.totalIgv, true},
            {"ICBPER:", document.totalPlasticBagTaxes, false},
        };
        for (const auto &t : totals) {
            // Amounts of zero or below are skipped, so a document that is entirely taxed shows
            // just OP.GRAVADA and IGV, plus ICBPER if it has any.
            if (t.amount > 0) {
                const QString label = QString::fromLatin1(t.label);
                totalRow(b, t.folded ? fold(label) : label, t.amount);
            }
        }
    }
    b.feed(1);
    b.row({col(fold(QStringLiteral("TOTAL A PAGAR:")), 6, Style::strong(Align::Left, 1, 2)),
           col(money(document.total), 6, Style::strong(Align::Right, 1, 2))});
    b.rule();

    // Payments.
    if (!document.documentPayments.isEmpty()) {
        b.text(QStringLiteral("METODOS DE PAGO:"), Style::strong());
        double paid = 0.0;
        for (const DocumentPayment &p : document.documentPayments) {
            // Sums the payments alone; the change is printed under its payment but does not enter
            // this sum.
            paid += p.payment;
            b.row({col(paymentMethodName(p.paymentMethodTypeId), 6, Style::normal()),
                   col(money(p.payment), 6, Style::normal(Align::Right))});
            if (p.change > 0) {
                b.row({col(QStringLiteral("VUELTO:"), 6, Style::strong()),
                       col(money(p.change), 6, Style::strong(Align::Right))});
            }
        }
        const double pending = document.total - paid;
        // The tolerance of one cent keeps rounding noise in the sum of doubles from printing a
        // debt of 0.00. A total of 118.00 with 100.00 paid prints S/ 18.00 as pending.
        if (pending > 0.01) {
            b.feed(1);
            b.row({col(fold(QStringLiteral("PENDIENTE DE PAGO:")), 7, Style::strong()),
                   col(money(pending), 5, Style::strong(Align::Right))});
        }
        b.feed(1);
    } else {
        // Without payments there is no pending row; the payment condition stands in for the whole
        // block. "01" prints Contado and other values print Credito.
        b.text(fold(document.paymentConditionId == QLatin1String("01") ? QStringLiteral("COND.PAGO: Contado")
                                                                       : QStringLiteral("COND.PAGO: Credito")),
               Style::strong(), 1);
    }

    b.text(fold(QStringLiteral("SON: ") + convertAmountToWords(document.total)), Style::normal(), 1);

    // The document's own QR.
    try {
        // The QR text is made before the builder is called, so a failure while making it adds
        // nothing to the receipt. The feed belongs to the code and is skipped with it.
        b.qrCode(DocumentQr::text(company, document, options.taxValidationUrl), 4, EscPosBuilder::QrErrorLevel::L);
        b.feed(1);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error al agregar QR: ") + describe(e);
    }

    // Needs both the company's flag, where absent counts as 0, and one of the types "01" and "03";
    // notes and sales notes do not carry this text.
    if (company.operationAmazonia.value_or(0) == 1
        && (document.documentTypeId == QLatin1String("01") || document.documentTypeId == QLatin1String("03"))) {
        b.text(QStringLiteral("SERVICIOS PRESTADOS EN LA AMAZONIA  REGION SELVA PARA SER CONSUMIDOS EN LA MISMA"),
               Style::normal(Align::Center));
        b.rule();
    }

    // A sales note gets a blank line where the other types name the document they represent.
    if (saleNote)
        b.feed(1);
    else
        b.text(fold(QStringLiteral("Representacion impresa de la ") + typeName), Style::normal(Align::Center), 1);

    // The outer test asks for at least one contact, so the "Contacto" title is never printed with
    // nothing under it.
    if (options.showContactOnTicket && (!options.contactPhone.isEmpty() || !options.contactEmail.isEmpty())) {
        b.feed(1);
        b.text(QStringLiteral("Contacto"), Style::strong(Align::Center));
        if (!options.contactPhone.isEmpty())
            b.text(QStringLiteral("Tel: ") + options.contactPhone, Style::normal(Align::Center));
        if (!options.contactEmail.isEmpty())
            b.text(QStringLiteral("Email: ") + options.contactEmail, Style::normal(Align::Center));
    }

    if (options.showGreetingsOnTicket) {
        // A valid `today` from the caller fixes the day, which makes the result independent of the
        // clock; otherwise the device's date is used. On days without a greeting not even the
        // blank line is added.
        const QString greeting = greetingFor(options.today.isValid() ? options.today : QDate::currentDate());
        if (!greeting.isEmpty()) {
            b.feed(1);
            b.text(greeting, Style::strong(Align::Center, 1, 2));
        }
    }

    b.feed(1);
    b.text(fold(QStringLiteral("Sistema Zorvane POS - Venta Rapida")), Style::normal(Align::Center));
    b.feed(2);
    // The cut has to be the last command, since what is added after it would come out at the head
    // of the next ticket. bytes() is read once everything has been appended.
    b.cut();
    return b.bytes();
}
