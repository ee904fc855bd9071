/*
 * Works out, from its arguments alone, the page buttons and the date-range hint that the views
 * show.
 */
#include "widget_rules.h"

#include <algorithm>

QVariantList WidgetRules::pageWindow(int current, int total)
{
    QVariantList shown;
    if (total <= 1)
        return shown;
    int start = std::max(1, current - 1);
    int end = start + 2;
    // Near the last page the three-page window slides back to stay full: page 10 of 10 starts as 9
    // to 11, becomes 8 to 10, and the list is 1, 0, 8, 9, 10.
    if (end > total) {
        end = total;
        start = std::max(1, total - 2);
    }
    if (start > 1) {
        shown << 1;
        if (start > 2)
            shown << 0;
    }
    for (int page = start; page <= end; ++page)
        shown << page;
    if (end < total) {
        if (end < total - 1)
            shown << 0;
        shown << total;
    }
    return shown;
}

QString WidgetRules::dateRangeText(const QDate &start, const QDate &end)
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    if (start.isValid() && end.isValid())
        return start.toString(format) + QStringLiteral(" - ") + end.toString(format);
    if (start.isValid())
        return QStringLiteral("Desde: ") + start.toString(format);
    if (end.isValid())
        return QStringLiteral("Hasta: ") + end.toString(format);
    return QStringLiteral("Seleccionar rango de fechas");
}
