/*
 * Loads the rows that the category and customer picker dialogs list, and keeps one registered
 * controller per dialog. Opening a dialog finds or registers its controller under a tag and starts
 * a load without awaiting it; closing removes it from the container. Each load goes from load()
 * through the subclass's fetchPage() to a repository, whose records become maps. The result
 * replaces the stored rows, gets the all entry at its head and is then announced to the views.
 */
#include "picker_dialog_controller.h"

#include "core/property_update.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"

#include "remote/category_repository.h"
#include "remote/person_repository.h"

#include "models/category.h"
#include "models/person.h"

#include <QPointer>

#include <stdexcept>

namespace {

template<typename Repo>
std::shared_ptr<Repo> repository(const char *name)
{
    // Checked first so that the exception names the repository; load() catches it and writes it to
    // the log.
    if (!Container::isRegistered<Repo>())
        throw std::runtime_error(std::string(name) + " no está registrado");
    return Container::find<Repo>();
}

// The record's columns with its local id under "id".
template<typename T>
QVariantMap rowOf(const T &record)
{
    // The explicit insert sets "id" last, whatever toMapForDb() put there; a record without an id
    // gets an invalid QVariant, which addTodosOption() tells apart from 0.
    QVariantMap row = record.toMapForDb();
    row.insert(QStringLiteral("id"), record.id ? QVariant(*record.id) : QVariant());
    return row;
}

// The rows a dialog lists for `query`, from the repository `Repo`.
template<typename Repo>
QCoro::Task<QList<QVariantMap>> dialogRows(const char *name, QString query)
{
    // Looked up inside the coroutine, so a missing registration travels through the task to the
    // co_await in load().
    auto repo = repository<Repo>(name);
    const auto page = co_await repo->fetchDialogItems(query);
    QList<QVariantMap> rows;
    for (const auto &record : page.data)
        rows << rowOf(record);
    co_return rows;
}

template<typename Controller>
Controller *openTagged()
{
    if (!Container::isRegistered<Controller>(Controller::Tag)) {
        // Deletion goes through deleteLater() because a load or a QML binding may still be running
        // on the object when the last reference goes.
        std::shared_ptr<Controller> made(new Controller, [](Controller *c) { c->deleteLater(); });
        // The object has no parent and reaches QML as an invokable's return value, so without this
        // the QML engine could take ownership and delete it.
        QQmlEngine::setObjectOwnership(made.get(), QQmlEngine::CppOwnership);
        Container::put(made, Controller::Tag);
    }
    Controller *controller = Container::find<Controller>(Controller::Tag).get();
    // Runs for an already registered controller too, so reopening a dialog reloads its rows.
    detached(controller->fetchFirstPage(), QStringLiteral("picker"));
    return controller;
}

} // namespace

PickerDialogController::PickerDialogController(QObject *parent) : QObject(parent) {}

PickerDialogController::~PickerDialogController() = default;

QVariantList PickerDialogController::itemsVariant() const
{
    QVariantList out;
    for (const QVariantMap &row : m_items)
        out << row;
    return out;
}

void PickerDialogController::setLoading(bool loading)
{
    updateProperty(this, m_loading, loading, &PickerDialogController::isLoadingChanged);
}

void PickerDialogController::addTodosOption()
{
    // An invalid id also converts to 0, so isValid() keeps a row without an id from passing for
    // the all entry.
    for (const QVariantMap &row : m_items)
        if (row.value(QStringLiteral("id")).toLongLong() == 0 && row.value(QStringLiteral("id")).isValid())
            return;
    m_items.prepend(allEntry());
}

QCoro::Task<void> PickerDialogController::fetchFirstPage()
{
    return load(m_searchText, QStringLiteral("Error inesperado en ") + firstLoadName() + QStringLiteral(": "));
}

QCoro::Task<void> PickerDialogController::refreshData(QString query)
{
    return load(std::move(query), QStringLiteral("Error inesperado en refreshData: "));
}

void PickerDialogController::search(const QString &query)
{
    detached(refreshData(query), QStringLiteral("picker search"));
}

QCoro::Task<void> PickerDialogController::load(QString query, QString failureText)
{
    // The controller can be destroyed while the fetch is suspended; no member may be touched after
    // the co_await until this pointer is checked.
    QPointer<PickerDialogController> self(this);
    setLoading(true);
    QList<QVariantMap> rows;
    bool failed = false;
    try {
        rows = co_await fetchPage(query);
    } catch (...) {
        failed = true;
        Logger::shared()->error(failureText + Logger::describeCurrentException());
    }
    if (!self)
        co_return;
    // A failure drops the earlier rows as well, leaving just the all entry added next.
    m_items = failed ? QList<QVariantMap>() : rows;
    addTodosOption();
    emit itemsChanged();
    setLoading(false);
}

// ---- categories -------------------------------------------------------------------

CategoryDialogController *CategoryDialogController::open()
{
    return openTagged<CategoryDialogController>();
}

void CategoryDialogController::close()
{
    Container::remove<CategoryDialogController>(Tag, true);
}

QCoro::Task<QList<QVariantMap>> CategoryDialogController::fetchPage(QString query)
{
    return dialogRows<CategoryRepository>("CategoryRepository", std::move(query));
}

QVariantMap CategoryDialogController::allEntry() const
{
    // Built as a record and passed through rowOf(), so it carries the same columns as the fetched
    // rows.
    Category all;
    all.id = 0;
    all.name = QStringLiteral("Todas");
    all.status = true;
    all.syncStatus = QStringLiteral("SYNCED");
    return rowOf(all);
}

// ---- customers --------------------------------------------------------------------

CustomerDialogController *CustomerDialogController::open()
{
    return openTagged<CustomerDialogController>();
}

void CustomerDialogController::close()
{
    Container::remove<CustomerDialogController>(Tag, true);
}

QCoro::Task<QList<QVariantMap>> CustomerDialogController::fetchPage(QString query)
{
    return dialogRows<PersonRepository>("PersonRepository", std::move(query));
}

QVariantMap CustomerDialogController::allEntry() const
{
    Person all;
    all.id = 0;
    all.number = QString();
    all.name = QStringLiteral("Todos");
    all.enabled = true;
    all.identityDocumentTypeId = QString();
    all.identityDocumentType = QString();
    all.type = QString();
    all.status = true;
    all.syncStatus = QStringLiteral("SYNCED");
    return rowOf(all);
}
