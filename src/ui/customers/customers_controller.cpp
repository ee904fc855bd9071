/*
 * Keeps the loaded customers for the views and carries out saving and deleting through the person
 * repository. Rows arrive by a stream: a refresh asks the repository for a page, and the listener
 * set up in onInit hands the result to setCustomers, which notifies the views. A save or a
 * deletion writes first, then syncs, refreshes page 1 and announces the change to other lists.
 * These steps are coroutines, so the controller may be destroyed while one waits; a QPointer taken
 * at the start tells whether members may still be touched.
 */
#include "customers_controller.h"

#include "ui/widgets/record_maps.h"
#include "core/property_update.h"
#include "ui/widgets/screen_support.h"
#include "core/data_changes.h"

#include "remote/catalogs_repository.h"
#include "remote/connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/router.h"
#include "models/app_exception.h"
#include "remote/person_repository.h"
#include "remote/service_provider.h"
#include "remote/sync_service.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace {

const QString CustomersContext = QStringLiteral("customers");
// Must equal the path registered in customers_binding.cpp; with a different text toCustomerForm
// fills the form but finds no route to open.
const QString FormRoute = QStringLiteral("/customer-form");

} // namespace

// Number, name, document type, type and sync status are put in the map even when empty, while the
// optional fields go through insertPresent and may be missing, so a view must expect undefined for
// those. The list model, customerSaved and the callback of submit share this shape.
QVariantMap CustomersController::toMap(const Person &person)
{
    using RecordMaps::insertPresent;
    QVariantMap map = RecordMaps::withIds(person);
    map.insert(QStringLiteral("number"), person.number);
    map.insert(QStringLiteral("name"), person.name);
    insertPresent(map, QStringLiteral("tradeName"), person.tradeName);
    insertPresent(map, QStringLiteral("address"), person.address);
    insertPresent(map, QStringLiteral("telephone"), person.telephone);
    insertPresent(map, QStringLiteral("email"), person.email);
    map.insert(QStringLiteral("identityDocumentTypeId"), person.identityDocumentTypeId);
    insertPresent(map, QStringLiteral("personTypeId"), person.personTypeId);
    map.insert(QStringLiteral("type"), person.type);
    map.insert(QStringLiteral("syncStatus"), person.syncStatus);
    return map;
}

// The form is a QObject child of the controller, so it lives exactly as long and needs no delete.
// The service repository may be unregistered, in which case the form gets null and offers no
// look-up. m_logger is inherited and therefore already set when it is passed on here.
CustomersController::CustomersController(QObject *parent)
    : ManagementListController(CustomersContext, parent)
    , m_repository(Container::find<PersonRepository>())
    , m_form(new CustomerForm(Container::find<CatalogsRepository>(), Container::findOrNull<ServiceRepository>(),
                              m_logger, this))
{
    placePagesIn<PersonRepository, Person>(m_repository, m_customers,
                                           [this](QList<Person> rows) { setCustomers(std::move(rows)); });
    // A customer form (the cart's, this list's, a till's) saved one.
    DataChanges::instance().onChanged(DataChanges::Kind::customers, this, [this] { return reloadShownPages(); });
    // Views bound to the loading state see it from construction on, before onInit has asked for
    // any rows.
    setLoading(true);
}

CustomersController::~CustomersController() = default;

QCoro::Task<void> CustomersController::onInit()
{
    QPointer<CustomersController> self(this);
    initList(QStringLiteral("Se generó un error al registrar el servicio de sincronización: "));
    // Listening starts before the first refresh below, so that the rows it brings find a receiver.
    listenToPages<Person>(m_repository->personsStreamForCustomers(),
                          [this](QList<Person> rows) { setCustomers(std::move(rows)); });
    // Detached rather than awaited: the catalogues need not wait for the list, and a failed list
    // load does not keep the pickers empty.
    detached(m_repository->refreshForCustomers(1), QStringLiteral("Error al cargar clientes"));
    co_await m_form->loadIdentityDocumentTypes();
    // The form dies with the controller, so m_form may not be used after the wait unless self
    // still holds. The second load needs no such check because nothing follows it.
    if (!self)
        co_return;
    co_await m_form->loadPersonTypes();
}

// ---- list ------------------------------------------------------------------------------

QCoro::Task<void> CustomersController::reloadThroughStream(int page)
{
    // Gives no rows itself; they come through the stream listened to in onInit. The search text is
    // read at the time of the call, so it has to be stored before a reload starts.
    co_await m_repository->refreshForCustomers(page, searchQuery());
}

void CustomersController::setCustomers(QList<Person> customers)
{
    // Replaces the whole list, which invalidates references into m_customers; code that waits must
    // hold its own copy of a Person.
    m_customers = std::move(customers);
    emit customersChanged();
}

QVariantList CustomersController::customersModel() const
{
    return RecordMaps::mapRows(m_customers, &CustomersController::toMap);
}

QCoro::Task<void> CustomersController::refreshData()
{
    // A reload always shows page 1.
    return reloadShownPage(1, SyncService::Model::Person, QStringLiteral("Error al refrescar clientes: "),
                           QStringLiteral("Error al cargar clientes"),
                           &CustomersController::untaggedControllerRegistered);
}

// Static and free of instance state, so a delayed message can still ask it after the controller
// that queued it is gone.
bool CustomersController::untaggedControllerRegistered()
{
    return Container::hasInstance<CustomersController>();
}

// ---- the form ----------------------------------------------------------------------------

void CustomersController::clearForm()
{
    m_form->clear();
}

void CustomersController::editCustomer(const QVariant &id)
{
    // Stays empty for a missing id and also for an id not among the loaded rows: with customers 3
    // and 5 loaded, id 7 ends in edit(nullopt), which opens a blank new customer instead of
    // reporting an error.
    std::optional<Person> customer;
    if (id.isValid() && !id.isNull()) {
        for (const Person &person : m_customers) {
            if (person.id == id.toLongLong()) {
                customer = person;
                break;
            }
        }
    }
    m_form->edit(customer);
}

void CustomersController::toCustomerForm(const QVariant &id)
{
    // The form is filled before navigating, so the screen finds the right customer when it is
    // built.
    editCustomer(id);
    Router &router = Router::current();
    if (router.hasRoute(FormRoute))
        router.toNamed(FormRoute);
}

// ---- saving -------------------------------------------------------------------------------

void CustomersController::setSaving(bool on)
{
    updateProperty(this, m_isSaving, on, &CustomersController::isSavingChanged);
}

QCoro::Task<void> CustomersController::syncAfterWrite()
{
    // Without a connection the sync is skipped unless a refresh is under way; the save or deletion
    // then goes on with local data.
    const bool online = m_connectivity && m_connectivity->isConnected();
    if (m_syncService && (online || isRefreshing()))
        co_await m_syncService->startFullBackgroundSync(
            SyncService::Options::forModel(SyncService::Model::Person, searchQuery()));
}

// Falls back to the customer passed in when there is no local store, no id, no such row or a read
// error, so a failed read cannot turn a finished save into a failure.
std::optional<Person> CustomersController::reread(const Person &saved) const
{
    const auto &store = m_repository->localDataSource();
    if (!store || !saved.id)
        return saved;
    try {
        if (auto row = store->getItemById(*saved.id))
            return row;
    } catch (...) {
        m_logger->error(QStringLiteral("Error al leer el cliente guardado: ") + currentErrorText());
    }
    return saved;
}

QCoro::Task<bool> CustomersController::submitForm(std::function<void(const Person &)> onSuccess)
{
    QPointer<CustomersController> self(this);
    // Blocks a second press while a save is running: saveCustomer raises the flag before its first
    // wait, so the second call gives false and its onSuccess is not run.
    if (m_isSaving)
        co_return false;
    if (!m_form->validate()) {
        showSnackbarNow(QStringLiteral("Formulario incompleto, Por favor complete todos los campos obligatorios."),
                        SnackbarType::error);
        co_return false;
    }
    // The mode comes from the form, not from the caller. Calling createCustomer or updateCustomer
    // directly skips both the validation above and the clearing below.
    const bool saved = m_form->isEditing() ? co_await updateCustomer(std::move(onSuccess))
                                   : co_await createCustomer(std::move(onSuccess));
    // A refused save keeps what the user typed, so it can be corrected.
    if (self && saved)
        clearForm();
    co_return saved;
}

QCoro::Task<bool> CustomersController::createCustomer(std::function<void(const Person &)> onSuccess)
{
    return saveCustomer(false, std::move(onSuccess));
}

QCoro::Task<bool> CustomersController::updateCustomer(std::function<void(const Person &)> onSuccess)
{
    return saveCustomer(true, std::move(onSuccess));
}

QCoro::Task<bool> CustomersController::saveCustomer(bool editing, std::function<void(const Person &)> onSuccess)
{
    QPointer<CustomersController> self(this);
    setLoading(true);
    setSaving(true);
    bool ok = false;
    try {
        // The Person is built from the form before the first wait, so typing while the repository
        // works does not alter what is stored.
        Person stored;
        if (editing) {
            stored = m_form->toPerson(m_form->editingCustomer().value_or(Person()));
            co_await m_repository->updatePerson(stored);
        } else {
            stored = co_await m_repository->createPersonStored(m_form->toPerson(std::nullopt));
        }
        // Repeated after each wait in this block, since the controller may have gone meanwhile.
        // Leaving early skips the flag resets at the end, which is right because there is no
        // object left to reset.
        if (!self)
            co_return false;
        co_await syncAfterWrite();
        if (!self)
            co_return false;
        // The sync may have given it its back-office id.
        stored = reread(stored).value_or(stored);
        co_await m_repository->refreshForCustomers(1);
        if (!self)
            co_return false;
        // The list behind the form shows page 1 again.
        setPages(1, 1, 1);
        // Every other list of customers follows (the customers screen after
        // the cart's form).
        detached(DataChanges::instance().changed(DataChanges::Kind::customers),
                 QStringLiteral("Error al recargar clientes"));
        safeShowSnackbar(editing ? QStringLiteral("Cliente actualizado correctamente.")
                                 : QStringLiteral("Cliente registrado con éxito."),
                         SnackbarType::success, &CustomersController::untaggedControllerRegistered);
        ok = true;
        // Listeners and onSuccess run while the form still holds the saved customer; submitForm
        // clears it after this coroutine has returned. Passing an onSuccess also takes over
        // navigation, as the route is closed just when none was given.
        emit customerSaved(toMap(stored));
        if (onSuccess)
            onSuccess(stored);
        else
            Router::current().back();
    } catch (const PersonAlreadyExistsException &error) {
        m_logger->error(QStringLiteral("Intento de crear persona duplicada: ") + error.message());
        showSnackbarNow(error.message(), SnackbarType::error);
    } catch (const PersonNotFoundException &error) {
        m_logger->error(QStringLiteral("Intento de crear persona que no existe: ") + error.message());
        showSnackbarNow(error.message(), SnackbarType::error);
    } catch (const ApiException &error) {
        m_logger->error(QStringLiteral("Se generó un error de petición API al actualizar una persona: ")
                        + error.message());
        showSnackbarNow(error.message(), SnackbarType::error);
    } catch (...) {
        // The repository has logged the cause; the user still learns that
        // nothing was saved.
        if (self)
            showSnackbarNow(QStringLiteral("Error al guardar cliente"), SnackbarType::error);
    }
    // Reached after success and after a caught error alike, so the save button is released in both
    // cases.
    if (self) {
        setSaving(false);
        setLoading(false);
    }
    co_return ok;
}

void CustomersController::submit(const QJSValue &onSuccess)
{
    std::function<void(const Person &)> callback;
    // A missing or non-callable argument leaves the callback empty, and saveCustomer then goes
    // back to the previous route. The QPointer guards the later call, which needs the live
    // controller to find its QML engine.
    if (onSuccess.isCallable()) {
        QPointer<CustomersController> self(this);
        callback = [self, onSuccess](const Person &person) {
            if (!self)
                return;
            QJSValue function = onSuccess;
            if (QJSEngine *engine = qjsEngine(self.data()))
                function.call({engine->toScriptValue(toMap(person))});
        };
    }
    detached(submitForm(std::move(callback)), QStringLiteral("Error al guardar cliente"));
}

// ---- deleting -----------------------------------------------------------------------------

QCoro::Task<void> CustomersController::deleteCustomerAsync(Person customer)
{
    QPointer<CustomersController> self(this);
    const bool confirmed = co_await confirmDeletion(
        QStringLiteral("Eliminar Cliente"),
        QStringLiteral("¿Está seguro de que desea eliminar al cliente \"") + customer.name + QStringLiteral("\"?"));
    if (!confirmed || !self)
        co_return;
    try {
        co_await m_repository->deletePerson(customer.id.value_or(0));
        if (!self)
            co_return;
        co_await syncAfterWrite();
        if (!self)
            co_return;
        co_await m_repository->refreshForCustomers(1);
        if (!self)
            co_return;
        setPages(1, 1, 1);
        detached(DataChanges::instance().changed(DataChanges::Kind::customers),
                 QStringLiteral("Error al recargar clientes"));
        safeShowSnackbar(QStringLiteral("Cliente eliminado"), SnackbarType::success,
                         &CustomersController::untaggedControllerRegistered);
    } catch (const ApiException &error) {
        m_logger->error(QStringLiteral("Se generó un error de petición API al eliminar un cliente: ")
                        + error.message());
        // An API error without text gets a general message; one reading "Sin permiso" is shown as
        // "Error: Sin permiso".
        showSnackbarNow(error.message().isEmpty() ? QStringLiteral("Error al eliminar cliente")
                                                  : QStringLiteral("Error: ") + error.message(),
                        SnackbarType::error);
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Se generó un error de tipo excepción al eliminar un cliente: ") + error);
            safeShowSnackbar(QStringLiteral("Error inesperado al eliminar cliente"), SnackbarType::error,
                             &CustomersController::untaggedControllerRegistered);
        }
    }
}

void CustomersController::deleteCustomer(const QVariant &id)
{
    // Looks among the loaded rows, so an id that is not there does nothing. The loop ends at the
    // match, and the detached coroutine goes on with its own copy.
    for (const Person &person : m_customers) {
        if (person.id == id.toLongLong()) {
            detached(deleteCustomerAsync(person), QStringLiteral("Error al eliminar cliente"));
            return;
        }
    }
}

void CustomersController::search(const QString &text)
{
    // Stored first because the reload reads the query back through searchQuery().
    setSearchQuery(text);
    detached(refreshData(), QStringLiteral("Error al buscar clientes"));
}

void CustomersController::reloadList()
{
    detached(refreshData(), QStringLiteral("Error al refrescar clientes"));
}

// The tag keeps this instance apart from the screen's own, so the cart has a separate form and
// text typed there does not disturb a customer being edited on the customers screen.
std::shared_ptr<CustomersController> ensureInlineCustomersController()
{
    return ensureSessionController<CustomersController>(QStringLiteral("Error al iniciar el formulario de clientes"),
                                                        CustomersController::InlineTag, false);
}
