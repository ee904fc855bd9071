#pragma once

#include <QDate>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The small rules of the shared widgets, for the views (singleton `WidgetRules`).
class WidgetRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WidgetRules(QObject *parent = nullptr) : QObject(parent) {}

    // What the page selector shows between its arrows for page `current` of
    // `total`: page numbers, with 0 for an ellipsis. Empty for one page or none.
    Q_INVOKABLE static QVariantList pageWindow(int current, int total);
    // The hint of the date-range field: "dd/MM/yyyy - dd/MM/yyyy",
    // "Desde: …", "Hasta: …" or "Seleccionar rango de fechas".
    Q_INVOKABLE static QString dateRangeText(const QDate &start, const QDate &end);
};
