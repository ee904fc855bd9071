#pragma once

#include "models/company.h"
#include "models/document.h"

#include <QString>
#include <QVariantMap>

// The text of a sales document's own QR, the same on the receipt and in the
// PDF:
// - the document's hash, when it has one;
// - else, when a validation address is set, that address + "/validar?doc="
//   + series + "-" + number (not padded);
// - else the tax authority's standard content of a printed electronic
//   receipt: RUC|document type|series|number|IGV|total|date of issue|
//   customer identity type|customer number| with the amounts to two
//   decimals and the date as YYYY-MM-DD.
namespace DocumentQr {

// The document's "data_json" as a map (empty when absent or not an object).
QVariantMap dataOf(const Document &document);

QString text(const Company &company, const Document &document, const QString &validationUrl);

// The standard content alone (a hash, when the document has one, closes it
// as one more field).
QString standardContent(const Company &company, const Document &document);

} // namespace DocumentQr
