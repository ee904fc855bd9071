#pragma once

#include "core/money.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How the views write amounts in soles, as the singleton `Money`; the same
// texts and the same rounding as the C++ side (core/money.h):
//   Money.text(1250)       "S/ 1250.00"
//   Money.chipText(12.5)   "S/12.50"   (payment chips)
//   Money.amount(2.675)    "2.68"      (amount fields, no symbol)
// A missing value (undefined, null, text that is not a number) reads as 0.
class MoneyFormat : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Money)
    QML_SINGLETON

public:
    explicit MoneyFormat(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString text(double value) const { return Money::text(value); }
    Q_INVOKABLE QString chipText(double value) const { return Money::chipText(value); }
    Q_INVOKABLE QString amount(double value) const { return Money::amount(value); }
    Q_INVOKABLE double round(double value) const { return Money::round(value); }
};
