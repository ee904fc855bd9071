#pragma once

#include <QColor>
#include <QObject>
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
    static constexpr int radiusSize = 12;
    static constexpr int fieldRadiusSize = 10;
    static constexpr int fontSizeDefault = 14;
};
