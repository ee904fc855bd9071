// The cash-report PDF: a summary page (session data, amounts, payment
// methods, documents summary), then the session's documents twenty to a page.
// Every page is A4 with a 15-point margin. Nothing on it comes from the
// company record but its name and tax number: no credential can reach the PDF.

#include "pdf_service.h"

#include "core/file_names.h"
#include "models/app_exception.h"
#include "pdf_common.h"
#include "receipt_cash_report.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>

using namespace PdfCommon;

namespace {

// An upper bound: buildDocumentPages closes a page sooner when the measured rows run out of
// height. With short rows, 45 documents give pages of 20, 20 and 5.
constexpr int kDocumentsPerPage = 20;
// The documents' "Total" column: wide enough for an amount in another
// currency ("US$ 12345.67") on one line, with the state under it.
constexpr qreal kTotalWidth = 80;
// Green marks the final balance and blue the sales total; the greys are the thin rule between
// amounts and the fill of table headers.
const QColor kGreen(0x38, 0x8E, 0x3C);
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kRuleGrey(0xE0, 0xE0, 0xE0);
const QColor kHeaderGrey(0xEE, 0xEE, 0xEE);

// A date in its own zone (local or UTC) with a QDateTime pattern.
QString formatDate(const DateTime &value, const QString &pattern)
{
    // The fields are copied as they stand, so the clock time printed is the one the value holds
    // and no zone conversion takes place here.
    const DateTime::Fields f = value.fields();
    const QDateTime dt(QDate(int(f.year), f.month, f.day), QTime(f.hour, f.minute, f.second));
    // In a document row this error is caught and becomes an "Error" row; from the summary page it
    // reaches createCashReportPdf and the whole PDF fails.
    if (!dt.isValid())
        throw AppException(QStringLiteral("fecha no válida: ") + value.toIsoString());
    // The C locale keeps digits and the AM/PM marks the same whatever the language of the machine.
    return QLocale::c().toString(dt, pattern);
}

// ": S/ " + the amount with the given decimals.
QString amountValue(double amount, int decimals)
{
    return QStringLiteral(": S/ ") + fixed(amount, decimals);
}

// The cash total: the first method described "efectivo" (any case, nothing
// trimmed).
double cashTotal(const CashReport &report)
{
    // Goes by the description, while the bank and wallet sums below go by the method code. Without
    // a match the total is 0.
    for (const PaymentMethodSummary &method : report.paymentMethods) {
        if (method.description.toLower() == QLatin1String("efectivo"))
            return method.total;
    }
    return 0.0;
}

// Codes are compared as text, leading zero included: "2" is not "02" and would be counted by
// digitalWallets instead.
bool isBankMethod(const QString &code)
{
    return code == QLatin1String("02") || code == QLatin1String("03") || code == QLatin1String("04")
        || code == QLatin1String("06");
}

// Adds up every method whose code isBankMethod accepts; 0 when there is none.
double moneyInBanks(const CashReport &report)
{
    double sum = 0;
    for (const PaymentMethodSummary &method : report.paymentMethods)
        if (isBankMethod(method.paymentMethodType))
            sum += method.total;
    return sum;
}

// Takes whatever is neither "01" nor a bank code, so an unknown or empty code lands here too. With
// 10 under "01", 20 under "02" and 30 under "05", this gives 30 and moneyInBanks gives 20.
double digitalWallets(const CashReport &report)
{
    double sum = 0;
    for (const PaymentMethodSummary &method : report.paymentMethods)
        if (method.paymentMethodType != QLatin1String("01") && !isBankMethod(method.paymentMethodType))
            sum += method.total;
    return sum;
}

// What names the session in the file name (CashReportReceipt::
// sessionReference) reduced to [A-Za-z0-9._-] (every other character
// becomes "_"), followed by "_"; empty when the session has nothing that
// names it.
QString fileReference(const Cash &cash)
{
    // A reference such as "Caja 1/A" becomes "Caja_1_A_"; the last "_" separates it from the
    // timestamp that createCashReportPdf appends.
    const QString reference = CashReportReceipt::sessionReference(cash);
    if (reference.isEmpty())
        return QString();
    QString out;
    out.reserve(reference.size() + 1);
    for (const QChar c : reference)
        out += FileNames::isSafeChar(c) ? c : QLatin1Char('_');
    return out + QLatin1Char('_');
}

// Draws the whole report on a canvas that has already been started. It keeps references to the
// canvas and the report, so both must outlive it. Each section starts at the canvas's current y
// and leaves y at its own end, which is why the sections have to be called in the order they
// appear on paper.
class CashReportLayout
{
public:
    CashReportLayout(Canvas &canvas, const CashReport &report)
        : m_canvas(canvas), m_report(report), m_totalSales(report.totalSales())
    {
    }

    // The summary uses the page that Canvas::start opened, and each document page opens its own,
    // so there is no blank page between them.
    void build()
    {
        buildCashReportFirstPage();
        buildDocumentPages();
    }

private:
    // ------------------------------------------------------------ first page

    void gap(qreal points) { m_canvas.advance(points); }

    // The sections reserve their own space, so a long list of payment methods pushes the later
    // ones onto a further page instead of running off the paper.
    void buildCashReportFirstPage()
    {
        buildCashReportHeader();
        gap(15);
        buildCashReportInfo();
        gap(15);
        buildFinancialSummary();
        gap(15);
        buildPaymentMethodsSection();
        gap(15);
        buildDocumentsSummary();
        gap(15);
        buildCashReportFooter();
    }

    void buildCashReportHeader()
    {
        m_canvas.textBlock(QStringLiteral("Reporte Punto de Venta"), TextStyle::strong(16, Qt::AlignHCenter));
        gap(8);
        m_canvas.divider();
    }

    // A transparent background makes drawRow skip the cell's fill.
    static Cell label(const QString &text) { return {text, TextStyle::strong(10), Qt::transparent}; }
    static Cell value(const QString &text) { return {text, TextStyle::regular(10), Qt::transparent}; }

    void buildCashReportInfo()
    {
        const Cash &cash = m_report.cash;
        // Values get twice the width of labels: of the roughly 565 points inside the margins,
        // about 94 for a label and 188 for a value.
        const QList<qreal> widths = flexWidths({1, 2, 1, 2}, m_canvas.contentWidth());
        // Each row has four cells to match the four widths, hence the two empty values at the end
        // of the last one. A company without a tax number shows "S/D".
        const QList<QList<Cell>> rows = {
            {label(QStringLiteral("Empresa")), value(m_report.company.name), label(QStringLiteral("Fecha reporte")),
             value(formatDate(m_report.reportDate, QStringLiteral("MM/dd/yyyy")))},
            {label(QStringLiteral("Ruc")), value(m_report.company.number.value_or(QStringLiteral("S/D"))),
             label(QStringLiteral("Establecimiento")), value(m_report.establishment.description)},
            {label(QStringLiteral("Vendedor")), value(m_report.seller), label(QStringLiteral("Fecha y hora apertura")),
             value(formatDate(cash.dateOpening, QStringLiteral("yyyy-MM-dd hh:mm AP")))},
            {label(QStringLiteral("Estado de caja")),
             value(cash.dateClosed ? QStringLiteral("Cerrada") : QStringLiteral("Aperturada")), value(QString()),
             value(QString())},
        };
        for (const QList<Cell> &row : rows)
            infoRow(row, widths);
    }

    // One row of the information table; every cell has 6 points under it.
    void infoRow(const QList<Cell> &cells, const QList<qreal> &widths)
    {
        // Without padding or centring, a label stays level with the first line of a value that
        // wraps.
        RowStyle style;
        style.padding = 0;
        style.verticalCenter = false;
        m_canvas.rowBlock(cells, widths, style);
        gap(6);
    }

    // The label takes two thirds of the width and the value, aligned right, the last third, so the
    // values of successive rows line up at the right margin.
    void summaryRow(const QString &labelText, const QString &valueText, bool strong = false,
                    const QColor &color = Qt::black)
    {
        const qreal width = m_canvas.contentWidth();
        TextStyle valueStyle = TextStyle::regular(10, Qt::AlignRight);
        valueStyle.bold = strong;
        valueStyle.color = color;
        RowStyle style;
        style.padding = 0;
        style.verticalCenter = false;
        m_canvas.rowBlock({{labelText, TextStyle::strong(10), Qt::transparent}, {valueText, valueStyle, Qt::transparent}},
                          {width * 2 / 3, width / 3}, style);
    }

    void buildFinancialSummary()
    {
        const Cash &cash = m_report.cash;
        // An open session has no closing figures yet, so its final balance is estimated: 100 at
        // opening plus 250 in sales shows 350, and the income shown is the 250. A closed session
        // shows the stored finalBalance and income. The choice follows cash.state, not dateClosed.
        const bool open = cash.state;
        // Worked out once because it is printed twice, above and below the grey rule.
        const double cashSum = cashTotal(m_report);
        m_canvas.textBlock(QStringLiteral("Montos de operación:"), TextStyle::strong(10));
        gap(8);
        summaryRow(QStringLiteral("Saldo inicial"), amountValue(cash.beginningBalance, 4));
        gap(4);
        summaryRow(open ? QStringLiteral("Saldo Final (Estimado)") : QStringLiteral("Saldo Final"),
                   amountValue(open ? cash.beginningBalance + m_totalSales : cash.finalBalance, 2), true, kGreen);
        gap(4);
        summaryRow(QStringLiteral("Ingresos"), amountValue(open ? m_totalSales : cash.income, 4));
        gap(4);
        summaryRow(QStringLiteral("Egreso efectivo"), QStringLiteral(": S/ 0"));
        gap(4);
        summaryRow(QStringLiteral("Total efectivo"), amountValue(cashSum, 2));
        gap(12);
        m_canvas.divider(1, kRuleGrey);
        gap(12);
        summaryRow(QStringLiteral("Total efectivo"), amountValue(cashSum, 2));
        gap(4);
        summaryRow(QStringLiteral("Billeteras digitales"), amountValue(digitalWallets(m_report), 2));
        gap(4);
        summaryRow(QStringLiteral("Dinero en bancos"), amountValue(moneyInBanks(m_report), 2));
        summaryRow(QStringLiteral("Total Ventas"), amountValue(m_totalSales, 2), true, kBlue);
        gap(4);
        gap(4);
        gap(12);
        m_canvas.divider();
    }

    // A table row with its header repeated when the row starts a new page.
    void tableRow(const QList<Cell> &cells, const QList<qreal> &widths, const RowStyle &style,
                  const QList<Cell> &header, const RowStyle &headerStyle)
    {
        // The space is reserved before drawing because ensureSpace tells whether it opened a page,
        // and only then is the header repeated. The row's own rowBlock then draws it under that
        // header.
        const qreal h = rowHeight(cells, widths, style);
        if (m_canvas.ensureSpace(h))
            m_canvas.rowBlock(header, widths, headerStyle);
        m_canvas.rowBlock(cells, widths, style);
    }

    void buildPaymentMethodsSection()
    {
        // Shares of 1, 3 and 2: about 94, 282 and 188 points of a 565-point line.
        const QList<qreal> widths = flexWidths({1, 3, 2}, m_canvas.contentWidth());
        RowStyle headerStyle;
        headerStyle.grid = 1;
        headerStyle.background = kHeaderGrey;
        const QList<Cell> header = {
            {QStringLiteral("#"), TextStyle::strong(10, Qt::AlignHCenter), Qt::transparent},
            {QStringLiteral("Método de pago"), TextStyle::strong(10), Qt::transparent},
            {QStringLiteral("Total"), TextStyle::strong(10, Qt::AlignHCenter), Qt::transparent},
        };
        RowStyle rowStyle;
        rowStyle.grid = 1;
        QList<QList<Cell>> rows;
        rows.reserve(m_report.paymentMethods.size());
        for (const PaymentMethodSummary &method : m_report.paymentMethods) {
            // The number comes from the size before the row is appended, padded with zeros to two
            // digits: 01, 02, then 10; the hundredth is 100.
            rows.append({{QStringLiteral("%1").arg(rows.size() + 1, 2, 10, QLatin1Char('0')),
                          TextStyle::regular(10, Qt::AlignHCenter), Qt::transparent},
                         {method.description, TextStyle::regular(10), Qt::transparent},
                         {money(method.total), TextStyle::regular(10, Qt::AlignHCenter), Qt::transparent}});
        }
        // The header and the first row stay together.
        m_canvas.ensureSpace(rowHeight(header, widths, headerStyle)
                             + (rows.isEmpty() ? 0 : rowHeight(rows.first(), widths, rowStyle)));
        // Drawn directly, not through tableRow, since the space for it has just been reserved.
        m_canvas.rowBlock(header, widths, headerStyle);
        for (const QList<Cell> &row : rows)
            tableRow(row, widths, rowStyle, header, headerStyle);
        gap(8);
    }

    void buildDocumentsSummary()
    {
        // Counts every document in the report, including those that carry a state mark in the
        // list.
        const int count = int(m_report.documents.size());
        const QString title = QStringLiteral("RESUMEN DE DOCUMENTOS (%1)").arg(count);
        const TextStyle titleStyle = TextStyle::strong(11);
        const QList<QPair<QString, TextStyle>> lines = {
            {QStringLiteral("• Total de documentos: %1").arg(count), TextStyle::regular(9)},
            {QStringLiteral("• Monto total: ") + money(m_totalSales), TextStyle::regular(9)},
            {QStringLiteral("• Ver lista completa en páginas siguientes"), TextStyle{9, false, true, Qt::AlignLeft, Qt::black}},
        };
        const qreal padding = 8;
        // Takes off the padding and a 1-point border on both sides: 565 - 16 - 2 = 547. Measuring
        // and drawing must both use this width, or lines would wrap differently from the height
        // reserved.
        const qreal innerWidth = m_canvas.contentWidth() - 2 * padding - 2;
        qreal inner = 0;
        // The 4-point gap goes between lines only, so three lines add 8 points. The drawing loop
        // below repeats the same spacing and has to change with it.
        for (int i = 0; i < lines.size(); ++i)
            inner += textHeight(lines.at(i).first, lines.at(i).second, innerWidth) + (i > 0 ? 4 : 0);
        // The contents, plus padding and border at the top and the bottom.
        const qreal boxHeight = inner + 2 * padding + 2;
        // Title and box stay together.
        m_canvas.ensureSpace(textHeight(title, titleStyle, m_canvas.contentWidth()) + 8 + boxHeight);
        m_canvas.textBlock(title, titleStyle);
        gap(8);
        // Read after the title is drawn. From here on nothing can break the page, as drawBox and
        // drawText do not check for space; the ensureSpace above already did.
        const qreal top = m_canvas.y();
        // The stroke is centred on the rectangle's edge, so a half-point inset keeps the 1-point
        // border inside the box's measured area.
        m_canvas.drawBox(QRectF(m_canvas.left() + 0.5, top + 0.5, m_canvas.contentWidth() - 1, boxHeight - 1), 1,
                         Qt::black, Qt::transparent, 4);
        qreal y = top + 1 + padding;
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                y += 4;
            y += m_canvas.drawText(lines.at(i).first, lines.at(i).second, m_canvas.left() + 1 + padding, y, innerWidth);
        }
        // drawBox and drawText leave the canvas position alone, so it is moved past the box by
        // hand.
        m_canvas.setY(top + boxHeight);
    }

    void buildCashReportFooter()
    {
        const TextStyle dateStyle = TextStyle::regular(9, Qt::AlignHCenter);
        const TextStyle nameStyle = TextStyle::strong(9, Qt::AlignHCenter);
        const QString generated = QStringLiteral("Reporte generado el: ")
            + formatDate(m_report.reportDate, QStringLiteral("MM/dd/yyyy HH:mm"));
        const QString system = QStringLiteral("Sistema Zorvane POS");
        const qreal w = m_canvas.contentWidth();
        // Reserves both gaps and both lines at once so that the footer is not split between pages.
        // The figures must match the gaps drawn below.
        m_canvas.ensureSpace(15 + textHeight(generated, dateStyle, w) + 5 + textHeight(system, nameStyle, w));
        gap(15);
        m_canvas.textBlock(generated, dateStyle);
        gap(5);
        m_canvas.textBlock(system, nameStyle);
    }

    // ------------------------------------------------------- document pages

    QList<qreal> documentWidths() const
    {
        // The fixed columns take 25 + 80 + 70 + 70 + 80 = 325 points and the customer column,
        // marked -1, gets the rest, about 240. The order is that of documentHeader and
        // buildCompactDocumentRow.
        return fixedWidths({25, 80, 70, 70, -1, kTotalWidth}, m_canvas.contentWidth());
    }

    // Used both to measure the rows and to draw them, so a change of padding here reaches the page
    // breaks as well.
    static RowStyle documentRowStyle()
    {
        RowStyle style;
        style.grid = 1;
        style.padding = 2;
        return style;
    }

    // Built on the row style so that the header's grid and padding agree with the rows under it.
    static RowStyle documentHeaderStyle()
    {
        RowStyle style = documentRowStyle();
        style.background = kHeaderGrey;
        return style;
    }

    // Also measured by pageFrameHeight, so a longer heading that wraps reduces the room for rows
    // by itself.
    static QList<Cell> documentHeader()
    {
        const TextStyle left = TextStyle::strong(9);
        const TextStyle centre = TextStyle::strong(9, Qt::AlignHCenter);
        return {{QStringLiteral("#"), centre, Qt::transparent},
                {QStringLiteral("Tipo Doc."), left, Qt::transparent},
                {QStringLiteral("Documento"), left, Qt::transparent},
                {QStringLiteral("Fecha"), left, Qt::transparent},
                {QStringLiteral("Cliente"), left, Qt::transparent},
                {QStringLiteral("Total"), centre, Qt::transparent}};
    }

    // The amount in the document's currency; a document the session's sales
    // leave out carries its state under it.
    static QString totalCellText(const DocumentSummary &document)
    {
        // The line feed becomes a line break inside the cell, so a marked document makes a taller
        // row, and its measured height already includes that.
        const QString mark = document.stateMark();
        return mark.isEmpty() ? document.amountText() : document.amountText() + QLatin1Char('\n') + mark;
    }

    // A document that cannot be formatted becomes a row of "Error" cells, so the others still
    // print and the numbering does not shift. Since the method is noexcept, an exception leaving
    // the handler itself would end the program. The row number counts through the whole list and
    // does not restart on each page.
    static QList<Cell> buildCompactDocumentRow(const DocumentSummary &document, int rowNumber) noexcept
    {
        try {
            const TextStyle left = TextStyle::regular(9);
            const TextStyle centre = TextStyle::regular(9, Qt::AlignHCenter);
            return {{QString::number(rowNumber), centre, Qt::transparent},
                    {document.documentType, left, Qt::transparent},
                    {document.series + QLatin1Char('-') + QString::number(document.number), left, Qt::transparent},
                    {formatDate(document.issueDate, QStringLiteral("MM/dd")), left, Qt::transparent},
                    {document.customer, left, Qt::transparent},
                    {totalCellText(document), centre, Qt::transparent}};
        } catch (...) {
            const Cell error{QStringLiteral("Error"), TextStyle::regular(9, Qt::AlignHCenter), Qt::transparent};
            // Six cells, one for each width in documentWidths; adding a column means changing this
            // number too.
            return QList<Cell>(6, error);
        }
    }

    static QString pageText(int page, int pageCount)
    {
        return QStringLiteral("Página %1 de %2").arg(page).arg(pageCount);
    }

    // Nine points in italics; pageFrameHeight measures with the same style.
    static TextStyle pageStyle(Qt::Alignment align)
    {
        return TextStyle{9, false, true, align, Qt::black};
    }

    // A row of a bold left text and the page text at the right, no lines.
    void titleRow(const QString &leftText, const TextStyle &leftStyle, const QString &pageLabel)
    {
        // The text at the left gets 60 % of the width and the page text 40 %. pageFrameHeight
        // repeats this split and the zero padding.
        RowStyle style;
        style.padding = 0;
        const qreal w = m_canvas.contentWidth();
        m_canvas.rowBlock({{leftText, leftStyle, Qt::transparent}, {pageLabel, pageStyle(Qt::AlignRight), Qt::transparent}},
                          {w * 0.6, w * 0.4}, style);
    }

    // Space a document page takes besides its rows.
    qreal pageFrameHeight() const
    {
        // Measures the title and the foot with wide sample numbers (page 999 of 999, documents
        // 99999 - 99999), because the real page count is not known until the rows have been
        // divided.
        const qreal w = m_canvas.contentWidth();
        const qreal head = rowHeight({{QStringLiteral("LISTA DE DOCUMENTOS"), TextStyle::strong(11), Qt::transparent},
                                      {pageText(999, 999), pageStyle(Qt::AlignRight), Qt::transparent}},
                                     {w * 0.6, w * 0.4}, RowStyle{0, 0, 0, 0, Qt::transparent, true});
        const qreal tableHeader = rowHeight(documentHeader(), documentWidths(), documentHeaderStyle());
        const qreal foot = rowHeight({{QStringLiteral("Documentos 99999 - 99999"), TextStyle::strong(9), Qt::transparent},
                                      {pageText(999, 999), pageStyle(Qt::AlignRight), Qt::transparent}},
                                     {w * 0.6, w * 0.4}, RowStyle{0, 0, 0, 0, Qt::transparent, true});
        // Follows buildDocumentsPage from top to bottom: title, gap, divider, gap, table header,
        // gap, divider, gap, foot. The fixed part is 41 points. A spacing changed in only one of
        // the two places would make the foot run over or leave room unused.
        return head + 8 + 1 + 8 + tableHeader + 15 + 1 + 8 + foot;
    }

    // Twenty documents to a page; a page whose rows would not fit (very long
    // customer names) takes fewer and the rest run on to the next page, so
    // no row is ever cut off. Each row is built and measured once.
    void buildDocumentPages()
    {
        // A session without documents gets the summary page alone.
        const QList<DocumentSummary> &documents = m_report.documents;
        if (documents.isEmpty())
            return;
        const QList<qreal> widths = documentWidths();
        const RowStyle rowStyle = documentRowStyle();
        // heights[i] is the height of rows[i]. All rows are measured before the first is drawn
        // because every page prints the total page count.
        QList<QList<Cell>> rows;
        QList<qreal> heights;
        rows.reserve(documents.size());
        heights.reserve(documents.size());
        for (int i = 0; i < documents.size(); ++i) {
            rows.append(buildCompactDocumentRow(documents.at(i), i + 1));
            heights.append(rowHeight(rows.last(), widths, rowStyle));
        }
        // What is left for rows on a page between its margins once the title, table header and
        // foot are taken off.
        const qreal available = (m_canvas.bottom() - m_canvas.top()) - pageFrameHeight();
        QList<QPair<int, int>> pages; // [first, end)
        int start = 0;
        while (start < rows.size()) {
            // The first row of a page is accepted whatever its height; otherwise a row taller than
            // the page would keep the loop from ever moving on. With 600 points available and
            // three rows of 250, two fit (500), the third would make 750, and the pages are [0, 2)
            // and [2, 3).
            int end = start;
            qreal used = 0;
            while (end < rows.size() && end - start < kDocumentsPerPage
                   && (end == start || used + heights.at(end) <= available)) {
                used += heights.at(end);
                ++end;
            }
            pages.append({start, end});
            start = end;
        }
        const int pageCount = int(pages.size());
        // Page numbers count document pages only, from 1; the summary page is not included.
        for (int p = 0; p < pageCount; ++p)
            buildDocumentsPage(p + 1, rows, pages.at(p).first, pages.at(p).second, pageCount, widths);
    }

    void buildDocumentsPage(int pageNumber, const QList<QList<Cell>> &rows, int first, int end, int pageCount,
                            const QList<qreal> &widths)
    {
        // Always a new page, since the summary or the previous list has left the canvas part way
        // down.
        m_canvas.newPage();
        const QString page = pageText(pageNumber, pageCount);
        titleRow(QStringLiteral("LISTA DE DOCUMENTOS"), TextStyle::strong(11), page);
        gap(8);
        m_canvas.divider();
        gap(8);
        // Kept for the outline, which is drawn after the rows, when the table's height is known.
        const qreal tableTop = m_canvas.y();
        const RowStyle rowStyle = documentRowStyle();
        m_canvas.rowBlock(documentHeader(), widths, documentHeaderStyle());
        // drawRow, not rowBlock, because rowBlock could open a page of its own and upset the
        // division already made. drawRow does not move the canvas, so its returned height is used
        // to advance.
        for (int i = first; i < end; ++i)
            m_canvas.advance(m_canvas.drawRow(rows.at(i), widths, m_canvas.left(), m_canvas.y(), rowStyle));
        // The frame goes around the header and the rows, on top of their grid lines.
        m_canvas.drawBox(QRectF(m_canvas.left(), tableTop, m_canvas.contentWidth(), m_canvas.y() - tableTop), 1);
        gap(15);
        m_canvas.divider();
        gap(8);
        // first counts from 0 and end is exclusive, so the range [20, 40) prints as "Documentos 21
        // - 40".
        titleRow(QStringLiteral("Documentos %1 - %2").arg(first + 1).arg(end), TextStyle::strong(9), page);
    }

    Canvas &m_canvas;
    const CashReport &m_report;
    // Taken once at construction, so the estimated balance, the income, the sales total and the
    // documents summary all start from the same amount.
    const double m_totalSales;
};

} // namespace

// The report is taken by value, so it belongs to the coroutine and outlives the layout, which only
// refers to it. The canvas has to be started before the layout draws and finished before its bytes
// are saved.
QCoro::Task<ResponseModel> PdfService::createCashReportPdf(CashReport report)
{
    try {
        Canvas canvas(QSizeF(kA4Width, kA4Height), 15);
        canvas.start();
        CashReportLayout(canvas, report).build();
        // The timestamp is the moment of creation, not the report date, so a report printed again
        // a second later gets another name.
        const QString fileName = QStringLiteral("Reporte_Caja_") + fileReference(report.cash)
            + formatDate(DateTime::now(), QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".pdf");
        co_return savedPdf(fileName, canvas.finishedBytes());
    } catch (...) {
        // Errors from formatting, drawing and saving all end here as a failed response. The call
        // has to stay inside the handler because failedPdf describes the exception being handled.
        co_return failedPdf(*m_logger, QStringLiteral("Error creating Cash Report PDF: "),
                            QStringLiteral("Error al generar PDF de reporte: "));
    }
}
