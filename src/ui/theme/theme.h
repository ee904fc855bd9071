#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <QtQml/qqmlregistration.h>

// The application's palette and common sizes, for the views (as the
// singleton `Theme`) and for C++ that needs a colour.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor primary MEMBER primaryColor CONSTANT)
    Q_PROPERTY(QColor primaryLight MEMBER primaryLightColor CONSTANT)
    Q_PROPERTY(QColor primaryDark MEMBER primaryDarkColor CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accentColor CONSTANT)
    Q_PROPERTY(QColor error MEMBER errorColor CONSTANT)
    Q_PROPERTY(QColor success MEMBER successColor CONSTANT)
    Q_PROPERTY(QColor successText MEMBER successTextColor CONSTANT)
    Q_PROPERTY(QColor primaryLightText MEMBER primaryLightTextColor CONSTANT)
    Q_PROPERTY(QColor textOnPrimaryMuted MEMBER textOnPrimaryMutedColor CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warningColor CONSTANT)
    Q_PROPERTY(QColor info MEMBER infoColor CONSTANT)
    Q_PROPERTY(QColor text MEMBER textColor CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondaryColor CONSTANT)
    Q_PROPERTY(QColor grey MEMBER greyColor CONSTANT)
    Q_PROPERTY(QColor border MEMBER borderColor CONSTANT)
    Q_PROPERTY(QColor skeletonBase MEMBER skeletonBaseColor CONSTANT)
    Q_PROPERTY(QColor background MEMBER backgroundColor CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surfaceColor CONSTANT)
    Q_PROPERTY(QColor keySpecial MEMBER keySpecialColor CONSTANT)
    Q_PROPERTY(QColor fieldBorder MEMBER fieldBorderColor CONSTANT)
    Q_PROPERTY(QColor labelText MEMBER labelTextColor CONSTANT)
    Q_PROPERTY(QColor primaryTint MEMBER primaryTintColor CONSTANT)
    Q_PROPERTY(QColor controlBorder MEMBER controlBorderColor CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadowColor CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrimColor CONSTANT)
    Q_PROPERTY(QColor scrimLight MEMBER scrimLightColor CONSTANT)
    Q_PROPERTY(QColor scrimFaint MEMBER scrimFaintColor CONSTANT)
    Q_PROPERTY(QColor warningTint MEMBER warningTintColor CONSTANT)
    Q_PROPERTY(QColor warningBorder MEMBER warningBorderColor CONSTANT)
    Q_PROPERTY(QColor cameraBackground MEMBER cameraBackgroundColor CONSTANT)
    Q_PROPERTY(QColor blueGrey MEMBER blueGreyColor CONSTANT)
    Q_PROPERTY(QColor teal MEMBER tealColor CONSTANT)
    Q_PROPERTY(QColor indigo MEMBER indigoColor CONSTANT)
    Q_PROPERTY(QColor purple MEMBER purpleColor CONSTANT)
    Q_PROPERTY(QColor pink MEMBER pinkColor CONSTANT)
    Q_PROPERTY(QColor orangeTint MEMBER orangeTintColor CONSTANT)
    Q_PROPERTY(QColor purpleTint MEMBER purpleTintColor CONSTANT)
    Q_PROPERTY(QColor pinkTint MEMBER pinkTintColor CONSTANT)
    Q_PROPERTY(QColor warningText MEMBER warningTextColor CONSTANT)
    Q_PROPERTY(QColor warningDark MEMBER warningDarkColor CONSTANT)
    Q_PROPERTY(QColor infoDark MEMBER infoDarkColor CONSTANT)
    Q_PROPERTY(QColor errorPale MEMBER errorPaleColor CONSTANT)
    Q_PROPERTY(QColor successPale MEMBER successPaleColor CONSTANT)
    Q_PROPERTY(QColor yape MEMBER yapeColor CONSTANT)
    Q_PROPERTY(QColor plin MEMBER plinColor CONSTANT)
    Q_PROPERTY(QVariantList categoryAccents READ categoryAccents CONSTANT)
    Q_PROPERTY(QColor errorLightPressed MEMBER errorLightPressedColor CONSTANT)
    Q_PROPERTY(QColor errorBorder MEMBER errorBorderColor CONSTANT)
    Q_PROPERTY(QColor errorDark MEMBER errorDarkColor CONSTANT)
    Q_PROPERTY(QColor textDark MEMBER textDarkColor CONSTANT)
    Q_PROPERTY(QColor greyDark MEMBER greyDarkColor CONSTANT)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrongColor CONSTANT)
    Q_PROPERTY(QColor helpBackground MEMBER helpBackgroundColor CONSTANT)
    Q_PROPERTY(QColor helpText MEMBER helpTextColor CONSTANT)
    Q_PROPERTY(QColor cream MEMBER creamColor CONSTANT)
    Q_PROPERTY(QColor syncPending MEMBER syncPendingColor CONSTANT)
    Q_PROPERTY(QColor tintBlueBorder MEMBER tintBlueBorderColor CONSTANT)
    Q_PROPERTY(QColor tintPurpleBorder MEMBER tintPurpleBorderColor CONSTANT)
    Q_PROPERTY(QColor tintTealBorder MEMBER tintTealBorderColor CONSTANT)
    Q_PROPERTY(QColor tintOrangeBorder MEMBER tintOrangeBorderColor CONSTANT)
    Q_PROPERTY(QColor tintPinkBorder MEMBER tintPinkBorderColor CONSTANT)
    Q_PROPERTY(QColor avatarGreen MEMBER avatarGreenColor CONSTANT)
    Q_PROPERTY(QColor avatarBlue MEMBER avatarBlueColor CONSTANT)
    Q_PROPERTY(QColor avatarPurple MEMBER avatarPurpleColor CONSTANT)
    Q_PROPERTY(QColor avatarPink MEMBER avatarPinkColor CONSTANT)
    Q_PROPERTY(QColor avatarRed MEMBER avatarRedColor CONSTANT)
    Q_PROPERTY(QColor avatarTeal MEMBER avatarTealColor CONSTANT)
    Q_PROPERTY(int radius MEMBER radiusSize CONSTANT)
    Q_PROPERTY(int fieldRadius MEMBER fieldRadiusSize CONSTANT)
    Q_PROPERTY(int fontSize MEMBER fontSizeDefault CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr) : QObject(parent) {}

    static inline const QColor primaryColor{0x00, 0x6A, 0x71};
    static inline const QColor primaryLightColor{0x9A, 0xCB, 0xD0};
    static inline const QColor primaryDarkColor{0x0A, 0x3F, 0x43};
    static inline const QColor accentColor{0xFF, 0xB7, 0x03};
    static inline const QColor errorColor{0xF4, 0x43, 0x36};
    static inline const QColor successColor{0x4C, 0xAF, 0x50};
    // Text variants of the light colours above, dark enough to be read on
    // white and on the light grey background.
    static inline const QColor successTextColor{0x2E, 0x7D, 0x32};
    static inline const QColor primaryLightTextColor{0x3E, 0x76, 0x7B};
    // Quieter text than white on the deep teal.
    static inline const QColor textOnPrimaryMutedColor{0xD6, 0xEA, 0xEC};
    static inline const QColor warningColor{0xFF, 0x98, 0x00};
    static inline const QColor infoColor{0x21, 0x96, 0xF3};
    static inline const QColor textColor{0x21, 0x21, 0x21};
    static inline const QColor textSecondaryColor{0x75, 0x75, 0x75};
    static inline const QColor greyColor{0x9E, 0x9E, 0x9E};
    static inline const QColor borderColor{0xE0, 0xE0, 0xE0};
    static inline const QColor skeletonBaseColor{0xEE, 0xEE, 0xEE};
    static inline const QColor backgroundColor{0xF5, 0xF7, 0xF8};
    static inline const QColor surfaceColor{0xFF, 0xFF, 0xFF};
    static inline const QColor keySpecialColor{0xE3, 0xF2, 0xFD};
    // Borders of text fields and their separators in forms (quotations).
    static inline const QColor fieldBorderColor{0xD0, 0xD5, 0xD8};
    // Field labels and subtotal lines: between text and textSecondary.
    static inline const QColor labelTextColor{0x61, 0x61, 0x61};
    // Light teal behind headers, selected rows and icon circles.
    static inline const QColor primaryTintColor{0xE6, 0xF0, 0xF1};
    // Outline of an unchecked radio mark.
    static inline const QColor controlBorderColor{0xBD, 0xBD, 0xBD};
    // Soft shadow under floating bars; the shade of a pressed button.
    static inline const QColor shadowColor{0x00, 0x00, 0x00, 0x22};
    // Dimming behind modal dialogs and busy overlays, strong to faint.
    static inline const QColor scrimColor{0x00, 0x00, 0x00, 0x80};
    static inline const QColor scrimLightColor{0x00, 0x00, 0x00, 0x66};
    static inline const QColor scrimFaintColor{0x00, 0x00, 0x00, 0x4D};
    // A notice box that asks for attention (background and outline).
    static inline const QColor warningTintColor{0xFF, 0xF8, 0xE1};
    static inline const QColor warningBorderColor{0xFF, 0xE0, 0x82};
    // Behind the camera picture on the scanner screens.
    static inline const QColor cameraBackgroundColor{0x00, 0x00, 0x00};
    // Marks that tell menu entries and cards apart.
    static inline const QColor blueGreyColor{0x60, 0x7D, 0x8B};
    static inline const QColor tealColor{0x00, 0x96, 0x88};
    static inline const QColor indigoColor{0x3F, 0x51, 0xB5};
    static inline const QColor purpleColor{0x9C, 0x27, 0xB0};
    static inline const QColor pinkColor{0xE9, 0x1E, 0x63};
    // Pastel backgrounds that tell pack sizes apart; orangeTint is also the
    // pale band behind a warning.
    static inline const QColor orangeTintColor{0xFF, 0xF3, 0xE0};
    static inline const QColor purpleTintColor{0xF3, 0xE5, 0xF5};
    static inline const QColor pinkTintColor{0xFC, 0xE4, 0xEC};
    // Orange that reads on white (an open cash session, its close action),
    // and a deeper orange for warning text on its pale band (orangeTint).
    static inline const QColor warningTextColor{0xEF, 0x6C, 0x00};
    static inline const QColor warningDarkColor{0xE6, 0x51, 0x00};
    // Blue that reads on white (a closed cash session, share).
    static inline const QColor infoDarkColor{0x19, 0x76, 0xD2};
    // Pale bands behind error and success marks.
    static inline const QColor errorPaleColor{0xFF, 0xEB, 0xEE};
    static inline const QColor successPaleColor{0xE6, 0xF4, 0xEA};
    // The wallets' own colours on the cash summary.
    static inline const QColor yapeColor{0x6A, 0x1B, 0x9A};
    static inline const QColor plinColor{0x00, 0x83, 0x8F};
    // The accents that category cards take in turn.
    static QVariantList categoryAccents()
    {
        return {QColor(0x5C, 0x6B, 0xC0), QColor(0x26, 0xA6, 0x9A), warningTextColor, QColor(0x8E, 0x24, 0xAA),
                QColor(0x43, 0xA0, 0x47), QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5), QColor(0x6D, 0x4C, 0x41)};
    }
    // Error notes and remove buttons: pressed, their border,
    static inline const QColor errorLightPressedColor{0xFF, 0xCD, 0xD2};
    static inline const QColor errorBorderColor{0xEF, 0x9A, 0x9A};
    // and dark red text on them.
    static inline const QColor errorDarkColor{0xB7, 0x1C, 0x1C};
    // Near-black headings and fields of the sign-in screen.
    static inline const QColor textDarkColor{0x18, 0x17, 0x1E};
    // A grey between the text colours: category names.
    static inline const QColor greyDarkColor{0x42, 0x42, 0x42};
    // A border a step darker than `border` (the post-sale dialog's boxes).
    static inline const QColor borderStrongColor{0xD5, 0xD5, 0xD5};
    // The help note of the frame: its light blue box and its dark blue text.
    static inline const QColor helpBackgroundColor{0xBB, 0xDE, 0xFB};
    static inline const QColor helpTextColor{0x0D, 0x47, 0xA1};
    // The warm off-white of the top bar's account and sync area.
    static inline const QColor creamColor{0xFF, 0xF8, 0xE7};
    // The dark gold of the top bar's "pending sync" label.
    static inline const QColor syncPendingColor{0xB8, 0x86, 0x0B};
    // The borders of the unit chooser's card tints.
    static inline const QColor tintBlueBorderColor{0x90, 0xCA, 0xF9};
    static inline const QColor tintPurpleBorderColor{0xCE, 0x93, 0xD8};
    static inline const QColor tintTealBorderColor{0x80, 0xCB, 0xC4};
    static inline const QColor tintOrangeBorderColor{0xFF, 0xCC, 0x80};
    static inline const QColor tintPinkBorderColor{0xF4, 0x8F, 0xB1};
    // The customer list's avatar colours (with primary, accent and info).
    static inline const QColor avatarGreenColor{0x43, 0xA0, 0x47};
    static inline const QColor avatarBlueColor{0x1E, 0x88, 0xE5};
    static inline const QColor avatarPurpleColor{0x8E, 0x24, 0xAA};
    static inline const QColor avatarPinkColor{0xD8, 0x1B, 0x60};
    static inline const QColor avatarRedColor{0xE5, 0x39, 0x35};
    static inline const QColor avatarTealColor{0x4D, 0xB6, 0xAC};

    // Contrast of two opaque colours, from 1 (same) to 21 (black on white).
    static double contrastRatio(const QColor &a, const QColor &b)
    {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // A translucent colour as it shows over an opaque one.
    static QColor over(const QColor &top, const QColor &below)
    {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                                float(top.greenF() * a + below.greenF() * (1 - a)),
                                float(top.blueF() * a + below.blueF() * (1 - a)));
    }

    // The colour to draw text of colour `fg` on `bg` (a translucent `bg` is
    // taken over white): `fg` itself when it reads well enough, otherwise
    // the same hue darkened until it does.
    Q_INVOKABLE static QColor readableOn(const QColor &fg, const QColor &bg, double minRatio = 4.5)
    {
        if (!fg.isValid())
            return fg;
        const QColor base = over(bg.isValid() ? bg : surfaceColor, surfaceColor);
        QColor c = over(fg, base);
        for (int i = 0; i < 100 && contrastRatio(c, base) < minRatio; ++i)
            c = QColor::fromRgbF(float(c.redF() * 0.95), float(c.greenF() * 0.95), float(c.blueF() * 0.95));
        return c;
    }

    // The text colour for a filled `bg`: white when it reads well enough,
    // else the dark text colour, else black.
    Q_INVOKABLE static QColor textOn(const QColor &bg, double minRatio = 4.5)
    {
        const QColor base = over(bg, surfaceColor);
        const QColor white{0xFF, 0xFF, 0xFF};
        if (contrastRatio(white, base) >= minRatio)
            return white;
        if (contrastRatio(textColor, base) >= minRatio)
            return textColor;
        return contrastRatio(white, base) >= contrastRatio(QColor(Qt::black), base) ? white : QColor(Qt::black);
    }

    static constexpr int radiusSize = 12;
    static constexpr int fieldRadiusSize = 10;
    static constexpr int fontSizeDefault = 14;

private:
    static double channel(double c)
    {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    static double luminance(const QColor &c)
    {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    }
};
