/*
 * Measures and draws text, table rows, boxes, images and QR codes on a PDF held in memory, and
 * saves the finished bytes in the documents folder. Measuring and drawing share one text layout,
 * so a height worked out beforehand is the height used on the page. A Canvas needs start or begin
 * first, then the drawing calls, then finish or finishedBytes. The block methods and divider
 * reserve space, open a page if needed and move m_y down; drawText, drawRow and drawBox draw where
 * they are told and leave m_y alone.
 */
#include "pdf_common.h"

#include "core/app_paths.h"
#include "core/money.h"
#include "media/image_preparation.h"
#include "models/app_exception.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>

#include <qrencode.h>

#include <cmath>

namespace PdfCommon {

namespace {

// Measures and lays out text as on a 72 dpi device, where one pixel is one
// point: the PDF writer is set to the same resolution.
QPaintDevice *measureDevice()
{
    // Made on first use and kept until the program ends, so the pointer stays valid. 72 dots per
    // inch divided by 0.0254 metres is 2834.6, rounded to 2835.
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(2835); // 72 dpi
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return &image;
}

// QTextLayout breaks lines at the line separator character, not at "\n". "\r\n" is replaced first
// so that it gives one break and not two.
QString prepared(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return out;
}

// Lays the text out in lines of `width`; gives the total height.
qreal layoutText(QTextLayout &layout, const TextStyle &style, qreal width)
{
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the line, so text
    // does not leave its column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Only the horizontal part of the alignment counts here; without one the text goes to the
    // left.
    Qt::Alignment horizontal = style.align & Qt::AlignHorizontal_Mask;
    option.setAlignment(horizontal ? horizontal : Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    QFontMetricsF metrics(layout.font(), measureDevice());
    qreal height = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Keeps the width positive when a column is narrower than its own padding.
        line.setLineWidth(std::max<qreal>(width, 1.0));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // If the layout gives no height, one line of the font is used, so the row does not collapse.
    if (height <= 0)
        height = metrics.height();
    return height;
}

} // namespace

QString fixed(double amount, int decimals)
{
    return Money::fixed(amount, decimals);
}

QString fixed2(double amount)
{
    return Money::amount(amount);
}

QString money(double amount)
{
    return Money::text(amount);
}

QFont fontFor(const TextStyle &style)
{
    QFont font; // the default font
    // At 72 dpi a pixel is a point, so the style's size serves as the pixel size. It is rounded to
    // a whole number (9.4 becomes 9) and is at least 1.
    font.setPixelSize(std::max(1, qRound(style.size)));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

qreal textHeight(const QString &text, const TextStyle &style, qreal width)
{
    QTextLayout layout(prepared(text), fontFor(style), measureDevice());
    return layoutText(layout, style, width);
}

// Lays the text out on a practically endless line, so only its own line breaks split it, and takes
// the widest line. Rounding up and adding a point leaves slack against wrapping at this width:
// 40.2 gives 42.
qreal textWidth(const QString &text, const TextStyle &style)
{
    QTextLayout layout(prepared(text), fontFor(style), measureDevice());
    layoutText(layout, style, 1e6);
    qreal w = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        w = std::max(w, layout.lineAt(i).naturalTextWidth());
    return std::ceil(w) + 1;
}

// The tallest cell decides. Padding counts on all four sides: it narrows the text and is added
// above and below, so cells of 11 and 22 points with padding 2 give 26. Cells without a width are
// ignored, as in drawRow.
qreal rowHeight(const QList<Cell> &cells, const QList<qreal> &widths, const RowStyle &style)
{
    qreal h = 0;
    for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
        const qreal inner = widths.at(i) - 2 * style.padding;
        h = std::max(h, textHeight(cells.at(i).text, cells.at(i).style, inner));
    }
    return h + 2 * style.padding;
}

// Shares the total in proportion to the weights; if they add up to 0, every width is 0 and nothing
// is divided by zero.
QList<qreal> flexWidths(const QList<qreal> &weights, qreal total)
{
    qreal sum = 0;
    for (qreal w : weights)
        sum += w;
    QList<qreal> out;
    for (qreal w : weights)
        out << (sum > 0 ? total * w / sum : 0);
    return out;
}

// A negative width means an equal share of what the fixed ones leave: {25, -1, 75, -1} in 300
// gives 100 to each flexible column. If the fixed widths exceed the total, the flexible ones get 0
// and the fixed ones are not reduced.
QList<qreal> fixedWidths(const QList<qreal> &widths, qreal total)
{
    qreal fixedSum = 0;
    int flexible = 0;
    for (qreal w : widths) {
        if (w < 0)
            ++flexible;
        else
            fixedSum += w;
    }
    const qreal rest = flexible ? std::max<qreal>(0, total - fixedSum) / flexible : 0;
    QList<qreal> out;
    for (qreal w : widths)
        out << (w < 0 ? rest : w);
    return out;
}

// ---------------------------------------------------------------- Canvas

Canvas::Canvas(QSizeF pageSize, qreal margin)
    : m_pageSize(pageSize), m_margin(margin), m_y(margin)
{
}

// Ends the painting when finish was not reached, for instance after an exception, while the writer
// it draws on still exists.
Canvas::~Canvas()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool Canvas::begin(QString *error)
{
    m_buffer.setData(QByteArray());
    if (!m_buffer.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("no se pudo abrir el búfer del PDF");
        return false;
    }
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    // One drawing unit is one point, the same scale as measureDevice; another value would make the
    // measured heights wrong.
    m_writer->setResolution(72);
    m_writer->setCreator(QStringLiteral("Zorvane POS"));
    // The half-point tolerance lets rounded A4 measures still select the standard A4 page instead
    // of a custom size.
    const bool isA4 = qAbs(m_pageSize.width() - kA4Width) < 0.5 && qAbs(m_pageSize.height() - kA4Height) < 0.5;
    const QPageSize size = isA4 ? QPageSize(QPageSize::A4)
                                : QPageSize(m_pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch);
    QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // Coordinates start at the corner of the paper; the margin is applied by the canvas itself.
    layout.setMode(QPageLayout::FullPageMode);
    m_writer->setPageLayout(layout);
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        if (error)
            *error = QStringLiteral("no se pudo iniciar el dibujo del PDF");
        return false;
    }
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_y = top();
    m_pages = 1;
    return true;
}

void Canvas::start()
{
    QString error;
    if (!begin(&error))
        throw AppException(error);
}

QByteArray Canvas::finishedBytes()
{
    // Empty output counts as an error here, whereas finish returns it as it is.
    QByteArray bytes = finish();
    if (bytes.isEmpty())
        throw AppException(QStringLiteral("el PDF quedó vacío"));
    return bytes;
}

QByteArray Canvas::finish()
{
    // The order matters: ending the painter completes the document, then the writer goes, and only
    // then is the buffer closed and read.
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_writer.reset();
    m_buffer.close();
    return m_buffer.data();
}

QPainter &Canvas::painter()
{
    return *m_painter;
}

bool Canvas::atPageTop() const
{
    return m_y <= top() + 0.01;
}

void Canvas::newPage()
{
    // The painter stays active across pages; only the position goes back to the top.
    m_writer->newPage();
    ++m_pages;
    m_y = top();
}

bool Canvas::ensureSpace(qreal height)
{
    // True only when a page was opened, which callers use to repeat a table header. Content taller
    // than a page is drawn from the top of the current one, as another page would not help. With
    // the bottom at 827, 30 points at y 800 reach 830 and move to a new page.
    if (m_y + height <= bottom() + 0.01 || atPageTop())
        return false;
    newPage();
    return true;
}

qreal Canvas::drawText(const QString &text, const TextStyle &style, qreal x, qreal y, qreal width)
{
    QTextLayout layout(prepared(text), fontFor(style), measureDevice());
    const qreal h = layoutText(layout, style, width);
    m_painter->save();
    m_painter->setPen(style.color);
    layout.draw(m_painter.get(), QPointF(x, y));
    m_painter->restore();
    return h;
}

qreal Canvas::textBlock(const QString &text, const TextStyle &style)
{
    return textBlock(text, style, left(), contentWidth());
}

qreal Canvas::textBlock(const QString &text, const TextStyle &style, qreal x, qreal width)
{
    // Measured before drawing, because the page has to be changed before anything is painted.
    const qreal h = textHeight(text, style, width);
    ensureSpace(h);
    drawText(text, style, x, m_y, width);
    m_y += h;
    return h;
}

qreal Canvas::drawRow(const QList<Cell> &cells, const QList<qreal> &widths, qreal x, qreal y, const RowStyle &style)
{
    const qreal h = rowHeight(cells, widths, style);
    // Only columns that have both a cell and a width count, so fills and lines end where the last
    // drawn cell does.
    qreal total = 0;
    for (int i = 0; i < cells.size() && i < widths.size(); ++i)
        total += widths.at(i);
    // Painted in layers: the row's fill, each cell's fill and text, then the lines, so that no
    // fill covers a line.
    if (style.background.alpha() > 0)
        m_painter->fillRect(QRectF(x, y, total, h), style.background);
    qreal cx = x;
    for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
        const Cell &cell = cells.at(i);
        const qreal w = widths.at(i);
        if (cell.background.alpha() > 0)
            m_painter->fillRect(QRectF(cx, y, w, h), cell.background);
        const qreal inner = w - 2 * style.padding;
        const qreal th = textHeight(cell.text, cell.style, inner);
        qreal ty = y + style.padding;
        // Centring replaces the top padding: a 12-point text in a 26-point row starts 7 points
        // down.
        if (style.verticalCenter)
            ty = y + (h - th) / 2;
        drawText(cell.text, cell.style, cx + style.padding, ty, inner);
        cx += w;
    }
    auto hline = [&](qreal at, qreal width) {
        QPen pen(Qt::black, width);
        // A flat cap ends the line exactly at the row's edges.
        pen.setCapStyle(Qt::FlatCap);
        m_painter->save();
        m_painter->setPen(pen);
        m_painter->drawLine(QPointF(x, at), QPointF(x + total, at));
        m_painter->restore();
    };
    if (style.lineAbove > 0)
        hline(y, style.lineAbove);
    if (style.lineBelow > 0)
        hline(y + h, style.lineBelow);
    if (style.grid > 0) {
        QPen pen(Qt::black, style.grid);
        m_painter->save();
        m_painter->setPen(pen);
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(QRectF(x, y, total, h));
        qreal vx = x;
        // Draws only the lines between columns; the rectangle above has already drawn the outer
        // ones.
        for (int i = 0; i + 1 < cells.size() && i + 1 < widths.size(); ++i) {
            vx += widths.at(i);
            m_painter->drawLine(QPointF(vx, y), QPointF(vx, y + h));
        }
        m_painter->restore();
    }
    return h;
}

qreal Canvas::rowBlock(const QList<Cell> &cells, const QList<qreal> &widths, const RowStyle &style)
{
    const qreal h = rowHeight(cells, widths, style);
    ensureSpace(h);
    drawRow(cells, widths, left(), m_y, style);
    m_y += h;
    return h;
}

void Canvas::divider(qreal width, const QColor &color)
{
    ensureSpace(width);
    // A filled rectangle takes up exactly `width` points below m_y, while a stroked line would be
    // centred on it.
    m_painter->fillRect(QRectF(left(), m_y, contentWidth(), width), color);
    m_y += width;
}

void Canvas::drawBox(const QRectF &rect, qreal borderWidth, const QColor &border, const QColor &fill, qreal radius)
{
    m_painter->save();
    // A pen of width 0 still draws a thin line in Qt, so no border needs NoPen.
    if (borderWidth > 0)
        m_painter->setPen(QPen(border, borderWidth));
    else
        m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    if (radius > 0)
        m_painter->drawRoundedRect(rect, radius, radius);
    else
        m_painter->drawRect(rect);
    m_painter->restore();
}

bool Canvas::drawImageFit(const QByteArray &bytes, const QRectF &rect)
{
    QImage image;
    // Empty or unreadable image data draws nothing and returns false, leaving the choice to the
    // caller.
    if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull())
        return false;
    QSizeF size = image.size();
    // Scaled to fit without distortion, then centred: a 200 x 100 image in a 50 x 50 area becomes
    // 50 x 25, placed 12.5 points down.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.x() + (rect.width() - size.width()) / 2,
                        rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(target, image);
    m_painter->restore();
    return true;
}

bool Canvas::drawQr(const QString &text, const QRectF &rect)
{
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the data. It returns null
    // on failure, such as a text that is too long.
    QRcode *code = QRcode_encodeData(utf8.size(), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return false;
    const int n = code->width;
    const int quiet = 2;
    const qreal side = std::min(rect.width(), rect.height());
    // The quiet border counts as modules: 25 modules plus 2 on each side make 29, so a side of 116
    // points gives modules of 4.
    const qreal module = side / (n + 2 * quiet);
    const QPointF origin(rect.x() + (rect.width() - side) / 2 + quiet * module,
                         rect.y() + (rect.height() - side) / 2 + quiet * module);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int row = 0; row < n; ++row) {
        int col = 0;
        while (col < n) {
            // The lowest bit of each byte tells whether the module is dark.
            if (!(code->data[row * n + col] & 1)) {
                ++col;
                continue;
            }
            // Neighbouring dark modules in a row become one rectangle, which leaves fewer shapes
            // and no seams between them.
            int end = col;
            while (end < n && (code->data[row * n + end] & 1))
                ++end;
            path.addRect(QRectF(origin.x() + col * module, origin.y() + row * module, (end - col) * module, module));
            col = end;
        }
    }
    QRcode_free(code);
    m_painter->save();
    // Smoothed edges would leave faint lines between the rows of modules.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->fillRect(QRectF(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
                        Qt::white);
    m_painter->fillPath(path, Qt::black);
    m_painter->restore();
    return true;
}

// ---------------------------------------------------------------- files

QString safeFileName(const QString &name)
{
    return ImagePreparation::safeFileName(name);
}

QString saveToDocuments(const QString &fileName, const QByteArray &bytes)
{
    const QString safe = safeFileName(fileName);
    if (safe.isEmpty())
        throw AppException(QStringLiteral("nombre de archivo no válido: ") + fileName);
    const QString folder = AppPaths::documentsDir();
    // pathInside gives an empty path when the name would lead out of the folder, and then nothing
    // is written.
    const QString path = ImagePreparation::pathInside(folder, safe);
    if (path.isEmpty())
        throw AppException(QStringLiteral("ruta de archivo fuera de la carpeta de documentos: ") + safe);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(QStringLiteral("no se pudo escribir ") + path + QStringLiteral(": ") + file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AppException(QStringLiteral("no se pudo escribir ") + path + QStringLiteral(": ") + file.errorString());
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("no se pudo leer ") + path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

ResponseModel savedPdf(const QString &fileName, const QByteArray &bytes)
{
    const QString path = saveToDocuments(fileName, bytes);
    // The returned bytes are read back from the saved file, so a file that cannot be read again
    // throws instead of being reported as saved.
    return ResponseModel{true, path, readFile(path)};
}

// Must be called from inside a catch block, as it describes the current exception. The same
// description goes to the log and to the response.
ResponseModel failedPdf(Logger &logger, const QString &logText, const QString &messagePrefix)
{
    const QString error = Logger::describeCurrentException();
    logger.error(logText + error);
    return ResponseModel{false, messagePrefix + error, std::nullopt};
}

} // namespace PdfCommon
