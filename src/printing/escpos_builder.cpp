/*
 * Collects ESC/POS printer commands and text in one byte buffer, m_bytes, through chainable calls.
 * Text passes through sanitize(), so control characters in it cannot act as commands and each
 * remaining character is exactly one Latin-1 byte. text(), row() and rule() set the style they
 * need, so they do not depend on what an earlier call left behind; image() and qrCode() centre
 * their output and then return to left alignment. Checks that throw run before the call appends
 * anything, so a rejected row or QR leaves the buffer as it was.
 */
#include "escpos_builder.h"

#include "models/app_exception.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Control characters removed (tab, LF, CR become a space), "?" for what
// Latin-1 cannot hold; one "?" per code point (a surrogate pair is one).
QString sanitize(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Working on code points rather than UTF-16 units is what makes an emoji one "?" instead of
    // two. Letters such as "ñ" (0xF1) pass unchanged.
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        if (cp == '\t' || cp == '\n' || cp == '\r') {
            out.append(QLatin1Char(' '));
        } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            continue;
        } else if (cp > 0xFF) {
            out.append(QLatin1Char('?'));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
    }
    return out;
}

int clampMultiplier(int m) { return std::clamp(m, 1, 8); }

} // namespace

EscPosBuilder &EscPosBuilder::init()
{
    appendRaw({ESC, '@'});
    return *this;
}

void EscPosBuilder::appendRaw(std::initializer_list<int> bytes)
{
    for (int b : bytes)
        m_bytes.append(static_cast<char>(b & 0xFF));
}

void EscPosBuilder::appendStyle(const Style &style)
{
    const int align = style.align == Align::Left ? 0 : style.align == Align::Center ? 1 : 2;
    // The size byte holds width minus one in the high half and height minus one in the low half:
    // width 2 and height 3 give 0x12.
    const int size = ((clampMultiplier(style.width) - 1) << 4) | (clampMultiplier(style.height) - 1);
    appendRaw({ESC, 'a', align, ESC, 'E', style.bold ? 1 : 0, GS, '!', size});
}

EscPosBuilder &EscPosBuilder::text(const QString &text, const Style &style, int linesAfter)
{
    appendStyle(style);
    m_bytes.append(encodeText(text));
    // One line feed ends the line itself and linesAfter adds blank ones, so 2 writes three.
    // Negative values count as 0.
    m_bytes.append(QByteArray(std::max(0, linesAfter) + 1, LF));
    return *this;
}

int EscPosBuilder::columnCapacity(int start, int width, int widthMultiplier)
{
    // Works out how many characters fit between the column's dot edges, at 12 dots per character
    // less a 5-dot gap. Start 0 and width 6 give edges 0 and 287, so 282 / 12 = 23 characters, or
    // 11 at double width. The column spans 24 cells, which leaves one free before its neighbour.
    const int dotsPerBoundary = kPaperDots / kGridColumns; // 48
    const int s = start == 0 ? 0 : start * dotsPerBoundary - 1;
    const int e = (start + width) * dotsPerBoundary - 1;
    return std::max(1, (e - 5 - s) / (12 * clampMultiplier(widthMultiplier)));
}

QStringList EscPosBuilder::wrap(const QString &text, int capacity)
{
    QStringList lines;
    QString rest = text.trimmed();
    capacity = std::max(1, capacity);
    while (rest.size() > capacity) {
        // The search starts at index capacity, so a space just past the limit counts: "abcd efgh"
        // at 4 splits into "abcd" and "efgh". A word with no usable space is cut hard: "abcdefgh"
        // at 3 gives "abc", "def", "gh".
        int cut = rest.lastIndexOf(QLatin1Char(' '), capacity);
        if (cut <= 0) {
            lines.append(rest.left(capacity));
            rest = rest.mid(capacity).trimmed();
        } else {
            lines.append(rest.left(cut).trimmed());
            rest = rest.mid(cut + 1).trimmed();
        }
    }
    // Empty text still yields one empty line, so an empty column keeps its place in the row.
    if (!rest.isEmpty() || lines.isEmpty())
        lines.append(rest);
    return lines;
}

EscPosBuilder &EscPosBuilder::row(const QList<Column> &columns)
{
    int sum = 0;
    for (const Column &c : columns) {
        if (c.width < 1 || c.width > kGridColumns)
            throw AppException(QStringLiteral("Ancho de columna invalido: %1").arg(c.width));
        sum += c.width;
    }
    // An empty column list fails here as well, since its sum is 0.
    if (sum != kGridColumns)
        throw AppException(QStringLiteral("La suma de anchos de columna debe ser 12 (es %1)").arg(sum));

    const int cellsPerGrid = kLineChars / kGridColumns; // 4
    QList<QStringList> wrapped;
    int lineCount = 1;
    int start = 0;
    for (const Column &c : columns) {
        const int cap = columnCapacity(start, c.width, c.style.width);
        wrapped.append(wrap(sanitize(c.text), cap));
        lineCount = std::max<int>(lineCount, wrapped.last().size());
        start += c.width;
    }

    for (int line = 0; line < lineCount; ++line) {
        // The printer stays left-aligned for the whole line; column alignment is done with spaces.
        appendRaw({ESC, 'a', 0});
        QByteArray pendingSpaces; // trailing padding is only written when text follows
        for (int i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            const QString chunk = line < wrapped[i].size() ? wrapped[i][line] : QString();
            const int cells = c.width * cellsPerGrid;
            const int used = int(chunk.size()) * clampMultiplier(c.style.width);
            // Padding is counted in normal-size cells. "AB" at double width in a column of width 3
            // uses 4 of 12 cells and leaves 8; centred, that is 4 on each side. An odd remainder
            // puts the extra space on the right.
            const int pad = std::max(0, cells - used);
            int left = 0;
            if (c.style.align == Align::Right)
                left = pad;
            else if (c.style.align == Align::Center)
                left = pad / 2;
            if (chunk.isEmpty()) {
                pendingSpaces.append(QByteArray(cells, ' '));
                continue;
            }
            // Spaces are written at normal size, because in the column's own style a double-width
            // space would take two cells and shift what follows.
            appendRaw({ESC, 'E', 0, GS, '!', 0});
            m_bytes.append(pendingSpaces);
            pendingSpaces.clear();
            m_bytes.append(QByteArray(left, ' '));
            Style s = c.style;
            s.align = Align::Left;
            const int size = ((clampMultiplier(s.width) - 1) << 4) | (clampMultiplier(s.height) - 1);
            appendRaw({ESC, 'E', s.bold ? 1 : 0, GS, '!', size});
            m_bytes.append(chunk.toLatin1());
            pendingSpaces.append(QByteArray(pad - left, ' '));
        }
        appendRaw({ESC, 'E', 0, GS, '!', 0});
        m_bytes.append(LF);
    }
    return *this;
}

EscPosBuilder &EscPosBuilder::rule(QChar ch)
{
    appendStyle(Style{});
    // A control character sanitizes to nothing and is replaced by "-"; one outside Latin-1 prints
    // as "?".
    m_bytes.append(QByteArray(kLineChars, [&] { const QByteArray b = sanitize(QString(ch)).toLatin1(); return b.isEmpty() ? '-' : b.at(0); }()));
    m_bytes.append(LF);
    return *this;
}

EscPosBuilder &EscPosBuilder::feed(int lines)
{
    appendRaw({ESC, 'd', std::clamp(lines, 0, 255)});
    return *this;
}

EscPosBuilder &EscPosBuilder::image(const QImage &source)
{
    if (source.isNull())
        return *this;
    // Wide images are scaled down to the paper width with their proportions kept; narrower ones
    // keep their size.
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    if (img.width() > kPaperDots)
        img = img.scaledToWidth(kPaperDots, Qt::SmoothTransformation);
    // Transparent parts become paper.
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, img);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    // Rounded up to whole bytes: 100 dots need 13 bytes, and the 4 spare bits stay 0, which prints
    // as white.
    const int bytesPerRow = (w + 7) / 8;

    appendRaw({ESC, 'a', 1});
    // Width in bytes and height in dots go low byte first: a height of 600 is sent as 0x58, 0x02.
    appendRaw({GS, 'v', '0', 0, bytesPerRow & 0xFF, (bytesPerRow >> 8) & 0xFF, h & 0xFF, (h >> 8) & 0xFF});
    QByteArray data(bytesPerRow * h, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Pixels darker than mid-grey become black dots, with the leftmost dot in the highest
            // bit: x = 10 sets 0x20 in byte 1.
            if (line[x] < 128)
                data[y * bytesPerRow + x / 8] = char(uchar(data[y * bytesPerRow + x / 8]) | (0x80 >> (x % 8)));
        }
    }
    m_bytes.append(data);
    appendRaw({ESC, 'a', 0});
    return *this;
}

EscPosBuilder &EscPosBuilder::qrCode(const QString &text, int moduleSize, QrErrorLevel level)
{
    const QByteArray data = text.toUtf8();
    if (data.isEmpty())
        throw AppException(QStringLiteral("El QR no tiene datos"));
    if (data.size() > 7089)
        throw AppException(QStringLiteral("El texto del QR es demasiado largo"));
    // The length covers the three bytes '1', 'P', '0' as well as the data: 300 bytes give 303,
    // sent as 0x2F, 0x01. It is measured on the UTF-8 bytes, not on characters.
    const int storeLen = int(data.size()) + 3;

    appendRaw({ESC, 'a', 1});
    // Model 2.
    appendRaw({GS, '(', 'k', 4, 0, '1', 'A', '2', 0});
    // Module size.
    appendRaw({GS, '(', 'k', 3, 0, '1', 'C', std::clamp(moduleSize, 1, 16)});
    // Error correction level.
    appendRaw({GS, '(', 'k', 3, 0, '1', 'E', int(level)});
    // Store the data.
    appendRaw({GS, '(', 'k', storeLen & 0xFF, (storeLen >> 8) & 0xFF, '1', 'P', '0'});
    m_bytes.append(data);
    // Print the symbol.
    appendRaw({GS, '(', 'k', 3, 0, '1', 'Q', '0'});
    appendRaw({ESC, 'a', 0});
    return *this;
}

EscPosBuilder &EscPosBuilder::cut()
{
    // The cutter sits beyond the print head, so the paper is fed first to bring the last line past
    // the blade.
    m_bytes.append(QByteArray(5, LF));
    appendRaw({GS, 'V', 0});
    return *this;
}

QString EscPosBuilder::foldAccents(const QString &text)
{
    if (text.isEmpty())
        return text;
    static const struct { char16_t from; char to; } table[] = {
        {u'Á', 'A'}, {u'É', 'E'}, {u'Í', 'I'}, {u'Ó', 'O'}, {u'Ú', 'U'}, {u'Ñ', 'N'},
        {u'á', 'a'}, {u'é', 'e'}, {u'í', 'i'}, {u'ó', 'o'}, {u'ú', 'u'}, {u'ñ', 'n'},
        {u'Ü', 'U'}, {u'ü', 'u'},
    };
    QString out = text;
    // Each listed letter is replaced by one plain letter, so the length does not change; others,
    // such as "ç", pass through. text() and row() do not fold, so a caller wanting plain letters
    // does it beforehand.
    for (const auto &entry : table)
        out.replace(QChar(entry.from), QLatin1Char(entry.to));
    return out;
}

QByteArray EscPosBuilder::encodeText(const QString &text)
{
    // Line breaks have become spaces by this point, so a multi-line string is encoded as a single
    // line.
    return sanitize(text).toLatin1();
}
