/*
 * Translates stored documents into the words, colours and icons that views draw, without keeping
 * any state beyond constant tables. row gathers everything one list card needs into a map, calling
 * the smaller functions for type, status, sync state, date and colour. Those functions look a code
 * up in a fixed table and fall back to a general word or a grey style, so an unknown code still
 * gives something to draw. lineName does the same for an item whose snapshot may be stored in
 * several forms.
 */
#include "document_display.h"

#include "core/date_time.h"
#include "core/json_codec.h"
#include "core/money.h"
#include "models/item.h"
#include "models/item2.h"
#include "printing/receipt_document.h"

#include <QHash>
#include <QLocale>
#include <QTime>

namespace DocumentDisplay {

namespace {

const QString kGrey = QStringLiteral("#757575");

// Expects "#RRGGBB", since only the leading # is cut off before the alpha digits go in front. For
// "#4CAF50" at 0.15, 0.15 * 255 + 0.5 is 38.75, cut to 38, which is 26 in hex, giving "#264CAF50".
QString withAlpha(const QString &color, double alpha)
{
    // "#AARRGGBB", which QML reads as a colour.
    const int a = qBound(0, int(alpha * 255.0 + 0.5), 255);
    return QStringLiteral("#%1").arg(a, 2, 16, QLatin1Char('0')) + color.mid(1);
}

QString fromMap(const QVariantMap &map)
{
    // The order is the priority, and an empty text counts as missing: with an empty description
    // and the name "Pan", the result is "Pan".
    for (const char *key : {"description", "name", "full_description"}) {
        const QVariant value = map.value(QLatin1String(key));
        if (value.isValid() && !value.isNull() && !value.toString().isEmpty())
            return value.toString();
    }
    return QStringLiteral("Item");
}

// What each document type is called and drawn with; "" falls back to the
// general word or icon.
struct DocumentKind {
    QLatin1String code;
    QString name;
    QString icon;
    QString shareWord;
};

const DocumentKind *documentKind(const QString &code)
{
    // Static, so the returned pointers stay valid after the call. A code outside the table gives
    // nullptr, which the three callers check before reading a field.
    static const DocumentKind kinds[] = {
        {QLatin1String("01"), QStringLiteral("Factura"), QStringLiteral("receipt_long"), QStringLiteral("Factura")},
        {QLatin1String("03"), QStringLiteral("Boleta"), QStringLiteral("receipt"), QStringLiteral("Boleta")},
        {QLatin1String("07"), QStringLiteral("Nota Crédito"), QStringLiteral("credit_card"), QString()},
        {QLatin1String("08"), QStringLiteral("Nota Débito"), QStringLiteral("money_off"), QString()},
        {QLatin1String("80"), QStringLiteral("Nota de Venta"), QString(), QStringLiteral("Nota de venta")},
    };
    for (const DocumentKind &kind : kinds) {
        if (code == kind.code)
            return &kind;
    }
    return nullptr;
}

} // namespace

QString typeName(const QString &code)
{
    const DocumentKind *kind = documentKind(code);
    return kind ? kind->name : QStringLiteral("Documento");
}

QString typeIcon(const QString &code)
{
    const DocumentKind *kind = documentKind(code);
    // Two cases end in the general icon: an unknown code, and a known one with an empty icon, such
    // as "80".
    return kind && !kind->icon.isEmpty() ? kind->icon : QStringLiteral("description");
}

QString shareWord(const QString &code)
{
    const DocumentKind *kind = documentKind(code);
    // The credit and debit notes, "07" and "08", have names but no share word, so they are shared
    // as "comprobante", like unknown codes.
    return kind && !kind->shareWord.isEmpty() ? kind->shareWord : QStringLiteral("comprobante");
}

QVariantMap statusInfo(const QString &stateDescription)
{
    static const QList<std::pair<QString, std::pair<QString, QString>>> known{
        {QStringLiteral("Por anular"), {QStringLiteral("#FFB703"), QStringLiteral("POR ANULAR")}},
        {QStringLiteral("Anulado"), {QStringLiteral("#F44336"), QStringLiteral("ANULADO")}},
        {QStringLiteral("Rechazado"), {QStringLiteral("#E91E63"), QStringLiteral("RECHAZADO")}},
        {QStringLiteral("Observado"), {QStringLiteral("#9ACBD0"), QStringLiteral("OBSERVADO")}},
        {QStringLiteral("Aceptado"), {QStringLiteral("#006A71"), QStringLiteral("ACEPTADO")}},
        {QStringLiteral("Enviado"), {QStringLiteral("#9ACBD0"), QStringLiteral("ENVIADO")}},
    };
    // The match is exact, including case: "Aceptado" gets its own colour, while "aceptado" falls
    // through to the grey style below, though its text still reads "ACEPTADO".
    for (const auto &[description, style] : known) {
        if (description == stateDescription)
            return {{QStringLiteral("text"), style.second},
                    {QStringLiteral("color"), style.first},
                    {QStringLiteral("background"), withAlpha(style.first, 0.10)},
                    {QStringLiteral("border"), withAlpha(style.first, 0.30)}};
    }
    // An unknown state keeps its own words in upper case, so a new description remains readable
    // without an entry in the table.
    return {{QStringLiteral("text"), stateDescription.toUpper()},
            {QStringLiteral("color"), kGrey},
            {QStringLiteral("background"), withAlpha(QStringLiteral("#9E9E9E"), 0.10)},
            {QStringLiteral("border"), withAlpha(kGrey, 0.30)}};
}

QVariantMap syncStatusInfo(const QString &syncStatus)
{
    struct Style {
        const char *state;
        const char *color;
        const char *icon;
        const char *text;
        const char *tooltip;
    };
    static const Style known[] = {
        {"SYNCED", "#4CAF50", "cloud_done", "SINCRONIZADO", "Sincronizado con la nube"},
        {"PENDING_CREATE", "#2196F3", "cloud_upload", "PENDIENTE ENVÍO", "Pendiente de subir a la nube"},
        {"PENDING_UPDATE", "#9ACBD0", "sync_problem", "PENDIENTE CAMBIOS", "Cambios pendientes de sincronizar"},
        {"PENDING_DELETE", "#F44336", "delete_sweep", "POR ELIMINAR", "Eliminación pendiente en la nube"},
    };
    for (const Style &style : known) {
        if (syncStatus == QLatin1String(style.state)) {
            const QString color = QString::fromLatin1(style.color);
            // Text and tooltip hold accented letters and must be read as UTF-8; the colour and
            // icon names are plain ASCII, so Latin-1 is enough for them.
            return {{QStringLiteral("text"), QString::fromUtf8(style.text)},
                    {QStringLiteral("color"), color},
                    {QStringLiteral("background"), withAlpha(color, 0.15)},
                    {QStringLiteral("border"), withAlpha(color, 0.30)},
                    {QStringLiteral("icon"), QString::fromLatin1(style.icon)},
                    {QStringLiteral("tooltip"), QString::fromUtf8(style.tooltip)}};
        }
    }
    // Unlike statusInfo, this does not show the value received, because sync states are internal
    // codes and not words for the user.
    return {{QStringLiteral("text"), QStringLiteral("DESCONOCIDO")},
            {QStringLiteral("color"), kGrey},
            {QStringLiteral("background"), withAlpha(QStringLiteral("#9E9E9E"), 0.10)},
            {QStringLiteral("border"), withAlpha(kGrey, 0.30)},
            {QStringLiteral("icon"), QStringLiteral("help")},
            {QStringLiteral("tooltip"), QStringLiteral("Estado de sincronización desconocido")}};
}

QString formatDate(const DateTime &date)
{
    // An invalid date gives an empty text, as QDate does when it cannot be formatted.
    return date.toQDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

QString formatTime(const QString &time)
{
    return storedTimeText(time);
}

QString cardColor(int index)
{
    static const char *palette[] = {"#006A71", "#FFB703", "#4CAF50", "#2196F3",
                                    "#9C27B0", "#E91E63", "#F44336", "#9ACBD0"};
    // The double remainder keeps the position within 0 to 7 for negative numbers too, as C++ gives
    // -1 % 8 = -1: index -1 becomes 7, the last colour, and index 8 starts again at 0.
    return QString::fromLatin1(palette[((index % 8) + 8) % 8]);
}

QString paymentMethodName(const QString &code)
{
    // The dialog's own words for its five codes; every other code the
    // sale screen stores ("14" Yape, "15" Plin, "06" Transferencia) is
    // named as the ticket and the PDF name it.
    static const QHash<QString, QString> own = {
        {QStringLiteral("01"), QStringLiteral("Efectivo")},
        {QStringLiteral("02"), QStringLiteral("Tarjeta de crédito")},
        {QStringLiteral("03"), QStringLiteral("Tarjeta de débito")},
        {QStringLiteral("04"), QStringLiteral("Transferencia")},
        {QStringLiteral("05"), QStringLiteral("Yape/Plin")},
    };
    // This table is asked first, so its wording wins for a code that the receipt names also
    // contain. A code found in neither gives "Otro".
    if (const auto it = own.constFind(code); it != own.cend())
        return *it;
    return DocumentReceipt::paymentMethodNames().value(code, QStringLiteral("Otro"));
}

// Finds a name by the type the snapshot actually holds: an Item2, an Item, a map, a text that may
// be JSON, or anything else that converts to text. "Item" is the sign that no name was found, and
// is what lets namePdf step in at the end.
QString lineName(const QVariant &snapshot, const std::optional<QString> &namePdf)
{
    QString name;
    try {
        if (!snapshot.isValid() || snapshot.isNull()) {
            name = QStringLiteral("Item");
        } else if (snapshot.metaType() == QMetaType::fromType<Item2>()) {
            name = snapshot.value<Item2>().description.value_or(QStringLiteral("Item"));
        } else if (snapshot.metaType() == QMetaType::fromType<Item>()) {
            name = snapshot.value<Item>().name;
        } else if (snapshot.typeId() == QMetaType::QVariantMap) {
            name = fromMap(snapshot.toMap());
        } else if (snapshot.typeId() == QMetaType::QString) {
            const QString text = snapshot.toString();
            QVariant decoded;
            // A text that is not JSON is normal here and is taken as the name itself, so the
            // decoding failure is swallowed by this inner try and does not reach the outer one,
            // which would name the line "Producto desconocido".
            try {
                decoded = Json::decode(text.toUtf8());
            } catch (...) {
                decoded = QVariant();
            }
            // Only a JSON object is searched for a name; a text that decodes to a number or a list
            // is kept as written.
            name = decoded.typeId() == QMetaType::QVariantMap ? fromMap(decoded.toMap()) : text;
        } else {
            name = snapshot.toString();
            if (name.isEmpty())
                name = QStringLiteral("Item");
        }
    } catch (...) {
        name = QStringLiteral("Producto desconocido");
    }
    // The PDF name is a last resort and replaces only an empty name or the placeholder "Item". A
    // real name from the snapshot wins, and "Producto desconocido" is kept as well.
    if ((name == QLatin1String("Item") || name.isEmpty()) && namePdf && !namePdf->isEmpty())
        return *namePdf;
    return name;
}

QString lineName(const DocumentItem &line)
{
    return lineName(line.item, line.nameProductPdf);
}

QVariantMap row(const Document &document, int index)
{
    const QVariantMap state = statusInfo(document.stateTypeDescription);
    const QVariantMap sync = syncStatusInfo(document.syncStatus);
    // A document without an id gets an invalid QVariant, not 0, so the view can tell the two
    // apart. The card colour follows the position in the list and not the document, so the same
    // document changes colour when it moves.
    return {
        {QStringLiteral("index"), index},
        {QStringLiteral("id"), document.id ? QVariant(*document.id) : QVariant()},
        {QStringLiteral("typeCode"), document.documentTypeId},
        {QStringLiteral("typeName"), typeName(document.documentTypeId)},
        {QStringLiteral("typeIcon"), typeIcon(document.documentTypeId)},
        {QStringLiteral("label"), document.series + QLatin1Char('-') + QString::number(document.number)},
        {QStringLiteral("customer"), document.customer},
        {QStringLiteral("date"), formatDate(document.dateOfIssue)},
        {QStringLiteral("time"), formatTime(document.timeOfIssue)},
        {QStringLiteral("taxed"), Money::text(document.totalTaxed)},
        {QStringLiteral("igv"), Money::text(document.totalIgv)},
        {QStringLiteral("total"), Money::text(document.total)},
        {QStringLiteral("state"), state},
        {QStringLiteral("sync"), sync},
        {QStringLiteral("cardColor"), cardColor(index)},
    };
}

} // namespace DocumentDisplay
