#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

enum class EscPosAlign { Left, Center, Right };

struct EscPosStyle
{
    bool bold = false;
    EscPosAlign align = EscPosAlign::Left;
    int width = 1;  // character width multiplier, 1..8
    int height = 1; // character height multiplier, 1..8

    static EscPosStyle normal(EscPosAlign a = EscPosAlign::Left) { return {false, a, 1, 1}; }
    static EscPosStyle strong(EscPosAlign a = EscPosAlign::Left, int w = 1, int h = 1) { return {true, a, w, h}; }
};

struct EscPosColumn
{
    QString text;
    int width = 1; // out of 12
    EscPosStyle style;
};

// Builds the ESC/POS byte sequence of an 80 mm receipt: 576 dots, 48
// characters of the standard font per line, text encoded as Latin-1.
//
// Every text goes through encodeText: control characters are removed (tab,
// line feed and carriage return become a space) so that data can never carry
// printer commands, and characters Latin-1 cannot hold print as "?".
// Accent folding is separate (foldAccents) because only some texts are folded.
//
// No initialisation and no code table command are sent unless init() is
// called. Failures (a row whose widths do not add up to 12, a QR text that is
// too long) throw AppException.
class EscPosBuilder
{
public:
    static constexpr int kLineChars = 48;
    static constexpr int kPaperDots = 576;
    static constexpr int kGridColumns = 12;

    using Align = EscPosAlign;
    using Style = EscPosStyle;
    using Column = EscPosColumn;

    enum class QrErrorLevel { L = 48, M = 49, Q = 50, H = 51 };

    EscPosBuilder() = default;

    // ESC @ (printer reset).
    EscPosBuilder &init();
    // Style commands, the text, then linesAfter + 1 line feeds. A long text
    // wraps on the printer.
    EscPosBuilder &text(const QString &text, const Style &style = {}, int linesAfter = 0);
    // One line of columns (widths out of 12, adding up to exactly 12). A text
    // longer than its column continues on further lines in the same column
    // (at a space when there is one). Each printed line is padded to 48
    // character cells.
    EscPosBuilder &row(const QList<Column> &columns);
    // 48 "-" and a line feed.
    EscPosBuilder &rule(QChar ch = QLatin1Char('-'));
    // Print and feed n lines (ESC d n).
    EscPosBuilder &feed(int lines = 1);
    // A raster bit image (GS v 0), centred, from any QImage (converted to
    // greyscale, dark pixels print; transparent pixels stay blank). Images
    // wider than the paper are scaled down to 576 dots.
    EscPosBuilder &image(const QImage &image);
    // The printer's native QR command (GS ( k: model 2, module size, error
    // level, store, print), centred. The data is the UTF-8 of the text.
    EscPosBuilder &qrCode(const QString &data, int moduleSize = 4,
                          QrErrorLevel level = QrErrorLevel::L);
    // Five line feeds, then a full cut (GS V 0).
    EscPosBuilder &cut();

    const QByteArray &bytes() const { return m_bytes; }

    // Á→A, É→E, Í→I, Ó→O, Ú→U, Ñ→N, á→a, é→e, í→i, ó→o, ú→u, ñ→n, Ü→U, ü→u.
    static QString foldAccents(const QString &text);
    // Control characters removed (tab, LF, CR become a space), Latin-1
    // bytes, "?" for each character outside Latin-1.
    static QByteArray encodeText(const QString &text);
    // Characters per line of a column starting at grid boundary `start`
    // and `width` wide, for a character width multiplier.
    static int columnCapacity(int start, int width, int widthMultiplier = 1);
    // Splits a text into lines of at most `capacity` characters, at spaces
    // when possible. Never returns an empty list.
    static QStringList wrap(const QString &text, int capacity);

private:
    void appendStyle(const Style &style);
    void appendRaw(std::initializer_list<int> bytes);

    QByteArray m_bytes;
};
