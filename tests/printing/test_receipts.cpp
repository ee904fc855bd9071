// Receipts of a sales document, a quotation and a cash report: the bytes are
// sent over a loopback socket to a listener that captures them, then decoded
// as a printer would (text lines, styles, raster images, the native QR).

#include "printing/amount_in_words.h"
#include "printing/escpos_builder.h"
#include "media/global_logo_cache.h"
#include "printing/receipt_cash_report.h"
#include "printing/receipt_document.h"
#include "printing/receipt_quotation.h"

#include "core/app_paths.h"
#include "core/json_codec.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// ---- Capture over loopback --------------------------------------------------

QByteArray sendAndCapture(const QByteArray &bytes)
{
    // Port 0 lets the system pick a free port, so parallel test runs don't collide; serverPort()
    // below reads back the one chosen. Each failure comes back as a short text, which then differs
    // from the sent bytes and fails the caller's comparison with a readable reason.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return QByteArray("listen failed");
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // Both ends live in this one thread with no event loop running, so the blocking wait calls are
    // what move the connection forward. The client is waited for first, then the listener's side
    // of the same connection.
    if (!client.waitForConnected(3000) || !server.waitForNewConnection(3000))
        return QByteArray("connect failed");
    // The server owns this socket as its child and destroys it when it goes out of scope, so it
    // must not be deleted here.
    QTcpSocket *peer = server.nextPendingConnection();
    client.write(bytes);
    client.flush();
    // flush() may send only part of a long receipt. The loop keeps waiting until the write buffer
    // is empty or a wait of three seconds brings no progress.
    while (client.bytesToWrite() > 0 && client.waitForBytesWritten(3000)) {
    }
    client.disconnectFromHost();
    QByteArray captured;
    // TCP may deliver the receipt in pieces, so pieces are joined until the sent length is
    // reached. With 200 rounds of 50 ms the wait ends after about 10 seconds even if bytes are
    // lost.
    for (int i = 0; i < 200 && captured.size() < bytes.size(); ++i) {
        // The result of the wait is ignored on purpose: it can be false while data already sits in
        // the socket's buffer, and readAll() takes that data either way.
        peer->waitForReadyRead(50);
        captured += peer->readAll();
    }
    // One more read takes bytes beyond the expected length that have already arrived, so that a
    // surplus shows up in the comparison as well.
    captured += peer->readAll();
    return captured;
}

// ---- A small ESC/POS reader -----------------------------------------------

struct LineStyle
{
    // Defaults describe normal print: not bold, 1x1 size, left aligned. Graphics and cut markers
    // carry this default style, so a search by width or weight doesn't pick them up.
    bool bold = false;
    int width = 1;
    int height = 1;
    int align = 0;
};

// Result of decode(). `lines` and `styles` grow together, one style for each line, so an index
// from indexOf() is valid in both. A non-empty `error` means that reading stopped early and the
// lists hold only what came before.
struct Printed
{
    QStringList lines; // every printed line; "[IMG w x h]" and "[QR <data>]" mark graphics
    QList<LineStyle> styles;
    // Payloads in the order they were stored, without the command header. The print command refers
    // to the last one.
    QList<QByteArray> qrData;
    int qrModule = 0;
    int qrLevel = 0;
    int qrModel = 0;
    QList<QSize> images;
    QString error;

    // Drops the empty lines left by paper feeds, so expected lists needn't spell out spacing.
    // Positions in this list don't match `styles`; use indexOf() where a style is needed.
    QStringList texts() const
    {
        QStringList out;
        for (const QString &l : lines)
            if (!l.isEmpty())
                out << l;
        return out;
    }
    // Finds the first line equal to the whole text, padding included, and gives -1 when there is
    // none. contains() compares whole lines too; only anyStartsWith() accepts a partial match.
    int indexOf(const QString &line) const { return int(lines.indexOf(line)); }
    bool contains(const QString &line) const { return lines.contains(line); }
    bool anyStartsWith(const QString &prefix) const
    {
        for (const QString &l : lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
};

// Walks the bytes once with `i` on the start of the next command or character. Each branch moves
// `i` past what it consumed or sets `error`, which ends the loop; a command outside the small set
// handled here counts as an error, so new commands in the receipts must be taught to this reader
// first.
Printed decode(const QByteArray &b)
{
    Printed p;
    QByteArray current;
    // `state` is what the printer is currently set to; `lineStyle` is what the text on the current
    // line actually got. They differ when a style is switched on or off in the middle of a line.
    LineStyle state;
    LineStyle lineStyle;
    bool lineHasText = false;
    // Closes the current line. The next one starts with a fresh style but inherits the alignment,
    // since that stays in force until another ESC a; bold and size are picked up again from
    // `state` when text arrives.
    auto push = [&]() {
        p.lines << QString::fromLatin1(current);
        p.styles << lineStyle;
        current.clear();
        lineHasText = false;
        lineStyle = LineStyle{};
        lineStyle.align = state.align;
    };
    int i = 0;
    // Checks that `n` bytes counted from the start of the command are present. A GS as the very
    // last byte fails need(2), so the bytes after it are not read and the error names the offset
    // of the cut-off command.
    auto need = [&](int n) {
        if (i + n > b.size()) {
            p.error = QStringLiteral("truncated command at %1").arg(i);
            return false;
        }
        return true;
    };
    while (i < b.size() && p.error.isEmpty()) {
        const uchar c = uchar(b[i]);
        if (c == 0x0A) {
            push();
            ++i;
        } else if (c == 0x1B) {
            if (!need(2))
                break;
            const char cmd = b[i + 1];
            if (cmd == '@') {
                i += 2;
            } else if (cmd == 'a' || cmd == 'E' || cmd == 'd') {
                // These three commands share one shape, a single parameter byte after the letter,
                // and so advance by three bytes together.
                if (!need(3))
                    break;
                const int n = uchar(b[i + 2]);
                if (cmd == 'a') {
                    state.align = n;
                    // Alignment belongs to the whole line, so a change after visible text applies
                    // from the next line on. Leading spaces don't count as text.
                    if (!lineHasText)
                        lineStyle.align = n;
                } else if (cmd == 'E') {
                    state.bold = n != 0;
                } else {
                    // ESC d prints what is in the buffer and then feeds `n` lines: with text
                    // pending and n = 2 this yields the text line and two empty ones.
                    if (!current.isEmpty())
                        push();
                    for (int k = 0; k < n; ++k)
                        push();
                }
                i += 3;
            } else {
                p.error = QStringLiteral("unknown ESC %1 at %2").arg(int(cmd)).arg(i);
            }
        } else if (c == 0x1D) {
            if (!need(2))
                break;
            const char cmd = b[i + 1];
            if (cmd == '!') {
                if (!need(3))
                    break;
                const int n = uchar(b[i + 2]);
                // The high four bits hold the width factor less one, the low four the height
                // factor less one: 0x11 is double width and height, 0x01 is normal width and
                // double height.
                state.width = (n >> 4) + 1;
                state.height = (n & 0x0F) + 1;
                i += 3;
            } else if (cmd == 'V') {
                if (!need(3))
                    break;
                // The cut becomes a marker line of its own, so tests can check both its place at
                // the end and that there is exactly one. The number is the mode byte, 0 for a full
                // cut.
                p.lines << QStringLiteral("[CUT %1]").arg(int(uchar(b[i + 2])));
                p.styles << LineStyle{};
                i += 3;
            } else if (cmd == 'v') {
                // The raster header is eight bytes: GS v 0, a mode byte, then the width in bytes
                // and the height in dots, each with the low byte first. The pixel data follows
                // directly.
                if (!need(8))
                    break;
                const int wBytes = uchar(b[i + 4]) | (uchar(b[i + 5]) << 8);
                const int h = uchar(b[i + 6]) | (uchar(b[i + 7]) << 8);
                // The second check needs the sizes just read. Without it, a header promising more
                // rows than were sent would move `i` past the end and hide the lost data.
                if (b[i + 2] != '0' || !need(8 + wBytes * h))
                    break;
                // One byte holds eight dots, so the width is known only in steps of eight: an
                // image of 250 dots takes 32 bytes a row and is reported as 256.
                p.images << QSize(wBytes * 8, h);
                p.lines << QStringLiteral("[IMG %1x%2]").arg(wBytes * 8).arg(h);
                p.styles << LineStyle{};
                i += 8 + wBytes * h;
            } else if (cmd == '(') {
                if (!need(5) || b[i + 2] != 'k')
                    break;
                // The length counts everything after the five header bytes, low byte first, and
                // lets the reader step over functions it doesn't interpret.
                const int len = uchar(b[i + 3]) | (uchar(b[i + 4]) << 8);
                if (!need(5 + len))
                    break;
                const QByteArray body = b.mid(i + 5, len);
                if (body.size() >= 2 && body[0] == '1') {
                    // The second body byte selects the QR function: model, module size, error
                    // correction level, store data, print. Settings are only recorded; the marker
                    // line appears when the print function arrives, which puts the code at its
                    // true place among the lines.
                    switch (body[1]) {
                    case 'A': p.qrModel = uchar(body[2]); break;
                    case 'C': p.qrModule = uchar(body[2]); break;
                    case 'E': p.qrLevel = uchar(body[2]); break;
                    // Three bytes come before the payload: the symbol type, the function and a
                    // mode byte.
                    case 'P': p.qrData << body.mid(3); break;
                    case 'Q':
                        // value() gives an empty array when nothing was stored, so printing
                        // without data shows as "[QR ]" and doesn't read outside the list.
                        p.lines << QStringLiteral("[QR %1]").arg(QString::fromUtf8(p.qrData.value(p.qrData.size() - 1)));
                        p.styles << LineStyle{};
                        break;
                    default: break;
                    }
                }
                i += 5 + len;
            } else {
                p.error = QStringLiteral("unknown GS %1 at %2").arg(int(cmd)).arg(i);
            }
        } else if (c < 0x20 || c == 0x7F) {
            // LF, ESC and GS were handled above, so other bytes below 0x20, a tab included, end up
            // here, as does 0x7F. Bytes from 0x80 to 0x9F count as text; a test on those has to
            // compare the printed line itself.
            p.error = QStringLiteral("stray control byte %1 at %2").arg(int(c)).arg(i);
        } else {
            current.append(char(c));
            // Spaces have no visible weight or size, so padding sent in another style doesn't
            // alter the style recorded for the line. Among visible characters the strongest style
            // wins: one bold letter makes the line bold.
            if (c != ' ') {
                lineHasText = true;
                lineStyle.bold = lineStyle.bold || state.bold;
                lineStyle.width = std::max(lineStyle.width, state.width);
                lineStyle.height = std::max(lineStyle.height, state.height);
            }
            ++i;
        }
    }
    // Text without a closing line feed is still reported, also after an error, where it helps to
    // see how far reading got.
    if (!current.isEmpty())
        push();
    return p;
}

// ---- Fixtures ---------------------------------------------------------------

QVariantMap receiptsFixture(const QString &name)
{
    // The directory is a string literal supplied by the build, joined to the slash at compile
    // time. A missing file aborts the whole run, since no test could say anything useful without
    // its data.
    QFile f(QStringLiteral(POS_PRINTING_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return Json::decode(f.readAll()).toMap();
}

// The three inputs of a document receipt. receiptsInvoice() reads them anew on each call, so a
// test may change its copy without affecting the others.
struct InvoiceFixture
{
    Company company;
    Establishment establishment;
    Document document;
};

InvoiceFixture receiptsInvoice()
{
    const QVariantMap m = receiptsFixture(QStringLiteral("receipt_invoice.json"));
    return {Company::fromMap(m.value("company").toMap()), Establishment::fromMap(m.value("establishment").toMap()),
            Document::fromMap(m.value("document").toMap())};
}

// Options for a receipt without a logo, with a validation address for the QR and a fixed date. The
// date keeps the output the same on whichever day the tests run; tests that need other settings
// change the returned copy.
ReceiptOptions receiptsPlainOptions()
{
    ReceiptOptions o;
    o.printLogo = false;
    o.taxValidationUrl = QStringLiteral("https://validar.example.test");
    o.today = QDate(2024, 3, 15);
    return o;
}

// Builds a line with `left` at the left edge and `right` at the right edge of 48 columns. For
// "IGV:" and "S/ 8.01" that is 4 + 37 spaces + 7. The two texts together must not exceed 48
// characters.
QString row(const QString &left, const QString &right)
{
    return left + QString(48 - left.size() - right.size(), QLatin1Char(' ')) + right;
}

// Encodes the image as PNG in memory, the form in which a logo is handed to the receipt generator.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Five line feeds move the last print past the cutter, then GS V 0 cuts. The length is given
// explicitly because the final byte is zero: built from the literal alone, the array would stop
// before it and hold seven bytes.
const QByteArray kReceiptsCutTail = QByteArray("\n\n\n\n\n\x1d\x56\x00", 8);

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() before the rest. A
// slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row and reads its columns with QFETCH.
class TestReceipts : public QObject
{
    Q_OBJECT

private slots:
    // Moves the application's root into the temporary directory before a receipt is generated, so
    // that files placed under AppPaths don't land in a real installation. If the directory can't
    // be made, the tests are not run.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AppPaths::setRoot(m_root.path());
    }

    // Full reference receipt, compared line by line and in order. The fixture is consistent: 37.50
    // + 15.00 = 52.50, which is also 44.49 + 8.01, and the 60.00 paid leaves 7.50 in change.
    void invoiceReceiptLinesOverLoopback()
    {
        const InvoiceFixture f = receiptsInvoice();
        const QByteArray bytes = DocumentReceipt::generateDocumentReceiptData(f.company, f.document, f.establishment,
                                                                              std::nullopt, receiptsPlainOptions());
        const QByteArray captured = sendAndCapture(bytes);
        // Equality of the raw bytes comes first: it separates a transport problem from a wrong
        // receipt before the reader is involved.
        QCOMPARE(captured, bytes);
        const Printed p = decode(captured);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Set this environment variable to see the decoded receipt, empty lines included, when
        // updating the expected list.
        if (qEnvironmentVariableIsSet("DUMP_RECEIPT"))
            qDebug().noquote() << p.lines.join(QLatin1Char('\n'));

        // Descriptions start at column 16 of the item table and continue there on further lines,
        // with quantity, unit and amounts only on the first. A character outside Latin-1 prints as
        // a question mark, as in "Queso ? ?".
        const QStringList expected = {
            "BODEGA DONA PENA", // large: 24 characters a line, wrapped at a space
            "E.I.R.L.",
            "BODEGA DONA PENA E.I.R.L.", // normal
            "RUC 20601234567",
            "Jr. Union 456, Iquitos",
            QString(48, '-'),
            "FACTURA ELECTRONICA",
            "F001 - 00000123",
            QString(48, '-'),
            row("FECHA DE EMISION:", "15/03/2024 14:05:09"),
            row("FECHA DE VENCIMIENTO:", "14/04/2024"),
            QString(48, '-'),
            row("CLIENTE:", "Compania Nandu S.A.C."),
            row("RUC:", "20123456789"),
            "DIRECCION: Av. Pena 123@, Lima", // the ESC before "@" is gone
            row("MONEDA:", "SOLES"),
            QString(48, '-'),
            "  CAN     UN.   DESCRIP.       P.UNI       TOTAL",
            QString(48, '-'),
            "   3      NIU   Cafe           12.50       37.50", // 11 characters a line
            "                molidoi",
            "                extra",
            "  0.75    KGM   Queso ? ?      20.00       15.00",
            QString(48, '-'),
            row("OP.GRAVADA:", "S/ 44.49"),
            row("IGV:", "S/ 8.01"),
            row("TOTAL A PAGAR:", "S/ 52.50"),
            QString(48, '-'),
            "METODOS DE PAGO:",
            row("Efectivo", "S/ 60.00"),
            row("VUELTO:", "S/ 7.50"),
            "SON: 52 Y 50/100 SOLES",
            "[QR q7Zr3Kx9+hashOfTheInvoice=]",
            "Representacion impresa de la FACTURA",
            "Sistema Zorvane POS - Venta Rapida",
            "[CUT 0]",
        };
        QCOMPARE(p.texts(), expected);
        // The paper holds 48 normal characters a line. The receipt has to break longer text
        // itself, so that the columns stay under its control.
        for (const QString &line : p.lines)
            QVERIFY2(line.size() <= 48, qPrintable(line));

        // Styles of the heading, the total and the QR command.
        const int large = p.indexOf("BODEGA DONA PENA");
        QVERIFY(p.styles[large].bold && p.styles[large].width == 2 && p.styles[large].height == 2);
        QCOMPARE(p.styles[large].align, 1);
        const int total = p.indexOf(row("TOTAL A PAGAR:", "S/ 52.50"));
        QVERIFY(p.styles[total].bold && p.styles[total].height == 2 && p.styles[total].width == 1);
        // Model 2 is sent as the character '2', hence the comparison with its character code; the
        // module size is a plain number of dots.
        QCOMPARE(p.qrModel, int('2'));
        QCOMPARE(p.qrModule, 4);
        QCOMPARE(p.qrLevel, 48); // L
        QVERIFY(bytes.endsWith(kReceiptsCutTail));
        // Company credentials never reach the printer.
        QVERIFY(!bytes.contains("SECRET"));
    }

    // Data typed by users must not act as printer commands. The customer name holds an ESC d that
    // would feed nine lines and a GS V that would cut the paper; with the control bytes gone, only
    // the harmless letters "d" and "V" remain.
    void controlBytesAndNonLatin1NeverReachThePrinter()
    {
        InvoiceFixture f = receiptsInvoice();
        f.document.customer = QStringLiteral("Cliente\x1b\x64\x09Malo\x1dV\x01 ✓");
        f.establishment.address = QStringLiteral("Calle \x10\x7f\u0085Ñu 日本");
        const Printed p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document,
                                                                              f.establishment, std::nullopt,
                                                                              receiptsPlainOptions()));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error)); // no stray control byte
        // The tab turns into a space, the other control bytes vanish without a gap, and the check
        // mark becomes "?".
        QVERIFY(p.contains(row("CLIENTE:", "Cliented MaloV ?")));
        // This exact match also covers U+0085, which the reader would otherwise accept as text.
        // The accented letter loses its tilde, and the two Japanese characters give one question
        // mark each.
        QVERIFY(p.contains("Calle Nu ??"));
        // Only the receipt's own cut.
        QCOMPARE(p.lines.count("[CUT 0]"), 1);
    }

    // The sale note is the one row without tax lines and without the "Representacion impresa"
    // line. The legend needs both the Amazon setting and type 01 or 03, so the credit note goes
    // without it although the setting is on. An unknown type such as COT falls back to
    // "DOCUMENTO".
    void saleNoteAndAmazonLegend_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("amazonia");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("taxRows");
        QTest::addColumn<bool>("legend");
        QTest::addColumn<QString>("representation");
        QTest::newRow("sale note") << "80" << 1 << "NOTA DE VENTA ELECTRONICA" << false << false << "";
        QTest::newRow("receipt amazon") << "03" << 1 << "BOLETA DE VENTA ELECTRONICA" << true << true
                                        << "Representacion impresa de la BOLETA DE VENTA";
        QTest::newRow("invoice amazon") << "01" << 1 << "FACTURA ELECTRONICA" << true << true
                                        << "Representacion impresa de la FACTURA";
        QTest::newRow("invoice") << "01" << 0 << "FACTURA ELECTRONICA" << true << false
                                 << "Representacion impresa de la FACTURA";
        QTest::newRow("credit note") << "07" << 1 << "NOTA DE CREDITO ELECTRONICA" << true << false
                                     << "Representacion impresa de la NOTA DE CREDITO";
        QTest::newRow("other") << "COT" << 0 << "DOCUMENTO ELECTRONICA" << true << false
                               << "Representacion impresa de la DOCUMENTO";
    }

    void saleNoteAndAmazonLegend()
    {
        QFETCH(QString, type);
        QFETCH(int, amazonia);
        QFETCH(QString, title);
        QFETCH(bool, taxRows);
        QFETCH(bool, legend);
        QFETCH(QString, representation);
        InvoiceFixture f = receiptsInvoice();
        f.document.documentTypeId = type;
        f.company.operationAmazonia = amazonia;
        const Printed p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document,
                                                                              f.establishment, std::nullopt,
                                                                              receiptsPlainOptions()));
        QVERIFY(p.contains(title));
        // Comparing with the expected flag checks both directions: the row must be there when true
        // and must be missing when false.
        QCOMPARE(p.contains(row("IGV:", "S/ 8.01")), taxRows);
        // The legend is longer than 48 characters but is sent without a line feed inside, so the
        // reader sees it as a single line.
        QCOMPARE(p.contains("SERVICIOS PRESTADOS EN LA AMAZONIA  REGION SELVA PARA SER CONSUMIDOS EN LA MISMA"),
                 legend);
        QCOMPARE(p.anyStartsWith("Representacion impresa"), !representation.isEmpty());
        if (!representation.isEmpty())
            QVERIFY(p.contains(representation));
    }

    // `present` holds whole lines, `absent` only beginnings of lines, so an unwanted row is caught
    // whatever amount it shows. A gap below one cent is not a debt: 80.005 against 50 + 30 prints
    // nothing, while 80.02 leaves S/ 0.02 pending.
    void pendingPaymentAndCondition_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<double>>("payments");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("half cent short") << 80.005 << QList<double>{50.0, 30.0} << "01" << QStringList{}
                                         << QStringList{"PENDIENTE DE PAGO:", "VUELTO:"};
        QTest::newRow("two cents short")
            << 80.02 << QList<double>{50.0, 30.0} << "01"
            << QStringList{row("PENDIENTE DE PAGO:", "S/ 0.02"), row("Efectivo", "S/ 50.00"),
                           row("Tarjeta Credito", "S/ 30.00")}
            << QStringList{};
        QTest::newRow("no payments, credit") << 80.0 << QList<double>{} << "02"
                                             << QStringList{"COND.PAGO: Credito"}
                                             << QStringList{"METODOS DE PAGO:"};
        QTest::newRow("no payments, cash") << 80.0 << QList<double>{} << "01"
                                           << QStringList{"COND.PAGO: Contado"} << QStringList{};
    }

    void pendingPaymentAndCondition()
    {
        QFETCH(double, total);
        QFETCH(QList<double>, payments);
        QFETCH(QString, condition);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        InvoiceFixture f = receiptsInvoice();
        f.document.total = total;
        f.document.paymentConditionId = condition;
        // The fixture's own payment and its change have to go first, or they would mix with those
        // of the row.
        f.document.documentPayments.clear();
        // Payment codes by position: the first payment prints as "Efectivo", the second as
        // "Tarjeta Credito". The change is zero, so no "VUELTO:" row is due.
        const QStringList codes = {"01", "02"};
        for (int i = 0; i < payments.size(); ++i) {
            DocumentPayment pay;
            pay.paymentMethodTypeId = codes.value(i, "99");
            pay.payment = payments[i];
            pay.change = 0.0;
            f.document.documentPayments << pay;
        }
        const Printed p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document,
                                                                              f.establishment, std::nullopt,
                                                                              receiptsPlainOptions()));
        for (const QString &line : present)
            QVERIFY2(p.contains(line), qPrintable(line));
        for (const QString &prefix : absent)
            QVERIFY2(!p.anyStartsWith(prefix), qPrintable(prefix));
    }

    // Three stages on the same fixture, each removing one more source of customer data: first the
    // JSON text, then the linked person, then neither. The changes add up, so the order of the
    // stages matters.
    void customerFallbacks()
    {
        InvoiceFixture f = receiptsInvoice();
        // dataJson wins over the person, except for the name when `customer` is set.
        f.document.dataJson = QStringLiteral(
            R"({"customer_doc_type":"1","customer_number":"41234567","customer_address":"","customer_name":"Json Name"})");
        // With the document's own name empty, the one in the JSON is used; otherwise "Json Name"
        // would not be printed.
        f.document.customer.clear();
        Printed p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document, f.establishment,
                                                                        std::nullopt, receiptsPlainOptions()));
        QVERIFY(p.contains(row("CLIENTE:", "Json Name")));
        QVERIFY(p.contains(row("DNI:", "41234567")));
        QVERIFY(!p.anyStartsWith("DIRECCION")); // empty text counts as present

        // Malformed JSON: everything from the person.
        f.document.dataJson = QStringLiteral("{not json");
        p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document, f.establishment,
                                                                std::nullopt, receiptsPlainOptions()));
        // The name comes from the person as well, because `customer` is still empty from the first
        // stage.
        QVERIFY(p.contains(row("CLIENTE:", "Otro Nombre")));
        QVERIFY(p.contains(row("RUC:", "20123456789")));

        // Nothing at all.
        f.document.dataJson.reset();
        f.document.customerNavigation.reset();
        p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document, f.establishment,
                                                                std::nullopt, receiptsPlainOptions()));
        QVERIFY(p.contains(row("CLIENTE:", "Sin Nombre")));
        // The company heading is "RUC" followed by a space, so the prefix with the colon matches
        // only a customer row.
        QVERIFY(!p.anyStartsWith("RUC:") && !p.anyStartsWith("S/D:") && !p.anyStartsWith("DIRECCION"));
    }

    // The time is cut to at most eight characters, which drops fractions of a second. A shorter
    // one prints as it stands, and an empty one leaves the date alone with no trailing space.
    void shortTimeOfIssueStillPrints_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "15/03/2024";
        QTest::newRow("short") << "9:30" << "15/03/2024 9:30";
        QTest::newRow("long") << "14:05:09.123" << "15/03/2024 14:05:09";
    }

    void shortTimeOfIssueStillPrints()
    {
        QFETCH(QString, time);
        QFETCH(QString, shown);
        InvoiceFixture f = receiptsInvoice();
        f.document.timeOfIssue = time;
        const Printed p = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document,
                                                                              f.establishment, std::nullopt,
                                                                              receiptsPlainOptions()));
        QVERIFY(p.contains(row("FECHA DE EMISION:", shown)));
    }

    // Without a hash the QR holds a link built from series and number. The address given here ends
    // in a slash, which must not be doubled in the link.
    void qrFallsBackToValidationAddress()
    {
        InvoiceFixture f = receiptsInvoice();
        f.document.hash.reset();
        ReceiptOptions o = receiptsPlainOptions();
        o.taxValidationUrl = QStringLiteral("https://validar.example.test/");
        const Printed p = decode(sendAndCapture(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, std::nullopt, o)));
        // The link carries the plain number, 123, while the printed heading pads the same number
        // to eight digits.
        QCOMPARE(p.qrData, QList<QByteArray>{"https://validar.example.test/validar?doc=F001-123"});
        QVERIFY(p.contains("F001 - 00000123"));
    }

    // Without a validation address a document without a hash carries the
    // tax authority's standard content for printed receipts; a hash still
    // wins.
    void qrWithoutValidationAddress_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("qr");
        QTest::newRow("customer record") << "" << QByteArray("20601234567|01|F001|123|8.01|52.50|2024-03-15|6|20123456789|");
        QTest::newRow("customer in data") << "data"
                                          << QByteArray("20601234567|01|F001|123|8.01|52.50|2024-03-15|1|41234567|");
        QTest::newRow("no customer") << "none" << QByteArray("20601234567|01|F001|123|8.01|52.50|2024-03-15|-||");
        QTest::newRow("hash") << "hash" << QByteArray("q7Zr3Kx9+hashOfTheInvoice=");
    }
    // `change` names the alteration made to the fixture, not money. The customer data in the JSON
    // text takes precedence over the linked person, as it does for the printed rows.
    void qrWithoutValidationAddress()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, qr);
        InvoiceFixture f = receiptsInvoice();
        if (change != QLatin1String("hash"))
            f.document.hash.reset();
        if (change == QLatin1String("data"))
            f.document.dataJson = QStringLiteral(R"({"customer_doc_type":"1","customer_number":"41234567"})");
        if (change == QLatin1String("none"))
            f.document.customerNavigation.reset();
        ReceiptOptions o = receiptsPlainOptions();
        o.taxValidationUrl.clear();
        const Printed p = decode(sendAndCapture(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, std::nullopt, o)));
        QCOMPARE(p.qrData, QList<QByteArray>{qr});
    }

    // The large heading (24 characters a line) wraps at spaces; only a word
    // wider than the line is broken. The normal heading keeps 48 a line.
    void companyHeadingWrapsAtSpaces_data()
    {
        // "FERRETERIA EL CONSTRUCTOR" would be 25 characters, one too many, so the break falls
        // before the third word. The long word has 32 letters: 24 fill the first line, and the
        // remaining eight share the next with "SAC".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("large");
        QTest::newRow("word at the edge") << "Ferretería El Constructor Cia S.A.C."
                                          << QStringList{"FERRETERIA EL", "CONSTRUCTOR CIA S.A.C."};
        QTest::newRow("short") << "Bodega Sol" << QStringList{"BODEGA SOL"};
        QTest::newRow("one long word") << "Supercalifragilisticoespialidoso SAC"
                                       << QStringList{"SUPERCALIFRAGILISTICOESP", "IALIDOSO SAC"};
    }
    void companyHeadingWrapsAtSpaces()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, large);
        InvoiceFixture f = receiptsInvoice();
        f.company.name = name;
        const Printed p = decode(sendAndCapture(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, std::nullopt, receiptsPlainOptions())));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QStringList printedLarge;
        for (int i = 0; i < p.lines.size(); ++i) {
            // Double width singles out the large heading: it is the only text of this receipt
            // printed that way, and graphics markers carry width 1.
            if (p.styles.at(i).width == 2)
                printedLarge << p.lines.at(i);
        }
        QCOMPARE(printedLarge, large);
        // The expected text goes through the same steps as the print, capitals first and then
        // accents folded, so "Ferretería" becomes "FERRETERIA".
        const QString normal = DocumentReceipt::fixAccents(name.toUpper());
        // A short name prints identically in both sizes. Comparing the last occurrence of the
        // normal name with the first of the large one proves that there are two lines, in that
        // order.
        QVERIFY(p.lines.lastIndexOf(normal) > p.indexOf(large.last())); // then the normal name
    }

    // A line sold below its price prints its quantity at its price, then the
    // discount: every printed line adds up and the totals column sums to the
    // total to pay.
    void discountedLinePrintsItsDiscount()
    {
        InvoiceFixture f = receiptsInvoice();
        // Six at 9.90 would be 59.40, but the line was sold for 54.00, so a discount of 5.40 is
        // expected. The price must stay above total divided by quantity for the case to arise.
        const DocumentItem discounted = DocumentItem::fromMap(
            {{"item_id", 3}, {"quantity", 6.0}, {"unit_price", 9.90}, {"total", 54.0},
             {"item", QVariantMap{{"id", 3}, {"description", "Galleta"}, {"unit_type_id", "NIU"}}}});
        // The new list is built in full before the old one is replaced, so first() still reads the
        // original item.
        f.document.documentItems = {discounted, f.document.documentItems.first()};
        // The receipt prints the document's stored total, so it has to be set to match the new
        // items: 54.00 + 37.50.
        f.document.total = 91.50;
        const Printed p = decode(sendAndCapture(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, std::nullopt, receiptsPlainOptions())));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        const int at = p.indexOf("   6      NIU   Galleta         9.90       59.40");
        QVERIFY2(at > 0, qPrintable(p.lines.join('\n')));
        QCOMPARE(p.lines.at(at + 1), QStringLiteral("                DSCTO.                     -5.40"));
        QCOMPARE(p.lines.at(at + 2), QStringLiteral("   3      NIU   Cafe           12.50       37.50"));
        // The second item sells at its price, 3 x 12.50 = 37.50, and so must not get a discount
        // line.
        QCOMPARE(p.lines.count(QStringLiteral("                DSCTO.                     -5.40")), 1);
        QVERIFY(p.contains(row("TOTAL A PAGAR:", "S/ 91.50"))); // 59.40 - 5.40 + 37.50
    }

    // A session is named by its reference number, else its id: never "null",
    // and "N/A" only when nothing names it.
    void cashReportNamesTheSession_data()
    {
        // The word "null" as text and an empty reference both count as missing, so the id takes
        // over if there is one.
        QTest::addColumn<std::optional<QString>>("reference");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reference") << std::optional<QString>("CJ-9") << std::optional<qint64>(7) << "CJ-9";
        QTest::newRow("id") << std::optional<QString>() << std::optional<qint64>(7) << "7";
        QTest::newRow("text null") << std::optional<QString>("null") << std::optional<qint64>(7) << "7";
        QTest::newRow("nothing") << std::optional<QString>("") << std::optional<qint64>() << "N/A";
    }
    void cashReportNamesTheSession()
    {
        QFETCH(std::optional<QString>, reference);
        QFETCH(std::optional<qint64>, id);
        QFETCH(QString, shown);
        CashReport report = CashReport::fromMap(receiptsFixture(QStringLiteral("receipt_cash_report.json")));
        report.cash.referenceNumber = reference;
        report.cash.id = id;
        // Cleared so that only the reference and the id set above are left to name the session.
        report.cash.remoteId.reset();
        const Printed p = decode(CashReportReceipt::generateCashReportTicketData(report));
        QString line;
        for (const QString &l : p.lines)
            if (l.startsWith(QLatin1String("CAJA:")))
                line = l.simplified();
        QCOMPARE(line, QStringLiteral("CAJA: ") + shown);
    }

    // Covers the four ways to a logo or none: decoded from the given bytes, taken from the cache,
    // not available, and switched off. The cache is shared by the whole process, so the keys are
    // ones that no other test uses, and the first part has to run before the second can find its
    // entry.
    void logoFromCacheOrDecoded()
    {
        InvoiceFixture f = receiptsInvoice();
        f.company.logo = QStringLiteral("logo-test-key-1");
        QImage source(300, 120, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before half of it is painted.
        source.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is encoded; an image should not be
            // read or copied while it is being painted on.
            QPainter painter(&source);
            painter.fillRect(0, 0, 150, 120, Qt::black);
        }
        ReceiptOptions o = receiptsPlainOptions();
        o.printLogo = true;
        const Printed p = decode(sendAndCapture(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, pngOf(source), o)));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // 250 dots wide (32 bytes a row), height in proportion; then the normal name only once.
        QCOMPARE(p.texts().value(0), QStringLiteral("[IMG 256x100]"));
        QCOMPARE(p.lines.count("BODEGA DONA PENA E.I.R.L."), 1);
        const std::optional<QImage> cached = GlobalLogoCache::instance().getProcessedLogoByKey("logo-test-key-1");
        // The cache holds the scaled image at its real width of 250; the padding to 256 belongs
        // only to the raster command.
        QVERIFY(cached && cached->width() == 250);

        // The cached image is used even when the given bytes are not an image.
        const Printed again = decode(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, QByteArray("not an image"), o));
        QCOMPARE(again.texts().value(0), QStringLiteral("[IMG 256x100]"));

        // Bytes that do not decode and nothing cached: no logo, no large name.
        f.company.logo = QStringLiteral("logo-test-key-2");
        const Printed none = decode(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, QByteArray("not an image"), o));
        QVERIFY(none.images.isEmpty());
        QCOMPARE(none.lines.count("BODEGA DONA PENA E.I.R.L."), 1);

        // Switch off: no image, large then normal name.
        o.printLogo = false;
        const Printed off = decode(DocumentReceipt::generateDocumentReceiptData(
            f.company, f.document, f.establishment, pngOf(source), o));
        // A valid PNG is passed this time, so its absence from the print is due to the switch
        // alone.
        QVERIFY(off.images.isEmpty());
        QCOMPARE(off.lines.count("BODEGA DONA PENA"), 1);
        // count() compares whole lines, so the normal heading, which also ends in these letters,
        // is not counted.
        QCOMPARE(off.lines.count("E.I.R.L."), 1);
        QCOMPARE(off.lines.count("BODEGA DONA PENA E.I.R.L."), 1);
    }

    // The greeting depends on the date in the options as well as on its switch: 31 December prints
    // one, the day before does not, though the switch stays on.
    void contactAndGreeting()
    {
        InvoiceFixture f = receiptsInvoice();
        ReceiptOptions o = receiptsPlainOptions();
        o.showContactOnTicket = true;
        o.contactPhone = QStringLiteral("987654321");
        o.showGreetingsOnTicket = true;
        o.today = QDate(2024, 12, 31);
        const QByteArray bytes = DocumentReceipt::generateDocumentReceiptData(f.company, f.document,
                                                                              f.establishment, std::nullopt, o);
        const Printed p = decode(bytes);
        QVERIFY(p.contains("Contacto") && p.contains("Tel: 987654321"));
        // Only a phone number was set, so the e-mail row must be left out rather than printed
        // empty.
        QVERIFY(!p.anyStartsWith("Email:"));
        const int g = p.indexOf(QStringLiteral("¡FELIZ AÑO NUEVO!"));
        QVERIFY(g > 0);
        QVERIFY(p.styles[g].bold && p.styles[g].height == 2 && p.styles[g].width == 1);
        // The literal is split because a hex escape takes in all hex digits that follow: without
        // the break, the "F" of "FELIZ" would become part of the first byte.
        QVERIFY(bytes.contains("\xa1" "FELIZ A\xd1O NUEVO!")); // Latin-1, not folded

        o.today = QDate(2024, 12, 30);
        o.showContactOnTicket = false;
        const Printed plain = decode(DocumentReceipt::generateDocumentReceiptData(f.company, f.document,
                                                                                  f.establishment, std::nullopt, o));
        QVERIFY(!plain.anyStartsWith(QStringLiteral("¡")) && !plain.contains("Contacto"));
    }

    // The amount is rounded to whole cents before it is split, so 7.999 carries into the next unit
    // and gives 8 Y 00. Multiplying 0.29 by 100 gives slightly less than 29 in binary; plain
    // truncation would print 28. A negative amount shows its sign once, on the whole part.
    void amountInFigures_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("7") << 7.0 << "7 Y 00/100 SOLES";
        QTest::newRow("half cent rounds up") << 7.995 << "8 Y 00/100 SOLES";
        // The decimal the user sees is 2.675, though the double lies below it.
        QTest::newRow("half cent held below the half in binary") << 2.675 << "2 Y 68/100 SOLES";
        QTest::newRow("never 100/100") << 7.999 << "8 Y 00/100 SOLES";
        QTest::newRow("cents") << 52.5 << "52 Y 50/100 SOLES";
        QTest::newRow("float noise") << 0.29 << "0 Y 29/100 SOLES";
        QTest::newRow("negative") << -3.25 << "-3 Y 25/100 SOLES";
    }

    void amountInFigures()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(amountInWords(amount, "SOLES"), text);
    }

    // A dot separates the thousands from the first group on, so 1234 becomes 1.234 while 999 stays
    // as it is.
    void amountInFiguresGroupsLikeSpanish()
    {
        QCOMPARE(amountInWords(1234.5, "SOLES"), QStringLiteral("1.234 Y 50/100 SOLES"));
        QCOMPARE(amountInWords(999.0, "SOLES"), QStringLiteral("999 Y 00/100 SOLES"));
        QCOMPARE(amountInWords(1234567.0, "SOLES"), QStringLiteral("1.234.567 Y 00/100 SOLES"));
    }

    // A quotation is turned into a document and printed by the same rules, so its type COT gives
    // the general "DOCUMENTO" title, and with no hash the QR falls back to the validation link.
    // The amounts agree: 2 x 59.00 = 118.00 = 100.00 + 18.00.
    void quotationPrintsAsDocument()
    {
        const QVariantMap m = receiptsFixture(QStringLiteral("receipt_quotation.json"));
        const Company company = Company::fromMap(m.value("company").toMap());
        const Establishment establishment = Establishment::fromMap(m.value("establishment").toMap());
        Quotation q = Quotation::fromMap(m.value("quotation").toMap());
        const QByteArray bytes = QuotationReceipt::generateQuotationReceiptData(company, q, establishment,
                                                                                std::nullopt, receiptsPlainOptions());
        const QByteArray captured = sendAndCapture(bytes);
        QCOMPARE(captured, bytes);
        const Printed p = decode(captured);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        if (qEnvironmentVariableIsSet("DUMP_RECEIPT"))
            qDebug().noquote() << p.lines.join(QLatin1Char('\n'));
        const QStringList expected = {
            "BODEGA DONA PENA",
            "E.I.R.L.",
            "BODEGA DONA PENA E.I.R.L.",
            "RUC 20601234567",
            "Jr. Union 456, Iquitos",
            QString(48, '-'),
            "DOCUMENTO ELECTRONICA",
            "COT1 - 00000057",
            QString(48, '-'),
            row("FECHA DE EMISION:", "02/05/2024 9:30"),
            row("FECHA DE VENCIMIENTO:", "17/05/2024"),
            QString(48, '-'),
            row("CLIENTE:", "Juan Perez"),
            row("DNI:", "45678912"),
            row("MONEDA:", "USD"),
            "OBSERVACION:    Entrega en tienda",
            QString(48, '-'),
            "  CAN     UN.   DESCRIP.       P.UNI       TOTAL",
            QString(48, '-'),
            "   2      NIU   Silla          59.00      118.00",
            "                plegable",
            QString(48, '-'),
            row("OP.GRAVADA:", "S/ 100.00"),
            row("IGV:", "S/ 18.00"),
            row("TOTAL A PAGAR:", "S/ 118.00"),
            QString(48, '-'),
            "COND.PAGO: Contado",
            "SON: 118 Y 00/100 SOLES",
            "[QR https://validar.example.test/validar?doc=COT1-57]",
            "Representacion impresa de la DOCUMENTO",
            "Sistema Zorvane POS - Venta Rapida",
            "[CUT 0]",
        };
        QCOMPARE(p.texts(), expected);
        QVERIFY(bytes.endsWith(kReceiptsCutTail));
    }

    // First checks the converted document itself, then prints one with an empty company and
    // establishment to show that missing data still gives a receipt.
    void quotationEdgeCases()
    {
        const QVariantMap m = receiptsFixture(QStringLiteral("receipt_quotation.json"));
        Quotation q = Quotation::fromMap(m.value("quotation").toMap());
        q.number = QStringLiteral("A-12");
        q.dateOfDue.reset();
        q.timeOfIssue.clear();
        q.currencyTypeId = QStringLiteral("PEN");
        const Document d = QuotationReceipt::toDocument(q);
        // "A-12" is not a whole number, so the numeric field becomes 0; the same happens to a
        // missing number, which prints as eight zeros further down.
        QCOMPARE(d.number, 0);
        QCOMPARE(d.documentTypeId, QStringLiteral("COT"));
        QCOMPARE(d.paymentMethodTypeId, 1);
        QVERIFY(!d.hash);
        const QVariantMap data = Json::decode(d.dataJson->toUtf8()).toMap();
        // The key must exist and hold a null. Both checks are needed, because value() also returns
        // an invalid variant for a key that is missing.
        QVERIFY(data.contains("validity_date") && !data.value("validity_date").isValid());
        QCOMPARE(data.value("observation").toString(), q.description);

        q.number.reset();
        const Printed p = decode(QuotationReceipt::generateQuotationReceiptData(
            Company{}, q, Establishment{}, std::nullopt, receiptsPlainOptions()));
        QVERIFY(p.contains("COT1 - 00000000"));
        QVERIFY(p.contains(row("FECHA DE EMISION:", "02/05/2024")));
        // A missing due date prints the real current date, not the fixed `today` of the options.
        QVERIFY(p.contains(row("FECHA DE VENCIMIENTO:", QDate::currentDate().toString("dd/MM/yyyy"))));
        QVERIFY(p.contains(row("MONEDA:", "SOLES")));
    }

    // Full reference of the report for an open session. Its income is the sum of the payments,
    // 150.50 + 60.00 + 40.00 = 250.50, and with the opening 100.00 that makes the closing balance
    // of 350.50. Transfers are totalled under banks, Yape under wallets.
    void cashReportReceipt()
    {
        const CashReport report = CashReport::fromMap(receiptsFixture(QStringLiteral("receipt_cash_report.json")));
        const QByteArray bytes = CashReportReceipt::generateCashReportTicketData(report);
        const QByteArray captured = sendAndCapture(bytes);
        QCOMPARE(captured, bytes);
        const Printed p = decode(captured);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        if (qEnvironmentVariableIsSet("DUMP_RECEIPT"))
            qDebug().noquote() << p.lines.join(QLatin1Char('\n'));
        const QString rule(48, '-');
        // A document row has three columns of 16 characters: position and type, series and number,
        // amount. The customer's name below is limited to 20 characters: 21 are cut to 17 plus
        // three dots, hence the four dots after "S", while exactly 20 stay whole.
        const QStringList expected = {
            "REPORTE DE CAJA",
            rule,
            "BODEGA DONA PENA E.I.R.L.",
            "RUC 20601234567",
            "Tienda Central Iquitos",
            rule,
            "CAJA:           CAJA-001",
            "USUARIO:        Maria Nunez",
            "APERTURA:       10/06/24 08:15",
            rule,
            "RESUMEN FINANCIERO",
            row("SALDO INICIAL:", "S/ 100.00"),
            row("SALDO FINAL:", "S/ 350.50"),
            row("INGRESOS:", "S/ 250.50"),
            row("TOTAL VENTAS:", "S/ 250.50"),
            rule,
            "METODOS DE PAGO",
            row("Efectivo", "S/ 150.50"),
            row("Transferencia", "S/ 60.00"),
            row("Yape", "S/ 40.00"),
            rule,
            row("EFECTIVO:", "S/ 150.50"),
            row("BANCOS:", "S/ 60.00"),
            row("BILLETERAS:", "S/ 40.00"),
            rule,
            row("TOTAL:", "S/ 150.50"),
            rule,
            row("TOTAL DOCUMENTOS:", "3"),
            "DOCUMENTOS 1-3",
            rule,
            "1. FACT         F001-12                S/ 150.50",
            "Compania Nandu S....",
            rule,
            "2. BOLETA       BOL0..-7               S/ 100.00",
            "Exactamente veinte c",
            rule,
            "3. NV           NV0001-3                S/ 40.00",
            "Ana",
            rule,
            "Reporte generado:",
            "10/06/2024 18:45",
            "Sistema Zorvane POS",
            "[CUT 0]",
        };
        QCOMPARE(p.texts(), expected);
        const int title = p.indexOf("REPORTE DE CAJA");
        QVERIFY(p.styles[title].width == 2 && p.styles[title].height == 2 && p.styles[title].bold);
        QVERIFY(bytes.endsWith(kReceiptsCutTail));
    }

    // A closed session prints a closing time and its own closing balance and income, 999.00 and
    // 888.00, which don't follow from its payments. Only the first 15 documents are listed, though
    // the count still shows all 20.
    void cashReportClosedManyDocumentsAndEmpty()
    {
        CashReport report = CashReport::fromMap(receiptsFixture(QStringLiteral("receipt_cash_report.json")));
        report.cash.state = false;
        report.cash.dateClosed = DateTime::local(2024, 6, 10, 20, 5);
        // Only the cash payment is kept, which shows the difference between the two totals: banks
        // still print with 0.00, wallets are left out.
        report.paymentMethods = {report.paymentMethods.first()};
        // Copied by value, since clearing the list would destroy the element that first() refers
        // to.
        const DocumentSummary sample = report.documents.first();
        report.documents.clear();
        for (int i = 0; i < 20; ++i)
            report.documents << sample;
        Printed p = decode(CashReportReceipt::generateCashReportTicketData(report));
        QVERIFY(p.contains("CIERRE:         10/06/24 20:05"));
        QVERIFY(p.contains(row("SALDO FINAL:", "S/ 999.00")));
        QVERIFY(p.contains(row("INGRESOS:", "S/ 888.00")));
        QVERIFY(p.contains(row("BANCOS:", "S/ 0.00")));
        QVERIFY(!p.anyStartsWith("BILLETERAS:"));
        QVERIFY(p.contains(row("TOTAL DOCUMENTOS:", "20")));
        QVERIFY(p.contains("DOCUMENTOS 1-15"));
        QVERIFY(p.anyStartsWith("15. FACT") && !p.anyStartsWith("16. "));

        report.documents.clear();
        p = decode(CashReportReceipt::generateCashReportTicketData(report));
        QVERIFY(p.contains(row("TOTAL DOCUMENTOS:", "0")));
        // With no documents the heading changes and is followed by one empty line and the rule,
        // with no rows between.
        const int summary = p.indexOf("RESUMEN DE DOCUMENTOS");
        QVERIFY(summary > 0);
        QCOMPARE(p.lines.value(summary + 1), QString()); // lines after 1
        QCOMPARE(p.lines.value(summary + 2), QString(48, '-'));
        QVERIFY(!p.anyStartsWith("1. "));
    }

    // Every document is listed; each amount carries its own currency, and a
    // document the session's sales leave out carries its state beside its
    // customer (the catalogue's description in capitals, else its code).
    void cashReportRowsCarryCurrencyAndState()
    {
        CashReport report = CashReport::fromMap(receiptsFixture(QStringLiteral("receipt_cash_report.json")));
        // One case per row: the first five members go into the document, the last two are what
        // must be printed for it. `amount` is the text in the right column, `mark` the state
        // beside the customer, empty when none is expected.
        struct Row {
            const char *currency;
            double total;
            const char *state;       // nullptr: a row of an older shop server
            const char *description; // nullptr: the catalogue has none
            const char *type;
            QString amount;
            QString mark;
        };
        // Soles and dollars have a symbol, another currency prints its code. State 01 is unmarked
        // on a "Venta" but marked on "Honorarios", so the mark depends on the transaction type
        // too. State 13 has no description and shows its code; the last row has no state at all
        // and gets no mark.
        const QList<Row> rows = {
            {"PEN", 6.8, "05", "Aceptado", "Venta", "S/ 6.80", ""},
            {"USD", 10.0, "01", "Registrado", "Venta", "US$ 10.00", ""},
            {"PEN", 9.5, "11", "Anulado", "Venta", "S/ 9.50", "ANULADO"},
            {"EUR", 5.0, "09", "Rechazado", "Venta", "EUR 5.00", "RECHAZADO"},
            {"PEN", 3.0, "13", nullptr, "Venta", "S/ 3.00", "13"},
            {"PEN", 4.0, "01", "Registrado", "Honorarios", "S/ 4.00", "REGISTRADO"},
            {"PEN", 2.0, nullptr, nullptr, "Honorarios", "S/ 2.00", ""},
        };
        report.documents.clear();
        for (int i = 0; i < rows.size(); ++i) {
            DocumentSummary d;
            // The status text is filled in even where the optional state fields stay unset; the
            // check at the end proves that no line begins with it.
            d.status = rows[i].description ? QString::fromUtf8(rows[i].description) : QStringLiteral("Registrado");
            if (rows[i].state)
                d.stateTypeId = QString::fromUtf8(rows[i].state);
            if (rows[i].description)
                d.stateDescription = QString::fromUtf8(rows[i].description);
            d.transactionType = QString::fromUtf8(rows[i].type);
            d.documentType = QStringLiteral("BOLETA");
            d.series = QStringLiteral("B001");
            // Distinct numbers and customers make each row findable on its own, even where types
            // and series are equal.
            d.number = i + 1;
            d.issueDate = *DateTime::local(2024, 6, 10, 9, i);
            d.customer = QStringLiteral("Cliente %1").arg(i + 1);
            d.currency = QString::fromUtf8(rows[i].currency);
            d.total = rows[i].total;
            report.documents << d;
        }
        const QByteArray bytes = CashReportReceipt::generateCashReportTicketData(report);
        const Printed p = decode(sendAndCapture(bytes));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        if (qEnvironmentVariableIsSet("DUMP_RECEIPT"))
            qDebug().noquote() << p.lines.join(QLatin1Char('\n'));
        QVERIFY(p.contains(row("TOTAL DOCUMENTOS:", "7")));
        QVERIFY(p.contains("DOCUMENTOS 1-7"));
        for (int i = 0; i < rows.size(); ++i) {
            // A type that is just "BOLETA" prints as "BOL", whereas the full "BOLETA DE VENTA" is
            // shortened to "BOLETA".
            const QString head = QStringLiteral("%1. BOL").arg(i + 1);
            const int at = p.indexOf(head.leftJustified(16) + QStringLiteral("B001-%1").arg(i + 1).leftJustified(16)
                                     + rows[i].amount.rightJustified(16));
            QVERIFY2(at > 0, qPrintable(head + " " + rows[i].amount));
            const QString customer = QStringLiteral("Cliente %1").arg(i + 1);
            // Without a mark the line is the bare name, with no padding behind it; with one, the
            // mark sits at the right edge of the 48 columns.
            QCOMPARE(p.lines.value(at + 1), rows[i].mark.isEmpty() ? customer : row(customer, rows[i].mark));
        }
        // The dollar amount must not appear with the sign for soles anywhere in the raw bytes,
        // totals included.
        QVERIFY(!p.anyStartsWith("Registrado") && !bytes.contains("S/ 10.00"));
    }

    // Checks the limits directly: a series may have six characters, and a longer one keeps four
    // plus two dots; a text may have 20. A type without a known short form passes unchanged.
    void cashReportShortening()
    {
        QCOMPARE(CashReportReceipt::shortenDocumentType("BOLETA DE VENTA"), QStringLiteral("BOLETA"));
        QCOMPARE(CashReportReceipt::shortenDocumentType("NOTA DE CREDITO"), QStringLiteral("NC"));
        QCOMPARE(CashReportReceipt::shortenDocumentType("RECIBO"), QStringLiteral("RECIBO"));
        QCOMPARE(CashReportReceipt::shortenSeries("BOL0001"), QStringLiteral("BOL0.."));
        QCOMPARE(CashReportReceipt::shortenSeries("NV0001"), QStringLiteral("NV0001"));
        QCOMPARE(CashReportReceipt::shortenText(QString(20, 'x')), QString(20, 'x'));
        QCOMPARE(CashReportReceipt::shortenText(QString(21, 'x')), QString(17, 'x') + "...");
    }

private:
    // Lives as long as the test object and removes the directory with its contents when destroyed,
    // after the last test has run.
    QTemporaryDir m_root;
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it; without that the slots could not be found or linked.
QTEST_MAIN(TestReceipts)
#include "test_receipts.moc"
