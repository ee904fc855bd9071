/*
 * Finds the first place where two QVariant trees differ and turns it into a test failure that
 * names the path. Each value is reduced to a kind, kinds must match before any values are
 * compared, and maps and lists recurse with a growing path such as $.lines[2].price. The macro
 * takes the actual value first but hands the expected one to diff() first, so the message labels
 * both sides correctly.
 */
#pragma once

// Strict comparison of maps for writer tests: an integer is not a double,
// 1 is not true, and a missing key is not a null value.

#include "core/json_codec.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace TestSupport {

inline QString kindOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("bool");
    // Integer width does not matter: an int 5 and a qlonglong 5 are both "int" and compare equal,
    // while 5 against 5.0 fails as int against double.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("int");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("double");
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("list");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QStringLiteral("map");
    default:
        return QString::fromLatin1(v.typeName());
    }
}

// Empty when equal; otherwise the first difference with its path.
inline QString diff(const QVariant &expected, const QVariant &actual, const QString &path = QStringLiteral("$"))
{
    const QString ke = kindOf(expected), ka = kindOf(actual);
    if (ke != ka)
        return path + QStringLiteral(": expected kind ") + ke + QStringLiteral(" (") + expected.toString()
            + QStringLiteral("), got ") + ka + QStringLiteral(" (") + actual.toString() + QLatin1Char(')');
    if (ke == QLatin1String("map")) {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        for (auto it = e.cbegin(); it != e.cend(); ++it) {
            // Tested with contains() because value() gives an invalid variant for an absent key,
            // which would pass as equal to an expected null.
            if (!a.contains(it.key()))
                return path + QLatin1Char('.') + it.key() + QStringLiteral(": missing");
            const QString d = diff(it.value(), a.value(it.key()), path + QLatin1Char('.') + it.key());
            if (!d.isEmpty())
                return d;
        }
        // The loop above walks only the expected keys, so extra keys in the actual map need this
        // second pass.
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            if (!e.contains(it.key()))
                return path + QLatin1Char('.') + it.key() + QStringLiteral(": unexpected key");
        return {};
    }
    if (ke == QLatin1String("list")) {
        const QVariantList e = expected.toList(), a = actual.toList();
        // Equal sizes are settled first, which keeps a[i] below within range.
        if (e.size() != a.size())
            return path + QStringLiteral(": expected ") + QString::number(e.size()) + QStringLiteral(" elements, got ")
                + QString::number(a.size());
        for (int i = 0; i < e.size(); ++i) {
            const QString d = diff(e[i], a[i], path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'));
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    if (ke == QLatin1String("null"))
        return {};
    if (ke == QLatin1String("int"))
        return expected.toLongLong() == actual.toLongLong() ? QString()
            : path + QStringLiteral(": expected ") + expected.toString() + QStringLiteral(", got ") + actual.toString();
    // Exact equality without a tolerance: 0.1 + 0.2 does not match 0.3.
    if (ke == QLatin1String("double"))
        return expected.toDouble() == actual.toDouble() ? QString()
            : path + QStringLiteral(": expected ") + expected.toString() + QStringLiteral(", got ") + actual.toString();
    return expected == actual ? QString()
        : path + QStringLiteral(": expected ") + expected.toString() + QStringLiteral(", got ") + actual.toString();
}

// Reads a JSON fixture file (a golden map or a source map).
inline QVariant loadJson(const QString &path)
{
    QFile f(path);
    // qFatal ends the process, so an unreadable fixture cannot pass as an empty value.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot open fixture %s", qPrintable(path));
    return Json::decode(f.readAll());
}

} // namespace TestSupport

// On a difference QVERIFY2 returns from the function that uses the macro, so that function must
// return void.
#define POS_COMPARE_MAPS(actual, expected)                                                     \
    do {                                                                                       \
        const QString posDiff = TestSupport::diff(QVariant(expected), QVariant(actual));       \
        QVERIFY2(posDiff.isEmpty(), qPrintable(posDiff));                                       \
    } while (false)
