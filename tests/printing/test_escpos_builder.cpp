// The ESC/POS command builder: exact bytes per command, column layout at 48
// characters, text cleaning and Latin-1 encoding.

#include "models/app_exception.h"
#include "printing/escpos_builder.h"

#include <QImage>
#include <QTest>

using Align = EscPosBuilder::Align;
using Style = EscPosBuilder::Style;

// A test fills a new builder, or calls one of its static helpers, and compares the result byte for
// byte. Expected commands that hold a zero byte are built with an explicit length, because a plain
// C string would end at the first zero.
class TestEscPosBuilder : public QObject
{
    Q_OBJECT

private slots:
    void commandBytes()
    {
        EscPosBuilder b;
        b.init().text(QStringLiteral("Hola"), Style::strong(Align::Center, 2, 2), 1).feed(3).rule().cut();
        QByteArray expected("\x1b@", 2);
        // The literals are split after "\x1b" because a hex escape swallows the hex digits that
        // follow it. Width 2 and height 2 become 0x11: each half of the byte holds the size minus
        // one. The text's own line end plus one extra feed make two newlines.
        expected += QByteArray("\x1b" "a\x01" "\x1b" "E\x01" "\x1d!\x11", 9) + "Hola\n\n";
        expected += QByteArray("\x1b" "d\x03", 3);
        // rule() first goes back to left, plain and single size, so the centred bold style before
        // it does not reach the dashes.
        expected += QByteArray("\x1b" "a\x00" "\x1b" "E\x00" "\x1d!\x00", 9) + QByteArray(48, '-') + "\n";
        // The cut is preceded by five line feeds: 5 + 3 command bytes make 8.
        expected += QByteArray("\n\n\n\n\n\x1dV\x00", 8);
        QCOMPARE(b.bytes(), expected);
    }

    void foldingAndEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("accents folded") << EscPosBuilder::foldAccents(QStringLiteral("ÁÉÍÓÚÑáéíóúñÜü çÇ"))
                                        << QByteArray("AEIOUNaeiounUu \xe7\xc7");
        QTest::newRow("latin-1 kept") << QStringLiteral("¡Año!°") << QByteArray("\xa1" "A\xf1o!\xb0");
        // The last symbol takes two UTF-16 units but must give a single question mark.
        QTest::newRow("outside latin-1") << QStringLiteral("€ 日本 🧾") << QByteArray("? ?? ?");
        // Only the control characters are dropped; the letters after them stay as plain text, so a
        // text cannot start a printer command.
        QTest::newRow("control bytes") << QStringLiteral("a\x1b@b\x1dV\x01" "c\x00\x7f\u0085d")
                                       << QByteArray("a@bVcd");
        // CR, LF and tab turn into one blank each, so CR LF leaves two.
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\tc") << QByteArray("a  b c");
    }

    void foldingAndEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPosBuilder::encodeText(text), bytes);
    }

    void columnCapacities()
    {
        // 48 characters over 12 units give 4 a unit, and a column keeps one free: 3 * 4 - 1 = 11.
        QCOMPARE(EscPosBuilder::columnCapacity(4, 3), 11); // description column of the line rows
        QCOMPARE(EscPosBuilder::columnCapacity(0, 6), 23);
        QCOMPARE(EscPosBuilder::columnCapacity(6, 6), 23);
        QCOMPARE(EscPosBuilder::columnCapacity(0, 12), 47);
        QCOMPARE(EscPosBuilder::columnCapacity(0, 6, 2), 11);
    }

    void rowLayout()
    {
        EscPosBuilder b;
        b.row({{QStringLiteral("TOTAL:"), 6, Style::strong()},
               {QStringLiteral("S/ 1.00"), 6, Style::normal(Align::Right)}});
        QByteArray stripped;
        const QByteArray &raw = b.bytes();
        // Skipping two bytes after ESC or GS fits the three-byte style commands of a row; longer
        // commands would leave bytes behind.
        for (int i = 0; i < raw.size(); ++i) {
            if (raw[i] == 0x1b || raw[i] == 0x1d)
                i += 2;
            else
                stripped += raw[i];
        }
        QCOMPARE(stripped, QByteArray("TOTAL:") + QByteArray(35, ' ') + "S/ 1.00\n");
        QCOMPARE(stripped.size(), 49);

        // Long texts wrap inside their column; the other column keeps its place.
        EscPosBuilder w;
        // Four units put the second column at character 16. Its 8 units hold 31 characters: the
        // words up to "seis" take 30, so "siete" wraps.
        w.row({{QStringLiteral("A"), 4, Style::normal()},
               {QStringLiteral("uno dos tres cuatro cinco seis siete ocho nueve"), 8, Style::normal()}});
        stripped.clear();
        for (int i = 0; i < w.bytes().size(); ++i) {
            if (w.bytes()[i] == 0x1b || w.bytes()[i] == 0x1d)
                i += 2;
            else
                stripped += w.bytes()[i];
        }
        QCOMPARE(stripped, QByteArray("A               uno dos tres cuatro cinco seis\n"
                                      "                siete ocho nueve\n"));
        QCOMPARE(EscPosBuilder::wrap(QStringLiteral("abcdefghijklmno"), 6),
                 QStringList({"abcdef", "ghijkl", "mno"}));
    }

    void rowWidthsMustAddUpToTwelve()
    {
        EscPosBuilder b;
        QVERIFY_THROWS_EXCEPTION(AppException, b.row({{QStringLiteral("a"), 6, {}}, {QStringLiteral("b"), 5, {}}}));
        QVERIFY_THROWS_EXCEPTION(AppException, b.row({{QStringLiteral("a"), 13, {}}}));
        // The widths are checked before anything is appended, so a refused row leaves no
        // half-written commands.
        QVERIFY(b.bytes().isEmpty());
    }

    void nativeQrCommand()
    {
        const QString text = QString(300, QLatin1Char('x')); // length above 255 uses pH
        EscPosBuilder b;
        b.qrCode(text);
        QByteArray expected("\x1b" "a\x01", 3);
        expected += QByteArray("\x1d(k\x04\x00" "1A2\x00", 9);
        expected += QByteArray("\x1d(k\x03\x00" "1C\x04", 8);
        expected += QByteArray("\x1d(k\x03\x00" "1E0", 8);
        // The length counts the three bytes "1P0" as well: 300 + 3 = 303 = 0x012F, sent low byte
        // first as 2f 01.
        expected += QByteArray("\x1d(k\x2f\x01" "1P0", 8) + text.toLatin1();
        expected += QByteArray("\x1d(k\x03\x00" "1Q0", 8);
        expected += QByteArray("\x1b" "a\x00", 3);
        QCOMPARE(b.bytes(), expected);
        QVERIFY_THROWS_EXCEPTION(AppException, EscPosBuilder().qrCode(QString()));
        QVERIFY_THROWS_EXCEPTION(AppException, EscPosBuilder().qrCode(QString(8000, 'x')));
    }

    void rasterImage()
    {
        QImage img(10, 2, QImage::Format_ARGB32);
        img.fill(Qt::white);
        img.setPixelColor(0, 0, Qt::black);
        img.setPixelColor(9, 0, Qt::black);
        img.setPixelColor(1, 1, QColor(0, 0, 0, 0)); // transparent: paper
        img.setPixelColor(8, 1, QColor(40, 40, 40));
        EscPosBuilder b;
        b.image(img);
        QByteArray expected("\x1b" "a\x01", 3);
        expected += QByteArray("\x1dv0\x00\x02\x00\x02\x00", 8);
        // One bit a pixel, leftmost pixel highest, rows padded to whole bytes. Pixel 9 is the
        // second bit of byte two (0x40); dark grey at pixel 8 prints, the transparent pixel does
        // not.
        expected += QByteArray("\x80\x40\x00\x80", 4);
        expected += QByteArray("\x1b" "a\x00", 3);
        QCOMPARE(b.bytes(), expected);

        EscPosBuilder wide;
        wide.image(QImage(1000, 10, QImage::Format_RGB32));
        // Three alignment bytes and four header bytes come first, so index 7 is the low byte of
        // the row width.
        QCOMPARE(uchar(wide.bytes().at(7)), uchar(72)); // scaled to 576 dots: 72 bytes a row
    }
};

QTEST_MAIN(TestEscPosBuilder)
#include "test_escpos_builder.moc"
