#include "pdf_service.h"

#include "pdf_common.h"

#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "media/global_logo_cache.h"
#include "media/image_download_service.h"
#include "media/image_preparation.h"
#include "models/app_exception.h"
#include "document_qr.h"
#include "qr_cache_service.h"
#include "receipt_document.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>

#include <exception>

using namespace PdfCommon;

namespace {

const QString kA4 = QStringLiteral("A4");

// Writes rows of a label and its value in two columns of the content width,
// split by `flex`.
auto labelValueRows(Canvas &c, const QList<qreal> &flex, const RowStyle &style, const TextStyle &labelStyle,
                    const TextStyle &valueStyle)
{
    return [&c, widths = flexWidths(flex, c.contentWidth()), style, labelStyle,
            valueStyle](const QString &label, const QString &value) {
        c.rowBlock({Cell{label, labelStyle}, Cell{value, valueStyle}}, widths, style);
    };
}

// Everything one rendering of a sales document needs.
struct InvoiceContext {
    Canvas &canvas;
    const Company &company;
    const Document &document;
    const Establishment &establishment;
    const PdfService::PdfPreferences &prefs;
    const std::optional<QByteArray> &logo;
    bool a4;
    QVariantMap extra; // the decoded data_json (empty when absent)
    Logger *logger;
};

QString dateText(const DateTime &value)
{
    const DateTime::Fields f = value.fields();
    return QStringLiteral("%1/%2/%3")
        .arg(f.day, 2, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.year, 4, 10, QLatin1Char('0'));
}

bool isQuotationLike(const QString &type)
{
    return type == QLatin1String("80") || type == QLatin1String("00") || type == QLatin1String("COT");
}

// A JSON value "given": a non-empty text other than "null".
std::optional<QString> givenText(const QVariantMap &extra, const QString &key)
{
    const QVariant v = extra.value(key);
    if (!v.isValid() || v.isNull() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v.toString();
    if (text.isEmpty() || text == QLatin1String("null"))
        return std::nullopt;
    return text;
}

// A JSON value present and not null, as text (numbers written as text).
std::optional<QString> presentText(const QVariantMap &extra, const QString &key)
{
    const QVariant v = extra.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    return v.toString();
}

QVariantMap decodeExtra(const Document &document, Logger *logger)
{
    if (!document.dataJson || document.dataJson->isEmpty())
        return {};
    QString error;
    const QVariant value = Json::tryDecode(document.dataJson->toUtf8(), &error);
    if (!value.isValid() || value.typeId() != QMetaType::QVariantMap) {
        if (error.isEmpty())
            error = QStringLiteral("no es un objeto JSON");
        logger->error(QStringLiteral("❌ Error parseando dataJson: ") + error);
        return {};
    }
    return value.toMap();
}

// ------------------------------------------------------------------ header

void buildHeaderA4(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const qreal y0 = c.y();
    qreal x = c.left();
    qreal height = 0;
    if (ctx.logo && !ctx.logo->isEmpty()) {
        c.drawImageFit(*ctx.logo, QRectF(x, y0, 80, 80));
        x += 80 + 15;
        height = 80;
    }
    const qreal boxWidth = 180;
    const qreal boxX = c.left() + c.contentWidth() - boxWidth;
    const qreal companyWidth = std::max<qreal>(40, boxX - x - 5);

    qreal cy = y0;
    cy += c.drawText(ctx.company.name, TextStyle::strong(14), x, cy, companyWidth) + 2;
    cy += c.drawText(QStringLiteral("RUC ") + ctx.company.number.value_or(QString()), TextStyle::strong(10), x, cy,
                     companyWidth) + 2;
    cy += c.drawText(ctx.establishment.address, TextStyle::regular(9), x, cy, companyWidth);
    if (ctx.establishment.email && !ctx.establishment.email->isEmpty())
        cy += c.drawText(*ctx.establishment.email, TextStyle::regular(9), x, cy, companyWidth);
    if (ctx.establishment.telephone && !ctx.establishment.telephone->isEmpty())
        cy += c.drawText(QStringLiteral("Tel: ") + *ctx.establishment.telephone, TextStyle::regular(9), x, cy,
                         companyWidth);
    if (ctx.establishment.aditionalInformation)
        cy += c.drawText(*ctx.establishment.aditionalInformation, TextStyle::regular(9), x, cy, companyWidth);
    height = std::max(height, cy - y0);

    // The document box.
    const QString type = ctx.document.documentTypeId;
    QString first;
    QString second;
    if (isQuotationLike(type)) {
        first = type == QLatin1String("80") ? QStringLiteral("NOTA DE VENTA") : QStringLiteral("COTIZACIÓN");
        second = QStringLiteral("ELECTRONICA");
    } else {
        first = PdfService::documentTypeDescription(type);
        second = QStringLiteral("ELECTRÓNICA");
    }
    const QString numberLine = ctx.document.series + QStringLiteral(" - ") + PdfService::normalizeField(ctx.document.number);
    const TextStyle boxStyle = TextStyle::strong(12, Qt::AlignHCenter);
    const qreal inner = boxWidth - 20;
    qreal by = y0 + 10;
    by += c.drawText(first, boxStyle, boxX + 10, by, inner);
    by += c.drawText(second, boxStyle, boxX + 10, by, inner);
    by += 5;
    by += c.drawText(numberLine, boxStyle, boxX + 10, by, inner);
    const qreal boxHeight = by + 10 - y0;
    c.drawBox(QRectF(boxX, y0, boxWidth, boxHeight), 1);
    height = std::max(height, boxHeight);
    c.setY(y0 + height);
}

void buildHeaderTicket(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    if (ctx.logo && !ctx.logo->isEmpty()) {
        c.drawImageFit(*ctx.logo, QRectF(c.left() + (c.contentWidth() - 70) / 2, c.y(), 70, 45));
        c.advance(45 + 3);
    }
    c.textBlock(ctx.company.name, TextStyle::strong(9, Qt::AlignHCenter));
    c.advance(1);
    c.textBlock(QStringLiteral("RUC ") + ctx.company.number.value_or(QString()), TextStyle::regular(7, Qt::AlignHCenter));
    c.advance(1);
    c.textBlock(ctx.establishment.address, TextStyle::regular(6, Qt::AlignHCenter));
    c.advance(1);
    if (ctx.establishment.telephone && !ctx.establishment.telephone->isEmpty())
        c.textBlock(QStringLiteral("Tel: ") + *ctx.establishment.telephone, TextStyle::regular(6, Qt::AlignHCenter));
    if (ctx.establishment.email && !ctx.establishment.email->isEmpty())
        c.textBlock(*ctx.establishment.email, TextStyle::regular(6, Qt::AlignHCenter));
    c.advance(5);

    const QString title = PdfService::documentTypeDescription(ctx.document.documentTypeId) + QStringLiteral(" ELECTRONICA");
    const QString numberLine = ctx.document.series + QStringLiteral(" - ") + PdfService::normalizeField(ctx.document.number);
    const TextStyle titleStyle = TextStyle::strong(10, Qt::AlignHCenter);
    const TextStyle numberStyle = TextStyle::strong(9, Qt::AlignHCenter);
    const qreal maxInner = c.contentWidth() - 12;
    const qreal inner = std::min(maxInner, std::max(textWidth(title, titleStyle), textWidth(numberLine, numberStyle)));
    const qreal boxWidth = inner + 12;
    const qreal boxX = c.left() + (c.contentWidth() - boxWidth) / 2;
    const qreal h = textHeight(title, titleStyle, inner) + 1 + textHeight(numberLine, numberStyle, inner) + 12;
    c.ensureSpace(h);
    const qreal y0 = c.y();
    qreal by = y0 + 6;
    by += c.drawText(title, titleStyle, boxX + 6, by, inner) + 1;
    by += c.drawText(numberLine, numberStyle, boxX + 6, by, inner);
    c.drawBox(QRectF(boxX, y0, boxWidth, by + 6 - y0), 1);
    c.setY(by + 6);
}

// --------------------------------------------------------- document data

void buildInvoiceInfo(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const Document &d = ctx.document;
    const qreal size = ctx.a4 ? 9 : 8;
    RowStyle style;
    style.padding = 1;
    style.verticalCenter = false;
    const auto row = labelValueRows(c, {1, 2}, style, TextStyle::strong(size), TextStyle::regular(size));
    const std::optional<Person> &person = d.customerNavigation;

    // A short or empty time of issue still renders: its first 8 characters.
    row(QStringLiteral("FECHA DE EMISIÓN"), (dateText(d.dateOfIssue) + QLatin1Char(' ') + d.timeOfIssue.left(8)).trimmed());
    row(QStringLiteral("FECHA DE VENCIMIENTO"), dateText(d.dateOfDue));
    const QVariant validity = ctx.extra.value(QStringLiteral("validity_date"));
    if (validity.typeId() == QMetaType::QString && !validity.toString().isEmpty()) {
        const auto parsed = DateTime::parseIso(validity.toString());
        row(QStringLiteral("TIEMPO DE VALIDEZ"), parsed ? dateText(*parsed) : validity.toString());
    }
    if (auto v = givenText(ctx.extra, QStringLiteral("delivery_time")))
        row(QStringLiteral("TIEMPO DE ENTREGA"), *v);

    QString customerName = d.customer;
    if (customerName.isEmpty() && person && !person->name.isEmpty())
        customerName = person->name;
    if (customerName.isEmpty())
        customerName = QStringLiteral("Sin Nombre");
    row(QStringLiteral("CLIENTE"), customerName);

    QString number = presentText(ctx.extra, QStringLiteral("customer_number"))
                         .value_or(person ? person->number : QString());
    const QString label = PdfService::identityDocumentTypeDescription(
        person ? std::optional<QString>(person->identityDocumentTypeId) : std::nullopt);
    row(label, number);

    QString address = presentText(ctx.extra, QStringLiteral("customer_address"))
                          .value_or(person ? person->address.value_or(QString()) : QString());
    row(QStringLiteral("DIRECCIÓN"), address);

    // A row for an extra text, only when it is given.
    const auto givenRow = [&](const QString &key, const QString &label) {
        if (auto v = givenText(ctx.extra, key))
            row(label, *v);
    };
    givenRow(QStringLiteral("shipping_address"), QStringLiteral("DIRECCIÓN DE ENVÍO"));
    givenRow(QStringLiteral("contact"), QStringLiteral("CONTACTO"));
    givenRow(QStringLiteral("phone"), QStringLiteral("TELÉFONO"));
    row(QStringLiteral("MONEDA"), d.currencyTypeId == QLatin1String("PEN") ? QStringLiteral("SOLES") : QStringLiteral("USD"));
    givenRow(QStringLiteral("account_number"), QStringLiteral("N° CUENTA"));
    givenRow(QStringLiteral("referential_info"), QStringLiteral("INFORMACIÓN REFERENCIAL"));
    if (auto v = givenText(ctx.extra, QStringLiteral("observation")))
        row(QStringLiteral("OBSERVACIÓN"), *v);
    else if (d.additionalInformation && !d.additionalInformation->isEmpty())
        row(QStringLiteral("OBSERVACIÓN"), *d.additionalInformation);
}

// ----------------------------------------------------------------- lines

void buildItemsTable(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const qreal size = ctx.a4 ? 9 : 7;
    const QStringList headers = ctx.a4
        ? QStringList{QStringLiteral("CANT."), QStringLiteral("UNIDAD"), QStringLiteral("DESCRIPCION"), QStringLiteral("P.UNI"), QStringLiteral("TOTAL")}
        : QStringList{QStringLiteral("CAN"), QStringLiteral("UN."), QStringLiteral("DESCRIP."), QStringLiteral("P.UNI"), QStringLiteral("TOTAL")};
    const Qt::Alignment aligns[5] = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};

    // The texts of every row first: a line, then its discount when it has one.
    struct Row { QStringList texts; bool discount; };
    QList<Row> rows;
    for (const DocumentItem &line : ctx.document.documentItems) {
        const std::optional<Item2> snapshot = line.snapshot();
        if (!snapshot) {
            ctx.logger->error(QStringLiteral("Error al construir fila de item: ") + QStringLiteral("la línea no tiene item"));
            rows << Row{{QStringLiteral("0.00"), QStringLiteral("NIU"), QStringLiteral("Error item"),
                         QStringLiteral("0.00"), QStringLiteral("0.00")}, false};
            continue;
        }
        // A discounted line shows its quantity at its price, then the
        // discount under it, so that each printed line adds up.
        const double discount = DocumentReceipt::lineDiscount(line);
        rows << Row{{fixed2(line.quantity), snapshot->unitTypeId.value_or(QStringLiteral("NIU")),
                     snapshot->description.value_or(QStringLiteral("Producto no disponible")), fixed2(line.unitPrice),
                     fixed2(line.total + discount)}, false};
        if (discount > 0)
            rows << Row{{QString(), QString(), QStringLiteral("DSCTO."), QString(), QLatin1Char('-') + fixed2(discount)}, true};
    }

    // The columns around the description are as wide as the layout says, or
    // wider when a figure needs it: a figure never wraps.
    RowStyle headerStyle;
    headerStyle.background = QColor(0xEE, 0xEE, 0xEE);
    headerStyle.lineAbove = 1;
    headerStyle.lineBelow = 1;
    RowStyle rowStyle;
    rowStyle.lineAbove = 0.5;
    rowStyle.lineBelow = 0.5;
    RowStyle discountStyle = rowStyle;
    discountStyle.lineAbove = 0;
    QList<qreal> base = ctx.a4 ? QList<qreal>{40, 50, -1, 50, 50} : QList<qreal>{25, 30, -1, 35, 35};
    for (int i = 0; i < 5; ++i) {
        if (i == 2)
            continue;
        qreal needed = textWidth(headers.at(i), TextStyle::strong(size));
        for (const Row &r : std::as_const(rows))
            needed = std::max(needed, textWidth(r.texts.at(i), TextStyle::regular(size)));
        base[i] = std::max(base[i], needed + 2 * rowStyle.padding);
    }
    const QList<qreal> widths = fixedWidths(base, c.contentWidth());

    QList<Cell> headerCells;
    for (int i = 0; i < 5; ++i)
        headerCells << Cell{headers.at(i), TextStyle::strong(size, aligns[i])};
    c.rowBlock(headerCells, widths, headerStyle);
    for (const Row &r : std::as_const(rows)) {
        QList<Cell> cells;
        for (int i = 0; i < 5; ++i)
            cells << Cell{r.texts.at(i), TextStyle::regular(size, aligns[i])};
        const RowStyle &style = r.discount ? discountStyle : rowStyle;
        // A line that does not fit goes to the next page, under the header again.
        const qreal h = rowHeight(cells, widths, style);
        if (c.ensureSpace(h))
            c.rowBlock(headerCells, widths, headerStyle);
        c.rowBlock(cells, widths, style);
    }
}

// ---------------------------------------------------------------- totals

void buildTotals(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const Document &d = ctx.document;
    const qreal size = ctx.a4 ? 9 : 7;
    const auto row = labelValueRows(c, {3, 1}, RowStyle(), TextStyle::strong(size, Qt::AlignRight),
                                    TextStyle::strong(size, Qt::AlignRight));
    if (d.documentTypeId != QLatin1String("80") && d.documentTypeId != QLatin1String("00")) {
        const std::pair<const char *, double> rows[] = {
            {"OP.EXPORTACIÓN:", d.totalExportation}, {"OP.GRATUITAS:", d.totalFree},
            {"OP.INAFECTAS:", d.totalUnaffected},    {"OP.EXONERADAS:", d.totalExonerated},
            {"OP.GRAVADA:", d.totalTaxed},           {"IGV:", d.totalIgv},
            {"ICBPER:", d.totalPlasticBagTaxes},
        };
        for (const auto &[label, amount] : rows) {
            if (amount > 0)
                row(QString::fromUtf8(label), money(amount));
        }
    }
    row(QStringLiteral("TOTAL A PAGAR:"), money(d.total));
    if (!d.documentPayments.isEmpty()) {
        double paid = 0;
        for (const DocumentPayment &p : d.documentPayments)
            paid += p.payment;
        const double pending = d.total - paid;
        if (pending > 0.01)
            row(QStringLiteral("PENDIENTE DE PAGO:"), money(pending));
        else
            row(QString(), QString());
    }
}

// ----------------------------------------------------- additional block

QString representationLine(const QString &type)
{
    if (type == QLatin1String("01"))
        return QStringLiteral("FACTURA ELECTRÓNICA");
    // Notes, guides and other vouchers carry their own title, never "BOLETA".
    if (type == QLatin1String("07") || type == QLatin1String("08") || type == QLatin1String("09")
        || type == QLatin1String("20") || type == QLatin1String("40"))
        return PdfService::documentTypeDescription(type) + QStringLiteral(" ELECTRÓNICA");
    return QStringLiteral("BOLETA DE VENTA ELECTRÓNICA");
}

// The QR area: an 80 x 80 box with the document's own QR in a 60 x 60 box
// centred at its top, or the words CÓDIGO / QR when there is no QR text.
void drawQrArea(InvoiceContext &ctx, qreal x, qreal y)
{
    Canvas &c = ctx.canvas;
    const QString text = PdfService::documentQrText(ctx.company, ctx.document);
    if (c.drawQr(text, QRectF(x + 10, y + 5, 60, 60)))
        return;
    const TextStyle top = TextStyle::strong(8, Qt::AlignHCenter);
    const TextStyle bottom = TextStyle::strong(10, Qt::AlignHCenter);
    const qreal h1 = textHeight(QStringLiteral("CÓDIGO"), top, 80);
    const qreal h2 = textHeight(QStringLiteral("QR"), bottom, 80);
    const qreal ty = y + (80 - h1 - h2) / 2;
    c.drawText(QStringLiteral("CÓDIGO"), top, x, ty, 80);
    c.drawText(QStringLiteral("QR"), bottom, x, ty + h1, 80);
}

QStringList contactLines(const InvoiceContext &ctx, bool a4)
{
    QStringList out;
    if (!ctx.prefs.showContactOnPdf)
        return out;
    if (!ctx.prefs.contactPhone.isEmpty())
        out << (a4 ? QStringLiteral("Teléfono: ") : QStringLiteral("Tel: ")) + ctx.prefs.contactPhone;
    if (!ctx.prefs.contactEmail.isEmpty())
        out << QStringLiteral("Email: ") + ctx.prefs.contactEmail;
    return out;
}

const QString kAmazonia = QStringLiteral("BIENES TRANSFERIDOS EN LA AMAZONÍA PARA SER CONSUMIDOS EN LA MISMA");

bool showsAmazonia(const InvoiceContext &ctx)
{
    const QString &type = ctx.document.documentTypeId;
    return ctx.company.operationAmazonia.value_or(0) == 1
           && (type == QLatin1String("01") || type == QLatin1String("03"));
}

// The greeting of the day when the PDFs show one; empty otherwise.
QString greetingLine(const InvoiceContext &ctx)
{
    return ctx.prefs.showGreetingsOnPdf ? DocumentReceipt::greetingFor(QDate::currentDate()) : QString();
}

// The payments with the change given back, or the payment condition when
// the document has none. The A4 sheet writes them in the first two of three
// columns in its body size, long method names and the change in bold; the
// ticket across its width, smaller, with short names.
void buildPayments(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const Document &d = ctx.document;
    const bool a4 = ctx.a4;
    if (d.documentPayments.isEmpty()) {
        c.textBlock(d.paymentConditionId == QLatin1String("01") ? QStringLiteral("CONDICIÓN DE PAGO: Contado")
                                                                : QStringLiteral("CONDICIÓN DE PAGO: Crédito"),
                    a4 ? TextStyle::strong(9) : TextStyle::strong(8, Qt::AlignHCenter));
        return;
    }
    const qreal size = a4 ? 9 : 7;
    c.textBlock(QStringLiteral("MÉTODOS DE PAGO:"), TextStyle::strong(size));
    const QList<qreal> widths = flexWidths(a4 ? QList<qreal>{2, 1, 3} : QList<qreal>{1, 1}, c.contentWidth());
    RowStyle style;
    style.padding = 0;
    const auto row = [&](const Cell &label, const Cell &amount) {
        QList<Cell> cells{label, amount};
        if (a4)
            cells << Cell{};
        c.rowBlock(cells, widths, style);
    };
    for (const DocumentPayment &p : d.documentPayments)
        row(Cell{PdfService::paymentMethodName(p.paymentMethodTypeId, a4), TextStyle::regular(size)},
            Cell{money(p.payment), TextStyle::regular(size, Qt::AlignRight)});
    const TextStyle changeStyle = a4 ? TextStyle::strong(size, Qt::AlignRight) : TextStyle::regular(size, Qt::AlignRight);
    for (const DocumentPayment &p : d.documentPayments) {
        if (p.change > 0)
            row(Cell{QStringLiteral("VUELTO:"), TextStyle::strong(size)}, Cell{money(p.change), changeStyle});
    }
}

void buildAdditionalInfoA4(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const Document &d = ctx.document;
    const qreal base = 9;

    // The QR row: QR area, 10 points, then the column of texts.
    struct Piece { QString text; TextStyle style; qreal gapBefore; };
    QList<Piece> pieces;
    pieces << Piece{QStringLiteral("Resumen: ") + d.hash.value_or(QString()), TextStyle::regular(base - 2), 0};
    qreal pendingGap = 2;
    if (!isQuotationLike(d.documentTypeId)) {
        pieces << Piece{QStringLiteral("Representación Impresa de la ") + representationLine(d.documentTypeId),
                        TextStyle::strong(base), pendingGap};
        pendingGap = 2;
    }
    for (const QString &line : contactLines(ctx, true)) {
        pieces << Piece{line, TextStyle::strong(base), pendingGap + 2};
        pendingGap = 0;
    }
    const QString greeting = greetingLine(ctx);
    if (!greeting.isEmpty())
        pieces << Piece{greeting, TextStyle::strong(base + 1), pendingGap + 5};
    const qreal columnX = c.left() + 80 + 10;
    const qreal columnWidth = c.contentWidth() - 90;
    qreal columnHeight = 0;
    for (const Piece &p : pieces)
        columnHeight += p.gapBefore + textHeight(p.text, p.style, columnWidth);
    const qreal rowHeight = std::max<qreal>(80, columnHeight);
    c.ensureSpace(rowHeight);
    const qreal y0 = c.y();
    drawQrArea(ctx, c.left(), y0);
    qreal cy = y0;
    for (const Piece &p : pieces) {
        cy += p.gapBefore;
        cy += c.drawText(p.text, p.style, columnX, cy, columnWidth);
    }
    c.setY(y0 + rowHeight);

    c.advance(5);
    c.textBlock(QStringLiteral("SON: ") + PdfService::convertAmountToWords(d.total), TextStyle::strong(base));
    if (showsAmazonia(ctx)) {
        c.advance(5);
        c.textBlock(kAmazonia, TextStyle::strong(base, Qt::AlignHCenter));
    }
}

void buildAdditionalInfoTicket(InvoiceContext &ctx)
{
    Canvas &c = ctx.canvas;
    const Document &d = ctx.document;
    const qreal base = 8;
    c.textBlock(QStringLiteral("SON: ") + PdfService::convertAmountToWords(d.total), TextStyle::strong(base, Qt::AlignHCenter));
    c.advance(5);
    c.ensureSpace(80);
    drawQrArea(ctx, c.left() + (c.contentWidth() - 80) / 2, c.y());
    c.advance(80 + 2);
    c.textBlock(QStringLiteral("Resumen: ") + d.hash.value_or(QString()), TextStyle::regular(6, Qt::AlignHCenter));
    c.advance(2);
    if (!isQuotationLike(d.documentTypeId))
        c.textBlock(QStringLiteral("Representación Impresa de la ") + representationLine(d.documentTypeId),
                    TextStyle::strong(base, Qt::AlignHCenter));
    for (const QString &line : contactLines(ctx, false)) {
        c.advance(2);
        c.textBlock(line, TextStyle::strong(base, Qt::AlignHCenter));
    }
    const QString greeting = greetingLine(ctx);
    if (!greeting.isEmpty()) {
        c.advance(5);
        c.textBlock(greeting, TextStyle::strong(base + 1, Qt::AlignHCenter));
    }
    if (showsAmazonia(ctx)) {
        c.advance(5);
        c.textBlock(kAmazonia, TextStyle::strong(base, Qt::AlignHCenter));
    }
    c.advance(5);
}

void buildInvoiceContent(InvoiceContext &ctx)
{
    if (ctx.a4)
        buildHeaderA4(ctx);
    else
        buildHeaderTicket(ctx);
    ctx.canvas.advance(10);
    buildInvoiceInfo(ctx);
    ctx.canvas.advance(10);
    buildItemsTable(ctx);
    ctx.canvas.advance(10);
    buildTotals(ctx);
    const qreal paymentsGap = ctx.a4 ? 10 : 5;
    ctx.canvas.advance(paymentsGap);
    buildPayments(ctx);
    ctx.canvas.advance(paymentsGap);
    if (ctx.a4)
        buildAdditionalInfoA4(ctx);
    else
        buildAdditionalInfoTicket(ctx);
}

} // namespace

// ---------------------------------------------------------------- service

PdfService::PdfPreferences PdfService::PdfPreferences::read()
{
    PdfPreferences p;
    const auto store = Preferences::instance();
    if (!store)
        return p;
    p.contactPhone = store->getStringOr(QStringLiteral("contactPhone"), QString());
    p.contactEmail = store->getStringOr(QStringLiteral("contactEmail"), QString());
    p.showContactOnPdf = store->getBoolOr(QStringLiteral("showContactOnPdf"), false);
    p.showGreetingsOnPdf = store->getBoolOr(QStringLiteral("showGreetingsOnPdf"), false);
    return p;
}

PdfService::PdfService(std::shared_ptr<Logger> logger)
    : m_logger(logger ? std::move(logger) : Logger::shared())
{
}

QCoro::Task<ResponseModel> PdfService::createExampleInvoiceObject(Company company, Document document,
                                                                  Establishment establishment, QString format,
                                                                  bool save)
{
    if (document.documentItems.isEmpty())
        co_return ResponseModel{false, QStringLiteral("El documento no tiene items"), std::nullopt};
    try {
        std::optional<QByteArray> logo;
        if (company.logo && !company.logo->isEmpty())
            logo = co_await loadLogoFromUrl(*company.logo, company.logoStore.value_or(QString()), false);
        const PdfPreferences prefs = PdfPreferences::read();
        co_return renderInvoice(company, document, establishment, format, save, logo, prefs);
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        m_logger->error(QStringLiteral("Error creating PDF: ") + error);
        co_return ResponseModel{false, QStringLiteral("Error al generar PDF: ") + error, std::nullopt};
    }
}

ResponseModel PdfService::renderInvoice(const Company &company, const Document &document,
                                        const Establishment &establishment, const QString &format, bool save,
                                        const std::optional<QByteArray> &logo,
                                        const PdfPreferences &preferences) noexcept
{
    if (document.documentItems.isEmpty())
        return ResponseModel{false, QStringLiteral("El documento no tiene items"), std::nullopt};
    try {
        const bool a4 = format == kA4;
        Canvas canvas(a4 ? QSizeF(kA4Width, kA4Height) : QSizeF(kTicketWidth, kTicketHeight), a4 ? 20 : 5);
        canvas.start();
        InvoiceContext ctx{canvas, company, document, establishment, preferences, logo, a4,
                           decodeExtra(document, m_logger.get()), m_logger.get()};
        buildInvoiceContent(ctx);
        const QByteArray bytes = canvas.finishedBytes();
        const QString fileName = invoiceFileName(document);
        if (!save)
            return ResponseModel{true, fileName, bytes};
        return savedPdf(fileName, bytes);
    } catch (...) {
        return failedPdf(*m_logger, QStringLiteral("Error creating PDF: "), QStringLiteral("Error al generar PDF: "));
    }
}

QCoro::Task<std::optional<QByteArray>> PdfService::loadLogoFromUrl(QString url, QString localPath, bool forTicket)
{
    try {
        GlobalLogoCache &cache = GlobalLogoCache::instance();
        // 1. Cache.
        if (forTicket) {
            if (auto image = cache.getProcessedLogoByKey(url)) {
                const QByteArray png = ImagePreparation::encodePng(*image);
                if (!png.isEmpty())
                    co_return png;
            }
        } else if (auto bytes = cache.getPdfLogoByKey(url); bytes && !bytes->isEmpty()) {
            co_return *bytes;
        }
        auto prepare = [&](const QByteArray &source) -> std::optional<QByteArray> {
            if (forTicket) {
                auto image = ImagePreparation::prepareTicketLogo(source);
                if (!image)
                    return std::nullopt;
                cache.saveProcessedLogoByKey(url, *image);
                return ImagePreparation::encodePng(*image);
            }
            auto png = cache.getOrCreatePdfLogo(source);
            if (!png)
                return std::nullopt;
            cache.savePdfLogoByKey(url, *png);
            return png;
        };
        // 2. The stored logo file.
        if (!localPath.isEmpty()) {
            try {
                QFile file(localPath);
                if (file.exists() && file.size() > 0 && file.open(QIODevice::ReadOnly)) {
                    const QByteArray source = file.readAll();
                    if (auto result = prepare(source))
                        co_return result;
                    if (!forTicket)
                        throw AppException(QStringLiteral("el archivo no es una imagen: ") + localPath);
                }
            } catch (...) {
                m_logger->error(QStringLiteral("Error cargando logo local: ") + Logger::describeCurrentException());
            }
        }
        // 3. The network.
        if (url.isEmpty())
            co_return std::nullopt;
        const ImageDownloadService::Fetch fetched = co_await ImageDownloadService::fetch(QUrl(url));
        if (fetched.outcome == ImageDownloadService::Fetch::Outcome::HttpStatus)
            co_return std::nullopt;
        if (!fetched.ok())
            throw AppException(fetched.error.isEmpty() ? QStringLiteral("no se pudo descargar ") + url : fetched.error);
        auto result = prepare(fetched.body);
        if (!result && !forTicket)
            throw AppException(QStringLiteral("la respuesta no es una imagen: ") + url);
        co_return result;
    } catch (...) {
        m_logger->error(QStringLiteral("Error loading logo: ") + Logger::describeCurrentException());
        co_return std::nullopt;
    }
}

void PdfService::preloadQrImage() noexcept
{
    if (m_qrPlaceholderBytes)
        return;
    try {
        const QByteArray bytes = QrCacheService::placeholderBytes();
        if (bytes.isEmpty())
            throw AppException(QStringLiteral("imagen vacía"));
        saveToDocuments(QStringLiteral("cache_qr.png"), bytes);
        m_qrPlaceholderBytes = bytes;
    } catch (...) {
        m_logger->error(QStringLiteral("Error loading QR placeholder: ") + Logger::describeCurrentException());
    }
}

QString PdfService::documentQrText(const Company &company, const Document &document)
{
    QString validationUrl;
    if (const auto settings = InstallationSettings::instance())
        validationUrl = settings->taxValidationUrl();
    return DocumentQr::text(company, document, validationUrl);
}

QString PdfService::documentTypeDescription(const QString &id)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("01"), QStringLiteral("FACTURA")},
        {QStringLiteral("03"), QStringLiteral("BOLETA DE VENTA")},
        {QStringLiteral("07"), QStringLiteral("NOTA DE CRÉDITO")},
        {QStringLiteral("08"), QStringLiteral("NOTA DE DÉBITO")},
        {QStringLiteral("09"), QStringLiteral("GUÍA DE REMISIÓN")},
        {QStringLiteral("20"), QStringLiteral("COMPROBANTE DE RETENCIÓN")},
        {QStringLiteral("40"), QStringLiteral("COMPROBANTE DE PERCEPCIÓN")},
        {QStringLiteral("80"), QStringLiteral("NOTA DE VENTA")},
        {QStringLiteral("00"), QStringLiteral("COTIZACIÓN")},
        {QStringLiteral("COT"), QStringLiteral("COTIZACIÓN")},
    };
    return map.value(id, QStringLiteral("COMPROBANTE ELECTRONICO"));
}

QString PdfService::identityDocumentTypeDescription(const std::optional<QString> &code)
{
    if (!code)
        return QStringLiteral("DOC");
    if (*code == QLatin1String("1"))
        return QStringLiteral("DNI");
    if (*code == QLatin1String("6"))
        return QStringLiteral("RUC");
    if (*code == QLatin1String("4"))
        return QStringLiteral("CARNET EXT.");
    if (*code == QLatin1String("7"))
        return QStringLiteral("PASAPORTE");
    if (*code == QLatin1String("0"))
        return QStringLiteral("DOC.TRIB.NO.DOM");
    return QStringLiteral("DOC. IDENTIDAD");
}

QString PdfService::documentTitle(const QString &id)
{
    if (id == QLatin1String("80"))
        return QStringLiteral("NOTA DE VENTA");
    if (id == QLatin1String("00") || id == QLatin1String("COT"))
        return QStringLiteral("COTIZACIÓN");
    return documentTypeDescription(id);
}

QString PdfService::normalizeField(qint64 number)
{
    if (number < 0)
        return QLatin1Char('-') + QString::number(-number).rightJustified(8, QLatin1Char('0'));
    return QString::number(number).rightJustified(8, QLatin1Char('0'));
}

QString PdfService::paymentMethodName(const QString &code, bool a4)
{
    if (code == QLatin1String("01"))
        return QStringLiteral("Efectivo");
    if (code == QLatin1String("02"))
        return a4 ? QStringLiteral("Tarjeta Credito") : QStringLiteral("T. Credito");
    if (code == QLatin1String("03"))
        return a4 ? QStringLiteral("Tarjeta Debito") : QStringLiteral("T. Debito");
    if (code == QLatin1String("14"))
        return QStringLiteral("Yape");
    if (code == QLatin1String("15"))
        return QStringLiteral("Plin");
    if (code == QLatin1String("06"))
        return a4 ? QStringLiteral("Transferencia") : QStringLiteral("Transfer");
    return code;
}

QString PdfService::convertAmountToWords(double amount)
{
    return fixed2(amount) + QStringLiteral(" SOLES");
}

QString PdfService::invoiceFileName(const Document &document)
{
    const qint64 ms = document.dateOfIssue.fields().microsecond / 1000;
    const QString raw = QString::number(ms) + QLatin1Char('-') + document.documentTypeId + QLatin1Char('-')
                        + document.series + QLatin1Char('-') + QString::number(document.number) + QStringLiteral(".pdf");
    return PdfCommon::safeFileName(raw);
}
