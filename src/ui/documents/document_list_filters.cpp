/*
 * Keeps the filter choices of the documents list and turns them into query values in the
 * repository's documents context. The setters only change fields and send signals; the user's
 * choices reach the repository when applyFilters runs, which then asks the owner to load the first
 * page again. The owner's mode adds its own limit: notes mode keeps to type "80" and electronic
 * mode excludes it. loadSeries hands the type codes found in the series to loadFilteredCatalogs,
 * so the type picker offers only types that have a series.
 */
#include "document_list_filters.h"

#include "documents_controller.h"

#include "core/property_update.h"
#include "ui/widgets/record_maps.h"
#include "ui/widgets/date_range_picker_state.h"
#include "ui/widgets/screen_support.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "remote/catalogs_repository.h"
#include "remote/document_repository.h"
#include "remote/serie_repository.h"

#include <QPointer>

namespace {

// Called only inside catch blocks, since it is given no exception and relies on the current one.
QString filterError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

// The type code that divides the modes: notes mode asks for it, electronic mode excludes it.
const QString kNoteType = QStringLiteral("80");

// "2024-05-01T00:00:00.000", local time.
QString isoLocal(const QDateTime &value)
{
    // Converted to local time first because the text carries no zone: on a device five hours
    // behind UTC, 05:00 UTC is written as 00:00.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

// The owner is also the QObject parent and deletes this object with itself. Either repository may
// be null; the two load functions check for that and report it as a failed load.
DocumentListFilters::DocumentListFilters(DocumentsController *owner)
    : QObject(owner),
      m_owner(owner),
      m_catalogsRepository(Container::findOrNull<CatalogsRepository>()),
      m_serieRepository(Container::findOrNull<SerieRepository>())
{
}

bool DocumentListFilters::showTypeFilter() const
{
    return m_owner->mode() != DocumentsController::NotesMode;
}

// An empty type means no restriction, so the whole list is returned.
QList<Serie> DocumentListFilters::filteredSeries() const
{
    if (m_selectedDocumentTypeId.isEmpty())
        return m_series;
    QList<Serie> out;
    for (const Serie &serie : m_series) {
        if (serie.documentTypeId == m_selectedDocumentTypeId)
            out.append(serie);
    }
    return out;
}

// The series number serves as both id and description, because the selected series is kept and
// sent to the repository as that number.
QVariantList DocumentListFilters::seriesOptions() const
{
    QVariantList out;
    for (const Serie &serie : filteredSeries())
        out.append(QVariantMap{{QStringLiteral("id"), serie.number}, {QStringLiteral("description"), serie.number}});
    return out;
}

void DocumentListFilters::setSelectedDocumentTypeId(const QString &id)
{
    // The series options depend on the type, so they are announced again, but only when the type
    // really changed. The selected series is left alone; updateAvailableSeries is what picks a new
    // one.
    if (updateProperty(this, m_selectedDocumentTypeId, id, &DocumentListFilters::filtersChanged))
        emit optionsChanged();
}

void DocumentListFilters::setSelectedSeries(const QString &code)
{
    updateProperty(this, m_selectedSeries, code, &DocumentListFilters::filtersChanged);
}

void DocumentListFilters::setSelectedStateTypeId(const QString &id)
{
    updateProperty(this, m_selectedStateTypeId, id, &DocumentListFilters::filtersChanged);
}

// Sends the signal on every call, even for the same customer, unlike the setters that go through
// updateProperty.
void DocumentListFilters::setSelectedCustomer(std::optional<Person> customer)
{
    m_selectedCustomer = std::move(customer);
    emit filtersChanged();
}

QVariantMap DocumentListFilters::selectedCustomerRow() const
{
    if (!m_selectedCustomer)
        return {};
    QVariantMap row = m_selectedCustomer->toMapForDb();
    // Written after the other fields so that the row has an id in any case. A customer without one
    // gets 0, which applyFilters does not use as an id.
    row.insert(QStringLiteral("id"), m_selectedCustomer->id ? QVariant(*m_selectedCustomer->id) : QVariant(0));
    return row;
}

void DocumentListFilters::setSelectedCustomerRow(const QVariantMap &row)
{
    if (row.isEmpty()) {
        setSelectedCustomer(std::nullopt);
        return;
    }
    try {
        // A row that cannot be read as a person clears the filter, so the previous customer does
        // not stay selected behind a failed choice.
        setSelectedCustomer(Person::fromMap(row));
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Cliente no válido para el filtro: ") + filterError());
        setSelectedCustomer(std::nullopt);
    }
}

void DocumentListFilters::setStartDate(const QDateTime &date)
{
    updateProperty(this, m_startDate, date, &DocumentListFilters::filtersChanged);
}

void DocumentListFilters::setEndDate(const QDateTime &date)
{
    updateProperty(this, m_endDate, date, &DocumentListFilters::filtersChanged);
}

// A null or undefined value from QML becomes an invalid date, meaning that side of the range is
// open. Each side has its own setter, so a change of both sends filtersChanged twice.
void DocumentListFilters::setDateRange(const QVariant &start, const QVariant &end)
{
    const auto toDate = [](const QVariant &value) {
        return value.isValid() && !value.isNull() ? value.toDateTime() : QDateTime();
    };
    setStartDate(toDate(start));
    setEndDate(toDate(end));
}

void DocumentListFilters::setNumberText(const QString &text)
{
    updateProperty(this, m_numberText, text, &DocumentListFilters::filtersChanged);
}

void DocumentListFilters::setShowFilters(bool on)
{
    updateProperty(this, m_showFilters, on, &DocumentListFilters::showFiltersChanged);
}

// ---- modes and filters ----------------------------------------------------------

void DocumentListFilters::writeModeFilters()
{
    // Sets the order, newest issue date first, and the mode's type limit. In modes other than
    // these two, the type keys are left as they are.
    const auto repository = m_owner->repository();
    const QString mode = m_owner->mode();
    repository->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("date_of_issue"), DocumentRepository::DocumentsContext);
    repository->setFilterForContext(QStringLiteral("orderDir"), QStringLiteral("DESC"), DocumentRepository::DocumentsContext);
    if (mode == DocumentsController::NotesMode)
        repository->setFilterForContext(QStringLiteral("document_type_id"), kNoteType, DocumentRepository::DocumentsContext);
    else if (mode == DocumentsController::ElectronicMode)
        repository->setFilterForContext(QStringLiteral("exclude_document_type_id"), kNoteType, DocumentRepository::DocumentsContext);
}

void DocumentListFilters::startMode()
{
    // The field is assigned directly, so no filtersChanged is sent from here. The other choices,
    // such as dates and customer, are kept.
    m_selectedDocumentTypeId.clear();
    writeModeFilters();
    if (m_owner->mode() == DocumentsController::NotesMode)
        m_selectedDocumentTypeId = kNoteType;
}

void DocumentListFilters::applyFilters()
{
    try {
        const auto repository = m_owner->repository();
        const QString mode = m_owner->mode();
        // Most empty choices are written as an invalid QVariant instead of being skipped, because
        // the context keeps its values between calls and an earlier filter would otherwise stay in
        // force.
        const auto set = [&repository](const QString &key, const QVariant &value) {
            repository->setFilterForContext(key, value, DocumentRepository::DocumentsContext);
        };
        // A chosen type goes before the mode's rule. With "01" chosen in electronic mode,
        // document_type_id becomes "01" and the exclusion is not touched; with nothing chosen,
        // "80" is excluded and document_type_id is emptied.
        if (!m_selectedDocumentTypeId.isEmpty()) {
            set(QStringLiteral("document_type_id"), m_selectedDocumentTypeId);
        } else if (mode == DocumentsController::ElectronicMode) {
            set(QStringLiteral("exclude_document_type_id"), kNoteType);
            set(QStringLiteral("document_type_id"), QVariant());
        } else if (mode == DocumentsController::NotesMode) {
            set(QStringLiteral("document_type_id"), kNoteType);
        } else {
            set(QStringLiteral("document_type_id"), QVariant());
        }
        set(QStringLiteral("series"), m_selectedSeries.isEmpty() ? QVariant() : QVariant(m_selectedSeries));

        // A device with its own database stores the customer's local id in
        // its documents; the shop server is asked by back-office id.
        QVariant customer;
        // For a customer with id 7 and remoteId 120, mode 1 sends 120 and other modes send 7.
        // Neither falls back on the other: a missing or zero id leaves the value empty.
        if (m_selectedCustomer) {
            if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 1) {
                if (m_selectedCustomer->remoteId && *m_selectedCustomer->remoteId > 0)
                    customer = *m_selectedCustomer->remoteId;
            } else if (m_selectedCustomer->id && *m_selectedCustomer->id > 0) {
                customer = *m_selectedCustomer->id;
            }
        }
        set(QStringLiteral("customer_id"), customer);
        set(QStringLiteral("state_type_id"),
            m_selectedStateTypeId.isEmpty() ? QVariant() : QVariant(m_selectedStateTypeId));

        // One date is enough to filter, since the open side is filled in. With only an end date,
        // the range starts at 2020-01-01T00:00:00.000; with only a start date, it ends at the
        // moment the filters are applied and does not move on afterwards.
        if (m_startDate.isValid() || m_endDate.isValid()) {
            const QDateTime start = m_startDate.isValid() ? m_startDate : QDateTime(QDate(2020, 1, 1), QTime(0, 0));
            const QDateTime end = m_endDate.isValid() ? DateRangePickerState::wholeDayEnd(m_endDate)
                                                      : DateTime::now().toQDateTime();
            set(QStringLiteral("date_of_issue"),
                QVariantMap{{QStringLiteral("start"), isoLocal(start)}, {QStringLiteral("end"), isoLocal(end)}});
        } else {
            set(QStringLiteral("date_of_issue"), QVariant());
        }
        // A number of spaces alone counts as no filter. The field keeps the text as typed; only
        // the query value is trimmed.
        const QString number = m_numberText.trimmed();
        set(QStringLiteral("number"), number.isEmpty() ? QVariant() : QVariant(number));

        // Comes after all the keys are written, so that the reload sees the complete set. The
        // panel closes last, and stays open when an exception leaves this block earlier.
        m_owner->reloadFirstPage(std::nullopt, QStringLiteral("Error al aplicar filtros"));
        setShowFilters(false);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al aplicar filtros: ") + filterError());
        m_owner->showErrorLater(QStringLiteral("Error al aplicar filtros"));
    }
}

void DocumentListFilters::resetFilters()
{
    // The fields are assigned directly and announced once below; going through the setters would
    // send a signal for each change.
    m_selectedDocumentTypeId = m_owner->mode() == DocumentsController::NotesMode ? kNoteType : QString();
    m_selectedSeries.clear();
    m_selectedStateTypeId.clear();
    m_selectedCustomer.reset();
    m_startDate = QDateTime();
    m_endDate = QDateTime();
    m_numberText.clear();
    // Clearing also removes the order and the mode's type limit, so writeModeFilters must follow.
    // In the reverse order, notes mode would lose its restriction to "80" until the next apply.
    m_owner->repository()->clearFiltersForContext(DocumentRepository::DocumentsContext);
    writeModeFilters();
    emit filtersChanged();
    // The type may have changed, and the list of series offered changes with it.
    emit optionsChanged();
    m_owner->reloadFirstPage(QString(), QStringLiteral("Error al limpiar filtros"));
    setShowFilters(false);
}

// Selects the first loaded series of the type: with F001 and F002 both of type "01", the code "01"
// selects F001. An empty code keeps the current selection, while a code without a series clears
// it.
void DocumentListFilters::updateAvailableSeries(const QString &code)
{
    if (code.isEmpty())
        return;
    QString first;
    for (const Serie &serie : m_series) {
        if (serie.documentTypeId == code) {
            first = serie.number;
            break;
        }
    }
    setSelectedSeries(first);
}

QCoro::Task<void> DocumentListFilters::loadSeries()
{
    QPointer<DocumentListFilters> self(this);
    QStringList codes;
    try {
        // Thrown inside the try, so a missing repository takes the same path as a failed load.
        if (!m_serieRepository)
            throw AppException(QStringLiteral("SerieRepository no está registrado"));
        // Held in a local until the check below, because m_series no longer exists if this object
        // was deleted during the wait.
        const QList<Serie> loaded = co_await m_serieRepository->getSeries();
        if (!self)
            co_return;
        m_series = loaded;
        // Gathers each type code once, in the order of the series, leaving out series without a
        // type.
        for (const Serie &serie : m_series) {
            if (!serie.documentTypeId.isEmpty() && !codes.contains(serie.documentTypeId))
                codes.append(serie.documentTypeId);
        }
    } catch (...) {
        const QString error = filterError();
        Logger::shared()->error(QStringLiteral("Error al cargar las series: ") + error);
        if (!self)
            co_return;
        m_series.clear();
        showSnackbarNow(QStringLiteral("Error al cargar las series: ") + error, SnackbarType::error);
    }
    emit optionsChanged();
    // Also runs after a failed load. The codes are then empty, so the state options are still
    // filled while the type options end up empty.
    co_await loadFilteredCatalogs(codes);
}

// The codes are taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<void> DocumentListFilters::loadFilteredCatalogs(QStringList codes)
{
    QPointer<DocumentListFilters> self(this);
    try {
        if (!m_catalogsRepository)
            throw AppException(QStringLiteral("CatalogsRepository no está registrado"));
        const QList<QVariantMap> types =
            co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("cat_document_types"));
        const QList<QVariantMap> states =
            co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("state_types"));
        if (!self)
            co_return;
        // Read after the awaits, so the options follow the mode in force when the catalogues
        // arrive.
        const QString mode = m_owner->mode();
        m_stateTypeOptions = RecordMaps::pickerEntries(states);
        m_documentTypeOptions.clear();
        for (const QVariantMap &row : types) {
            const QVariant id = row.value(QStringLiteral("id"));
            if (!id.isValid() || id.isNull())
                continue;
            const QString code = id.toString();
            // With codes "01" and "80", electronic mode keeps only "01" and notes mode only "80";
            // other modes keep both. Types without a series are dropped in any mode.
            if (!codes.contains(code))
                continue;
            if (mode == DocumentsController::NotesMode && code != kNoteType)
                continue;
            if (mode == DocumentsController::ElectronicMode && code == kNoteType)
                continue;
            m_documentTypeOptions.append(RecordMaps::pickerEntry(row));
        }
        // Restores the fixed type when the selection is empty, so that the picker shows the type
        // that notes mode filters by.
        if (mode == DocumentsController::NotesMode && m_selectedDocumentTypeId.isEmpty()) {
            m_selectedDocumentTypeId = kNoteType;
            emit filtersChanged();
        }
        emit optionsChanged();
    } catch (...) {
        const QString error = filterError();
        Logger::shared()->error(QStringLiteral("Error al cargar catálogo filtrado: ") + error);
        // The owner is reached through a member, so it is used only while this object exists; the
        // log line above needs no such check.
        if (self)
            m_owner->showErrorLater(QStringLiteral("Error al cargar tipos de comprobantes: ") + error);
    }
}
