// Text a cashier can read: every text colour the views draw on a given
// background reaches 4.5:1, or 3:1 for bold text of 18 px and over.

#include "core/ui_messages.h"
#include "ui/documents/document_display.h"
#include "ui/theme/theme.h"

#include <QTest>

namespace {

// The caller declares whether text is large; nothing here measures a font. A row wrongly marked
// large is held to 3:1 and could pass at, say, 3.6:1, where normal text needs 4.5:1.
double required(bool large) { return large ? 3.0 : 4.5; }

// The colour as drawn: translucent colours over the opaque one below.
QColor drawn(const QColor &c, const QColor &below) { return Theme::over(c, below); }

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, calling the body once per row. Renaming one of a pair without the other breaks that link.
class TestThemeContrast : public QObject
{
    Q_OBJECT

private slots:
    void ratioMatchesKnownValues()
    {
        // Ratios are compared as whole hundredths, so 21:1, the highest possible, becomes 2100,
        // and two equal colours give 1:1, or 100.
        QCOMPARE(qRound(Theme::contrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(Theme::contrastRatio(Qt::white, Qt::white) * 100), 100);
        // This mid grey comes to about 4.607:1, just above the 4.5 limit, so an error in the
        // luminance curve that black and white would hide shows up here.
        QCOMPARE(qRound(Theme::contrastRatio(QColor(0x75, 0x75, 0x75), Qt::white) * 100), 461);
    }

    // Fixed pairs: where the views draw a Theme colour as text on a
    // Theme background.
    void themePairs_data()
    {
        // Names and types must match the QFETCH calls in themePairs, and each row must stream its
        // values in this column order.
        QTest::addColumn<QColor>("fg");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<bool>("large");
        const QColor white = Theme::surfaceColor;
        // The QColor parameters convert each argument before it is streamed, because Qt Test
        // checks a value's type against its column at run time.
        auto row = [](const char *name, QColor fg, QColor bg, bool large) {
            QTest::newRow(name) << fg << bg << large;
        };
        row("body text on white", Theme::textColor, white, false);
        row("body text on background", Theme::textColor, Theme::backgroundColor, false);
        row("secondary text on white", Theme::textSecondaryColor, white, false);
        row("error-log title (bold 19) on white", Theme::primaryColor, white, true);
        // Same colours as the title row, but bold 15 is under 18 px, so this row must reach 4.5
        // instead of 3.
        row("error-log actions (bold 15) on white", Theme::primaryColor, white, false);
        row("splash product name (bold 18) on white", Theme::primaryColor, white, true);
        row("white on accent-filled buttons", white, Theme::primaryColor, false);
        row("white on dark teal bar", white, Theme::primaryDarkColor, false);
        row("role badge on amber", Theme::primaryDarkColor, Theme::accentColor, false);
        row("category initial on pale teal", Theme::primaryDarkColor, Theme::primaryLightColor, false);
        row("stock in stock on white", Theme::successTextColor, white, false);
        row("server line on white", Theme::successTextColor, white, false);
        row("pending paid on white", Theme::successTextColor, white, false);
        row("pale teal text variant on background", Theme::primaryLightTextColor, Theme::backgroundColor, false);
        // Rows built with readableOn test the colour it returns for that background, not the raw
        // colour passed in.
        row("empty-state message on background",
            Theme::readableOn(QColor::fromRgbF(0.604f, 0.796f, 0.816f, 0.7f), Theme::backgroundColor),
            Theme::backgroundColor, false);
        row("empty-state message on white",
            Theme::readableOn(QColor::fromRgbF(0.604f, 0.796f, 0.816f, 0.7f), white), white, false);
        row("sync label done on white", Theme::readableOn(Theme::successColor, white), white, false);
        row("sync label idle on white", Theme::readableOn(Theme::infoColor, white), white, false);
        row("sync label running on white", Theme::readableOn(QColor(0xB8, 0x86, 0x0B), white), white, false);
        row("sign-in tagline on deep teal", Theme::textOnPrimaryMutedColor, Theme::primaryColor, false);
        row("sign-in tagline on dark teal", Theme::textOnPrimaryMutedColor, Theme::primaryDarkColor, false);
        row("locked price (bold 18) on its grey field", Theme::textSecondaryColor, Theme::skeletonBaseColor, true);
    }

    void themePairs()
    {
        QFETCH(QColor, fg);
        QFETCH(QColor, bg);
        QFETCH(bool, large);
        // The text is blended over the background first, since the ratio has to describe the
        // colour that is seen. The background is used as given, so rows need opaque ones.
        const double ratio = Theme::contrastRatio(drawn(fg, bg), bg);
        // The message names the text colour before blending and rounds the ratio: 4.496 fails but
        // prints as 4.50.
        QVERIFY2(ratio >= required(large),
                 qPrintable(QStringLiteral("%1 on %2: %3:1").arg(fg.name(), bg.name()).arg(ratio, 0, 'f', 2)));
    }

    // The snackbar keeps its kind's colour; its texts and icon take the
    // colour that reads on it.
    void snackbarTexts()
    {
        // The kinds are listed by hand, so a new one is covered only once it is added here.
        for (SnackbarType type : {SnackbarType::error, SnackbarType::success, SnackbarType::warning, SnackbarType::info}) {
            const QColor bg(snackbarColor(type));
            const double ratio = Theme::contrastRatio(Theme::textOn(bg), bg);
            QVERIFY2(ratio >= 4.5, qPrintable(snackbarTypeText(type) + QStringLiteral(": %1:1").arg(ratio)));
        }
    }

    // State and sync badges: bold 11 px text in the state's colour on its
    // tint over a white card or row.
    void badgeTexts_data()
    {
        // Each map supplies the "color" and "background" entries that badgeTexts reads.
        QTest::addColumn<QVariantMap>("info");
        for (const char *s : {"SYNCED", "PENDING_CREATE", "PENDING_UPDATE", "PENDING_DELETE", "OTRO"})
            QTest::newRow(s) << DocumentDisplay::syncStatusInfo(QString::fromLatin1(s));
        for (const char *s : {"Registrado", "Aceptado", "Observado", "Enviado", "Anulado", "Por anular", "Rechazado"})
            QTest::newRow(s) << DocumentDisplay::statusInfo(QString::fromUtf8(s));
    }

    void badgeTexts()
    {
        QFETCH(QVariantMap, info);
        // The tint is flattened onto the white surface first, so that readableOn and the ratio
        // both work from the background actually seen.
        const QColor bg = Theme::over(QColor(info.value(QStringLiteral("background")).toString()), Theme::surfaceColor);
        const QColor text = Theme::readableOn(QColor(info.value(QStringLiteral("color")).toString()), bg);
        const double ratio = Theme::contrastRatio(text, bg);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), bg.name()).arg(ratio)));
        // The text keeps the state's hue: only its lightness moves.
        const QColor named(info.value(QStringLiteral("color")).toString());
        // Near-grey colours are skipped because their hue is unstable or undefined (Qt gives -1
        // for pure grey). Above 40 of 255 saturation, a hue of 120 may become 123 but not 124.
        if (named.hsvSaturation() > 40)
            QVERIFY(qAbs(text.hsvHue() - named.hsvHue()) <= 3);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(TestThemeContrast)
#include "test_theme_contrast.moc"
