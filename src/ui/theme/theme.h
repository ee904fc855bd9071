#pragma once

#include <QColor>
#include <QObject>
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
    // Sale screen, payment, frame, sign-in and splash.
    Q_PROPERTY(QColor errorLight MEMBER errorLightColor CONSTANT)
    Q_PROPERTY(QColor errorLightPressed MEMBER errorLightPressedColor CONSTANT)
    Q_PROPERTY(QColor errorBorder MEMBER errorBorderColor CONSTANT)
    Q_PROPERTY(QColor errorDark MEMBER errorDarkColor CONSTANT)
    Q_PROPERTY(QColor primaryTint MEMBER primaryTintColor CONSTANT)
    Q_PROPERTY(QColor textDark MEMBER textDarkColor CONSTANT)
    Q_PROPERTY(QColor greyDark MEMBER greyDarkColor CONSTANT)
    Q_PROPERTY(QColor greyMedium MEMBER greyMediumColor CONSTANT)
    Q_PROPERTY(QColor greyLight MEMBER greyLightColor CONSTANT)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrongColor CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadowColor CONSTANT)
    Q_PROPERTY(QColor helpBackground MEMBER helpBackgroundColor CONSTANT)
    Q_PROPERTY(QColor helpText MEMBER helpTextColor CONSTANT)
    Q_PROPERTY(QColor cream MEMBER creamColor CONSTANT)
    Q_PROPERTY(QColor syncPending MEMBER syncPendingColor CONSTANT)
    Q_PROPERTY(QColor tintPurple MEMBER tintPurpleColor CONSTANT)
    Q_PROPERTY(QColor tintOrange MEMBER tintOrangeColor CONSTANT)
    Q_PROPERTY(QColor tintPink MEMBER tintPinkColor CONSTANT)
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
    // Sale screen, frame and sign-in: light red backgrounds of error notes and remove buttons,
    static inline const QColor errorLightColor{0xFF, 0xEB, 0xEE};
    // the same pressed, the border of an error note,
    static inline const QColor errorLightPressedColor{0xFF, 0xCD, 0xD2};
    static inline const QColor errorBorderColor{0xEF, 0x9A, 0x9A};
    // and dark red text on them.
    static inline const QColor errorDarkColor{0xB7, 0x1C, 0x1C};
    // A pale teal behind chips and selected cards.
    static inline const QColor primaryTintColor{0xE0, 0xF2, 0xF1};
    // Near-black headings and fields of the sign-in screen.
    static inline const QColor textDarkColor{0x18, 0x17, 0x1E};
    // Greys between the text colours: category names, quick-pay labels, disabled icons.
    static inline const QColor greyDarkColor{0x42, 0x42, 0x42};
    static inline const QColor greyMediumColor{0x61, 0x61, 0x61};
    static inline const QColor greyLightColor{0xBD, 0xBD, 0xBD};
    // A border a step darker than `border` (the post-sale dialog's boxes).
    static inline const QColor borderStrongColor{0xD5, 0xD5, 0xD5};
    // Black for shadows and dimming, always used with an alpha.
    static inline const QColor shadowColor{0x00, 0x00, 0x00};
    // The help note of the frame: its light blue box and its dark blue text.
    static inline const QColor helpBackgroundColor{0xBB, 0xDE, 0xFB};
    static inline const QColor helpTextColor{0x0D, 0x47, 0xA1};
    // The warm off-white of the top bar's account and sync area.
    static inline const QColor creamColor{0xFF, 0xF8, 0xE7};
    // The dark gold of the top bar's "pending sync" label.
    static inline const QColor syncPendingColor{0xB8, 0x86, 0x0B};
    // The unit chooser's card tints (with keySpecial and primaryTint) and their borders.
    static inline const QColor tintPurpleColor{0xF3, 0xE5, 0xF5};
    static inline const QColor tintOrangeColor{0xFF, 0xF3, 0xE0};
    static inline const QColor tintPinkColor{0xFC, 0xE4, 0xEC};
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
