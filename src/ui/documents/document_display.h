#pragma once

#include "models/document.h"
#include "models/document_item.h"

#include <QString>
#include <QVariantMap>

// The texts and colours the documents list and its dialogs show for a
// document, worked out here so that the views only draw them.
namespace DocumentDisplay {

// "Factura", "Boleta", "Nota Crédito", "Nota Débito", "Nota de Venta",
// else "Documento".
QString typeName(const QString &code);
// The card's type icon (a name of the screen's icon set).
QString typeIcon(const QString &code);
// The word of a shared document's message: "Factura", "Boleta", "Nota de
// venta", else "comprobante".
QString shareWord(const QString &code);
// The state badge: {text, color, background}; compared exactly.
QVariantMap statusInfo(const QString &stateDescription);
// The sync badge: {text, color, background, icon, tooltip}.
QVariantMap syncStatusInfo(const QString &syncStatus);
// "dd/MM/yyyy".
QString formatDate(const DateTime &date);
// "--:--" for an empty text, "hh:mm AM/PM" for a time, else the text.
QString formatTime(const QString &time);
// The eight card colours, by index mod 8.
QString cardColor(int index);
// The payments dialog's name of a stored payment method: "01" "Efectivo"
// ... "05" "Yape/Plin", then the receipt's names ("14" "Yape", "15" "Plin",
// "06" "Transferencia"), "Otro" for a code neither knows.
QString paymentMethodName(const QString &code);
// The name of a line from its item snapshot (also for quotation lines).
QString lineName(const DocumentItem &line);
QString lineName(const QVariant &snapshot, const std::optional<QString> &namePdf);

// One list row: the document's texts for a card and a table row.
QVariantMap row(const Document &document, int index);

} // namespace DocumentDisplay
