/*
 * Chooses and builds the text of a document's QR code. text() takes the first source that applies:
 * the hash, the validation address, then the standard content. standardContent() joins cleaned
 * fields with "|", taking the customer's details from the JSON data first and from the linked
 * person second.
 */
#include "document_qr.h"

#include "core/json_codec.h"
#include "core/money.h"

#include <QVariantMap>

namespace {

// A text of the document's JSON data: missing and null count as absent.
std::optional<QString> dataText(const QVariantMap &data, const QString &key)
{
    // Nested objects and lists count as absent too. Numbers are accepted and turned into text, so
    // 6 reads as "6".
    const QVariant v = data.value(key);
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    return v.toString();
}

// A field never carries the separator.
QString field(const QString &text)
{
    QString out = text.trimmed();
    out.replace(QLatin1Char('|'), QLatin1Char(' '));
    return out;
}

} // namespace

namespace DocumentQr {

QVariantMap dataOf(const Document &document)
{
    if (!document.dataJson || document.dataJson->isEmpty())
        return {};
    // Text that does not decode to an object gives an empty map, so callers fall back to the
    // linked person.
    const QVariant decoded = Json::tryDecode(document.dataJson->toUtf8());
    return decoded.typeId() == QMetaType::QVariantMap ? decoded.toMap() : QVariantMap();
}

QString standardContent(const Company &company, const Document &document)
{
    const QVariantMap data = dataOf(document);
    const std::optional<Person> &person = document.customerNavigation;
    // The person is used only when the key is absent: an empty text in the data still wins, and
    // then becomes "-" below. The customer number has no such substitute and may stay empty.
    QString identity = dataText(data, QStringLiteral("customer_doc_type"))
                           .value_or(person ? person->identityDocumentTypeId : QString());
    if (identity.trimmed().isEmpty())
        identity = QStringLiteral("-");
    const QString number = dataText(data, QStringLiteral("customer_number")).value_or(person ? person->number : QString());

    const DateTime::Fields issued = document.dateOfIssue.fields();
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(issued.year, 4, 10, QLatin1Char('0'))
                             .arg(issued.month, 2, 10, QLatin1Char('0'))
                             .arg(issued.day, 2, 10, QLatin1Char('0'));
    const QStringList fields{
        field(company.number.value_or(QString())),
        field(document.documentTypeId),
        field(document.series),
        QString::number(document.number),
        Money::amount(document.totalIgv),
        Money::amount(document.total),
        date,
        field(identity),
        field(number),
    };
    // The nine fields have eight separators between them; this adds the closing one. A hash then
    // follows as a tenth field with its own closing separator.
    QString out = fields.join(QLatin1Char('|')) + QLatin1Char('|');
    if (document.hash && !document.hash->trimmed().isEmpty())
        out += field(*document.hash) + QLatin1Char('|');
    return out;
}

QString text(const Company &company, const Document &document, const QString &validationUrl)
{
    if (document.hash && !document.hash->trimmed().isEmpty())
        return *document.hash;
    QString base = validationUrl.trimmed();
    // Several trailing slashes are removed, and an address made of slashes alone ends up empty and
    // falls through to the standard content.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.isEmpty())
        return base + QStringLiteral("/validar?doc=") + document.series + QLatin1Char('-')
            + QString::number(document.number);
    return standardContent(company, document);
}

} // namespace DocumentQr
