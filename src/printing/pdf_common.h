#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "core/logger.h"
#include "models/response_model.h"

#include <memory>
#include <optional>

class QPainter;
class QPdfWriter;

// Shared pieces of the PDF layouts: page set-up, text and table drawing in
// PDF points (1/72 inch) with automatic page breaks, amounts, QR codes drawn
// with libqrencode, images, file names and saving under the documents folder.
namespace PdfCommon {

// Page sizes in points.
inline constexpr qreal kA4Width = 595.28;
inline constexpr qreal kA4Height = 841.89;
inline constexpr qreal kTicketWidth = 220.0;
inline constexpr qreal kTicketHeight = 700.0;

// "S/ " + the amount with two decimals, a point, no grouping ("S/ 118.00").
QString money(double amount);
// The amount with two decimals, no sign ("2.50"); rounded to whole cents first.
QString fixed2(double amount);
// The amount with `decimals` decimals (rounded half away from zero).
QString fixed(double amount, int decimals);

struct TextStyle {
    qreal size = 9;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft;
    QColor color = Qt::black;

    static TextStyle regular(qreal size, Qt::Alignment align = Qt::AlignLeft) { return {size, false, false, align, Qt::black}; }
    static TextStyle strong(qreal size, Qt::Alignment align = Qt::AlignLeft) { return {size, true, false, align, Qt::black}; }
};

// The builder's default font in the given weight and size (points).
QFont fontFor(const TextStyle &style);

// One cell of a table row.
struct Cell {
    QString text;
    TextStyle style;
    QColor background = Qt::transparent;
};

// How a row of cells is drawn.
struct RowStyle {
    qreal padding = 2;          // all sides
    qreal lineAbove = 0;        // horizontal line width above the row (0: none)
    qreal lineBelow = 0;        // horizontal line width below the row
    qreal grid = 0;             // lines around and between all cells (0: none)
    QColor background = Qt::transparent;
    bool verticalCenter = true; // cell texts vertically centred in the row
};

// A document of pages of one size with a content cursor. Coordinates are
// points from the page's top-left corner; content lies inside the margins.
// Rendering happens into memory; bytes() finishes the document.
class Canvas
{
public:
    Canvas(QSizeF pageSize, qreal margin);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // False (with the reason) when the painter cannot start.
    bool begin(QString *error);
    // begin(), throwing AppException with the reason when it fails.
    void start();
    // Ends the document and gives the PDF bytes (empty on failure).
    QByteArray finish();
    // finish(), throwing AppException when no bytes came out.
    QByteArray finishedBytes();

    QPainter &painter();

    QSizeF pageSize() const { return m_pageSize; }
    qreal margin() const { return m_margin; }
    qreal left() const { return m_margin; }
    qreal top() const { return m_margin; }
    qreal bottom() const { return m_pageSize.height() - m_margin; }
    qreal contentWidth() const { return m_pageSize.width() - 2 * m_margin; }

    // The cursor: where the next block starts.
    qreal y() const { return m_y; }
    void setY(qreal y) { m_y = y; }
    void advance(qreal dy) { m_y += dy; }
    qreal remaining() const { return bottom() - m_y; }
    bool atPageTop() const;

    // Starts a new page; the cursor goes to its top margin.
    void newPage();
    int pageCount() const { return m_pages; }
    // Starts a new page when a block of `height` does not fit below the
    // cursor (and the cursor is not already at a page top). True when it did.
    bool ensureSpace(qreal height);

    // Wrapped text in a box of `width` at (x, y); gives its height.
    qreal drawText(const QString &text, const TextStyle &style, qreal x, qreal y, qreal width);
    // The same at the cursor over the content width, with a page break
    // before it when needed; the cursor moves below it.
    qreal textBlock(const QString &text, const TextStyle &style);
    qreal textBlock(const QString &text, const TextStyle &style, qreal x, qreal width);

    // A row of cells (widths in points) at (x, y); gives its height.
    qreal drawRow(const QList<Cell> &cells, const QList<qreal> &widths, qreal x, qreal y, const RowStyle &style);
    // A row at the cursor, breaking the page first when it does not fit.
    qreal rowBlock(const QList<Cell> &cells, const QList<qreal> &widths, const RowStyle &style);

    // A horizontal line across the content width at the cursor (cursor moves
    // by the line's width).
    void divider(qreal width = 1, const QColor &color = Qt::black);
    // A rectangle outline (radius 0: square corners) and/or fill.
    void drawBox(const QRectF &rect, qreal borderWidth, const QColor &border = Qt::black,
                 const QColor &fill = Qt::transparent, qreal radius = 0);
    // An encoded image scaled to fit inside the rect and centred; false when
    // the bytes do not decode.
    bool drawImageFit(const QByteArray &bytes, const QRectF &rect);
    // The text as a QR code filling a square centred in the rect (quiet zone
    // included); false when the text is empty or cannot be encoded.
    bool drawQr(const QString &text, const QRectF &rect);

private:
    QSizeF m_pageSize;
    qreal m_margin;
    qreal m_y;
    int m_pages = 1;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
};

// Height of wrapped text in a box of `width`.
qreal textHeight(const QString &text, const TextStyle &style, qreal width);
// Natural (unwrapped) width of a one-line text.
qreal textWidth(const QString &text, const TextStyle &style);
// Height of a row of cells (as Canvas::drawRow draws it).
qreal rowHeight(const QList<Cell> &cells, const QList<qreal> &widths, const RowStyle &style);
// Column widths from weights over a total width ({1, 2} over 300 gives 100, 200).
QList<qreal> flexWidths(const QList<qreal> &weights, qreal total);
// Fixed widths with one flexible column (-1) taking what is left.
QList<qreal> fixedWidths(const QList<qreal> &widths, qreal total);

// A file name from outside data: only [A-Za-z0-9._-] kept; empty when
// nothing usable remains or the name is "." or "..".
QString safeFileName(const QString &name);
// Writes the bytes atomically as `fileName` (made safe) in the documents
// folder root, replacing an older file; gives the full path. Throws
// AppException when the name is unusable or the file cannot be written.
QString saveToDocuments(const QString &fileName, const QByteArray &bytes);
// Reads a whole file; throws AppException when it cannot.
QByteArray readFile(const QString &path);

// The answer for a PDF saved as `fileName` (saveToDocuments): its path and
// the bytes read back from the file.
ResponseModel savedPdf(const QString &fileName, const QByteArray &bytes);
// The answer for a PDF that could not be made: logged as `logText` and the
// error; its message is `messagePrefix` and the error. Call inside a catch
// block.
ResponseModel failedPdf(Logger &logger, const QString &logText, const QString &messagePrefix);

} // namespace PdfCommon
