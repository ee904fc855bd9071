/*
 * Loads the series and document types for a payment, narrows the types to those that can be
 * issued, and holds the chosen type, series and issue date. The series must be loaded before the
 * document types, because a type is kept only if a loaded series refers to it. Filtering then
 * picks a default type, and the type in turn decides which series numbers are offered. Changing
 * the type by hand goes through the same series step. Dates are checked against a short window
 * ending today, which is worked out again on each call.
 */
#include "payment_document_choice.h"

#include "ui/widgets/screen_support.h"

#include "sale/sale_cart.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "remote/catalogs_repository.h"
#include "remote/serie_repository.h"

#include <QPointer>

#include <algorithm>

namespace {

// Converts to local time first, so the day shown is the local one, and pads with zeros: year 2024,
// month 3, day 5 gives "2024-03-05".
QString dateText(const DateTime &date)
{
    const DateTime::Fields f = date.toLocal().fields();
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

DateTime todayMidnight()
{
    const DateTime::Fields f = DateTime::now().toLocal().fields();
    return DateTime::local(f.year, f.month, f.day).value_or(DateTime::now());
}

// Lower end of the date window, three days before today: on the 20th it is the 17th, so four
// calendar days can be chosen.
DateTime firstAllowed()
{
    const DateTime::Fields f = DateTime::now().toLocal().fields();
    return DateTime::local(f.year, f.month, f.day - 3).value_or(DateTime::now());
}

} // namespace

// The date starts as the current moment, time of day included, without passing through setDate().
// The series repository may be null here; loadSeries() reports that.
PaymentDocumentChoice::PaymentDocumentChoice(QObject *parent)
    : PaymentLines(parent),
      m_serieRepository(Container::findOrNull<SerieRepository>()),
      m_selectedDate(DateTime::now())
{
}

PaymentDocumentChoice::~PaymentDocumentChoice() = default;

// Looked up on each call, so it follows whatever cart is registered at that moment. The pointer
// carries no ownership and may be null, so callers test it.
SaleCart *PaymentDocumentChoice::cart()
{
    return Container::findOrNull<SaleCart>().get();
}

QCoro::Task<void> PaymentDocumentChoice::loadSeries()
{
    // The controller can be destroyed while the request is awaited; the guard is tested before
    // members are touched again.
    QPointer<PaymentDocumentChoice> self(this);
    QList<Serie> series;
    // The error is kept as text so that the guard below runs before the logger is used.
    QString failure;
    try {
        if (!m_serieRepository)
            throw AppException(QStringLiteral("no hay repositorio de series"));
        series = co_await m_serieRepository->getSeries();
    } catch (...) {
        failure = currentErrorText();
    }
    if (!self)
        co_return;
    // Cleared before the failure test, so a failed reload leaves no series, and the type filter
    // will then keep no types.
    m_seriesList.clear();
    if (!failure.isEmpty()) {
        m_logger->error(QStringLiteral("Error al cargar las series: ") + failure);
        showSnackbarNow(QStringLiteral("Error al cargar las series: ") + failure, SnackbarType::error);
        co_return;
    }
    for (const Serie &serie : std::as_const(series)) {
        if (serie.establishmentId == m_establishmentId)
            m_seriesList.append(serie);
    }
}

QCoro::Task<void> PaymentDocumentChoice::loadDocumentTypes()
{
    QPointer<PaymentDocumentChoice> self(this);
    try {
        QList<QVariantMap> rows;
        // Without a repository the rows stay empty and the normal path runs: no types, no
        // selection and no message.
        if (m_catalogsRepository)
            rows = co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("cat_document_types"));
        if (!self)
            co_return;
        QList<CatalogSelectionItem> types;
        for (const QVariantMap &row : std::as_const(rows))
            types.append(CatalogSelectionItem::fromMap(row));
        filterAndOrderDocumentTypes(types);
        // Must follow the filter, which sets the selected type that this call reads.
        updateSeriesForDocumentType();
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error al cargar los tipos de documentos: ") + error);
        showSnackbarNow(QStringLiteral("Error al cargar los tipos de documentos: ") + error, SnackbarType::error);
    }
}

// Keeps the allowed types that have a series, orders them, then tries defaults in turn: a FACTURA
// for a customer whose document type is "6", the stored preference, "NOTA DE VENTA", and finally
// the first type left.
void PaymentDocumentChoice::filterAndOrderDocumentTypes(const QList<CatalogSelectionItem> &types)
{
    static const QStringList allowed = {QStringLiteral("FACTURA ELECTRÓNICA"),
                                        QStringLiteral("BOLETA DE VENTA ELECTRÓNICA"),
                                        QStringLiteral("NOTA DE VENTA")};
    // The index in the allowed list serves as both filter and sort rank: a description containing
    // "Nota de venta" gives 2, an unlisted one -1.
    auto position = [](const QString &description) {
        const QString upper = description.toUpper();
        for (qsizetype i = 0; i < allowed.size(); ++i) {
            if (upper.contains(allowed[i]))
                return int(i);
        }
        return -1;
    };
    QList<CatalogSelectionItem> kept;
    for (const CatalogSelectionItem &type : types) {
        const bool hasSeries = std::any_of(m_seriesList.cbegin(), m_seriesList.cend(),
                                           [&](const Serie &s) { return s.documentTypeId == type.id; });
        if (hasSeries && position(type.description) >= 0)
            kept.append(type);
    }
    // Stable, so types of equal rank keep their catalogue order.
    std::stable_sort(kept.begin(), kept.end(), [&](const CatalogSelectionItem &a, const CatalogSelectionItem &b) {
        return position(a.description) < position(b.description);
    });
    m_documentTypes = kept;

    auto firstContaining = [&](const QString &text) {
        for (qsizetype i = 0; i < m_documentTypes.size(); ++i) {
            if (m_documentTypes[i].description.toUpper().contains(text))
                return int(i);
        }
        return -1;
    };
    int index = -1;
    const SaleCart *screen = cart();
    if (screen && screen->selectedCustomerDocType() == QStringLiteral("6"))
        index = firstContaining(QStringLiteral("FACTURA"));
    if (index < 0) {
        const QString preferred = Preferences::instance()
                                      ->getStringOr(QStringLiteral("defaultReceiptType"), QStringLiteral("NOTA DE VENTA"))
                                      .toUpper();
        // An empty text is contained in every description and would select the first type,
        // skipping the fallback below.
        if (!preferred.isEmpty())
            index = firstContaining(preferred);
    }
    if (index < 0)
        index = firstContaining(QStringLiteral("NOTA DE VENTA"));
    if (index < 0 && !m_documentTypes.isEmpty())
        index = 0;
    m_selectedDocumentTypeIndex = std::max(index, 0);
    m_selectedDocumentType = index >= 0 ? std::optional(m_documentTypes[index]) : std::nullopt;
    emit documentTypesChanged();
    emit selectedDocumentTypeChanged();
}

// Rebuilds the offered numbers and preselects the first: with "B001" and "B002" loaded for the
// type, "B001" is chosen. Without a type or a matching series, both list and selection end empty.
void PaymentDocumentChoice::updateSeriesForDocumentType()
{
    m_availableSeries.clear();
    m_selectedSeries.clear();
    if (m_selectedDocumentType) {
        for (const Serie &serie : std::as_const(m_seriesList)) {
            if (serie.documentTypeId == m_selectedDocumentType->id)
                m_availableSeries.append(serie.number);
        }
        if (!m_availableSeries.isEmpty())
            m_selectedSeries = m_availableSeries.first();
    }
    // Sent once the series are in place, so listeners that read them now see those of the new
    // type.
    emit selectedDocumentTypeChanged();
}

QVariantList PaymentDocumentChoice::documentTypesModel() const
{
    QVariantList list;
    for (const CatalogSelectionItem &type : m_documentTypes) {
        QVariantMap entry = catalogEntry(type);
        entry.insert(QStringLiteral("shortName"), getDocumentShortName(type.description));
        list.append(entry);
    }
    return list;
}

// The stored index is 0 even when no type is selected, so -1 is returned for that case.
int PaymentDocumentChoice::selectedDocumentTypeIndex() const
{
    return m_selectedDocumentType ? m_selectedDocumentTypeIndex : -1;
}

QString PaymentDocumentChoice::selectedDocumentTypeId() const
{
    return m_selectedDocumentType ? m_selectedDocumentType->id : QString();
}

QVariantMap PaymentDocumentChoice::selectedDocumentTypeModel() const
{
    if (!m_selectedDocumentType)
        return {};
    QVariantMap entry = catalogEntry(*m_selectedDocumentType);
    entry.insert(QStringLiteral("shortName"), getDocumentShortName(m_selectedDocumentType->description));
    return entry;
}

QString PaymentDocumentChoice::selectedDateText() const
{
    return dateText(m_selectedDate);
}

QDateTime PaymentDocumentChoice::firstAllowedDate() const
{
    return firstAllowed().toQDateTime();
}

QString PaymentDocumentChoice::firstAllowedDateText() const
{
    return dateText(firstAllowed());
}

QDateTime PaymentDocumentChoice::lastAllowedDate() const
{
    return todayMidnight().toQDateTime();
}

QString PaymentDocumentChoice::allowedRangeText() const
{
    return QStringLiteral("Rango permitido: ") + dateText(firstAllowed()) + QStringLiteral(" hasta hoy");
}

// Matches by contained text, ignoring case: "Boleta de venta electrónica" becomes "Boleta". An
// unrecognised description is returned unchanged.
QString PaymentDocumentChoice::getDocumentShortName(const QString &description) const
{
    const QString upper = description.toUpper();
    if (upper.contains(QStringLiteral("FACTURA")))
        return QStringLiteral("Factura");
    if (upper.contains(QStringLiteral("BOLETA")))
        return QStringLiteral("Boleta");
    if (upper.contains(QStringLiteral("NOTA DE VENTA")))
        return QStringLiteral("N. Venta");
    return description;
}

// --- document type and date ----------------------------------------------------------

void PaymentDocumentChoice::selectDocumentType(int index)
{
    // An index out of range leaves the current selection untouched.
    if (index < 0 || index >= m_documentTypes.size())
        return;
    m_selectedDocumentTypeIndex = index;
    m_selectedDocumentType = m_documentTypes[index];
    // Also resets the series to the first of the type and emits the change signal.
    updateSeriesForDocumentType();
}

void PaymentDocumentChoice::setDate(const QDateTime &date)
{
    setDate(DateTime::fromQDateTime(date));
}

void PaymentDocumentChoice::setDate(const DateTime &date)
{
    const DateTime first = firstAllowed();
    // Compares moments, not calendar days: today is accepted as its midnight. A refused date keeps
    // the previous one and emits nothing.
    if (date > todayMidnight() || date < first) {
        showSnackbarNow(QStringLiteral("Solo se permiten fechas desde ") + dateText(first)
                            + QStringLiteral(" hasta hoy"),
                        SnackbarType::warning);
        return;
    }
    m_selectedDate = date.toLocal();
    emit selectedDateChanged();
}

