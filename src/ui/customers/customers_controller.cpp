#include "customers_controller.h"

#include "ui/widgets/screen_support.h"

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
const QString FormRoute = QStringLiteral("/customer-form");

std::optional<QString> optionalText(const QString &text)
{
    return text;
}

} // namespace

QVariantMap CustomersController::toMap(const Person &person)
{
    QVariantMap map;
    if (person.id)
        map.insert(QStringLiteral("id"), *person.id);
    if (person.remoteId)
        map.insert(QStringLiteral("remoteId"), *person.remoteId);
    map.insert(QStringLiteral("number"), person.number);
    map.insert(QStringLiteral("name"), person.name);
    if (person.tradeName)
        map.insert(QStringLiteral("tradeName"), *person.tradeName);
    if (person.address)
        map.insert(QStringLiteral("address"), *person.address);
    if (person.telephone)
        map.insert(QStringLiteral("telephone"), *person.telephone);
    if (person.email)
        map.insert(QStringLiteral("email"), *person.email);
    map.insert(QStringLiteral("identityDocumentTypeId"), person.identityDocumentTypeId);
    if (person.personTypeId)
        map.insert(QStringLiteral("personTypeId"), *person.personTypeId);
    map.insert(QStringLiteral("type"), person.type);
    map.insert(QStringLiteral("syncStatus"), person.syncStatus);
    return map;
}

CustomersController::CustomersController(QObject *parent)
    : ManagementListController(parent)
    , m_repository(Container::find<PersonRepository>())
    , m_catalogs(Container::find<CatalogsRepository>())
    , m_services(Container::findOrNull<ServiceRepository>())
{
    setLoading(true);
}

CustomersController::~CustomersController() = default;

QCoro::Task<void> CustomersController::onInit()
{
    QPointer<CustomersController> self(this);
    initList(QStringLiteral("Se generó un error al registrar el servicio de sincronización: "));
    m_subscription.listen(m_repository->personsStreamForCustomers(),
                          pageListener<Person>([this](QList<Person> rows) { setCustomers(std::move(rows)); }));
    detached(m_repository->refreshForCustomers(1), QStringLiteral("Error al cargar clientes"));
    co_await loadIdentityDocumentTypes();
    if (!self)
        co_return;
    co_await loadPersonTypes();
}

void CustomersController::onClose()
{
    m_subscription.cancel();
    ManagementListController::onClose();
}

// ---- list ------------------------------------------------------------------------------

QString CustomersController::listContext() const
{
    return CustomersContext;
}

QCoro::Task<void> CustomersController::reloadThroughStream(int page)
{
    co_await m_repository->refreshForCustomers(page, searchQuery());
}

QCoro::Task<int> CustomersController::fetchAndPlacePage(int page, bool atTop)
{
    return fetchPageInto<PersonRepository, Person>(
        m_repository, m_customers, [this](QList<Person> rows) { setCustomers(std::move(rows)); }, page, atTop);
}

void CustomersController::setCustomers(QList<Person> customers)
{
    m_customers = std::move(customers);
    emit customersChanged();
}

QVariantList CustomersController::customersModel() const
{
    QVariantList out;
    for (const Person &person : m_customers)
        out.append(toMap(person));
    return out;
}

QCoro::Task<void> CustomersController::refreshData()
{
    // A reload always shows page 1.
    return reloadShownPage(1, SyncService::Model::Person, QStringLiteral("Error al refrescar clientes: "),
                           QStringLiteral("Error al cargar clientes"),
                           &CustomersController::untaggedControllerRegistered);
}

bool CustomersController::untaggedControllerRegistered()
{
    return Container::hasInstance<CustomersController>();
}

// ---- catalogues and the number rule ------------------------------------------------------

QCoro::Task<void> CustomersController::loadIdentityDocumentTypes()
{
    QPointer<CustomersController> self(this);
    const auto rows = co_await m_catalogs->getCatalogItemsForSelection(QStringLiteral("cat_identity_document_types"));
    if (!self)
        co_return;
    QVariantList list;
    for (const QVariantMap &row : rows)
        list.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                                {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()}});
    m_identityDocumentTypes = list;
    emit catalogsChanged();
    if (!list.isEmpty() && m_selectedDocumentTypeId.isEmpty()) {
        m_selectedDocumentTypeId = defaultDocumentType();
        updateNumberValidation();
        emit formChanged();
    }
}

QCoro::Task<void> CustomersController::loadPersonTypes()
{
    QPointer<CustomersController> self(this);
    try {
        const auto rows = co_await m_catalogs->getCatalogItemsForSelection(QStringLiteral("person_types"));
        if (!self)
            co_return;
        QVariantList list;
        for (const QVariantMap &row : rows)
            list.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral("id")).toInt()},
                                    {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()}});
        m_personTypes = list;
        emit catalogsChanged();
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            m_logger->error(QStringLiteral("Error al cargar tipos de personas: ") + error);
    }
}

QString CustomersController::defaultDocumentType() const
{
    if (m_identityDocumentTypes.isEmpty())
        return QString();
    for (const QVariant &row : m_identityDocumentTypes) {
        if (row.toMap().value(QStringLiteral("id")).toString() == QStringLiteral("6"))
            return QStringLiteral("6");
    }
    return m_identityDocumentTypes.first().toMap().value(QStringLiteral("id")).toString();
}

void CustomersController::updateNumberValidation()
{
    if (m_selectedDocumentTypeId == QStringLiteral("1")) {
        m_requiredDigits = 8;
        m_lookupServiceName = QStringLiteral("RENIEC");
    } else if (m_selectedDocumentTypeId == QStringLiteral("6")) {
        m_requiredDigits = 11;
        m_lookupServiceName = QStringLiteral("SUNAT");
    } else {
        m_requiredDigits = 0;
        m_lookupServiceName.clear();
    }
    emit formChanged();
}

void CustomersController::updateRemainingDigits()
{
    const int n = int(m_number.trimmed().size());
    if (m_requiredDigits > 0 && m_requiredDigits - n > 0)
        m_remainingDigitsMessage = QStringLiteral("Faltan ") + QString::number(m_requiredDigits - n)
                                   + QStringLiteral(" dígitos");
    else
        m_remainingDigitsMessage.clear();
    emit formChanged();
}

// ---- form fields --------------------------------------------------------------------------

void CustomersController::setSelectedDocumentTypeId(const QString &code)
{
    if (m_selectedDocumentTypeId == code)
        return;
    m_selectedDocumentTypeId = code;
    if (!code.isEmpty())
        m_documentTypeError.clear();
    updateNumberValidation();
}

void CustomersController::setSelectedPersonTypeId(int id)
{
    if (m_selectedPersonTypeId == id)
        return;
    m_selectedPersonTypeId = id;
    m_personTypeError.clear();
    emit formChanged();
}

void CustomersController::setEditing(bool on)
{
    if (m_isEditing == on)
        return;
    m_isEditing = on;
    emit formChanged();
}

void CustomersController::setOptionalExpanded(bool on)
{
    if (m_isOptionalExpanded == on)
        return;
    m_isOptionalExpanded = on;
    emit formChanged();
}

void CustomersController::setNumber(const QString &text)
{
    if (m_number == text)
        return;
    m_number = text;
    updateRemainingDigits();
}

#define POS_TEXT_SETTER(Setter, member)                                                                                \
    void CustomersController::Setter(const QString &text)                                                              \
    {                                                                                                                  \
        if (member == text)                                                                                            \
            return;                                                                                                    \
        member = text;                                                                                                 \
        emit formChanged();                                                                                            \
    }
POS_TEXT_SETTER(setName, m_name)
POS_TEXT_SETTER(setTradeName, m_tradeName)
POS_TEXT_SETTER(setAddress, m_address)
POS_TEXT_SETTER(setTelephone, m_telephone)
POS_TEXT_SETTER(setEmail, m_email)
#undef POS_TEXT_SETTER

void CustomersController::resetValidation()
{
    m_documentTypeError.clear();
    m_numberError.clear();
    m_nameError.clear();
    m_personTypeError.clear();
}

void CustomersController::clearForm()
{
    m_number.clear();
    m_name.clear();
    m_tradeName.clear();
    m_address.clear();
    m_telephone.clear();
    m_email.clear();
    m_remainingDigitsMessage.clear();
    m_selectedDocumentTypeId = defaultDocumentType();
    m_selectedPersonTypeId = m_personTypes.isEmpty()
                                 ? 2
                                 : m_personTypes.first().toMap().value(QStringLiteral("id")).toInt();
    resetValidation();
    updateNumberValidation();
}

void CustomersController::initializeForm(std::optional<Person> customer)
{
    if (!customer)
        return;
    if (m_isEditing && m_editingCustomer && *m_editingCustomer == *customer)
        return;
    m_isEditing = true;
    m_editingCustomer = customer;
    m_selectedDocumentTypeId = customer->identityDocumentTypeId;
    m_selectedPersonTypeId = int(customer->personTypeId.value_or(1));
    m_number = customer->number;
    m_name = customer->name;
    m_tradeName = customer->tradeName.value_or(QString());
    m_address = customer->address.value_or(QString());
    m_telephone = customer->telephone.value_or(QString());
    m_email = customer->email.value_or(QString());
    resetValidation();
    updateNumberValidation();
}

void CustomersController::editCustomer(const QVariant &id)
{
    if (id.isValid() && !id.isNull()) {
        for (const Person &person : m_customers) {
            if (person.id == id.toLongLong()) {
                m_isEditing = true;
                initializeForm(person);
                return;
            }
        }
    }
    m_isEditing = false;
    m_editingCustomer.reset();
    clearForm();
}

void CustomersController::toCustomerForm(const QVariant &id)
{
    editCustomer(id);
    Router &router = Router::current();
    if (router.hasRoute(FormRoute))
        router.toNamed(FormRoute);
}

bool CustomersController::validateForm()
{
    resetValidation();
    bool valid = true;
    bool typeListed = m_identityDocumentTypes.isEmpty();
    for (const QVariant &row : m_identityDocumentTypes)
        typeListed = typeListed || row.toMap().value(QStringLiteral("id")).toString() == m_selectedDocumentTypeId;
    if (m_selectedDocumentTypeId.isEmpty() || !typeListed) {
        m_documentTypeError = QStringLiteral("Selecciona un tipo de documento");
        valid = false;
    }
    const QString number = m_number.trimmed();
    if (number.isEmpty()) {
        m_numberError = QStringLiteral("Número inválido");
        valid = false;
    } else if (m_requiredDigits >= 1 && number.size() != m_requiredDigits) {
        m_numberError = QStringLiteral("Debe tener ") + QString::number(m_requiredDigits) + QStringLiteral(" dígitos");
        valid = false;
    }
    if (m_name.trimmed().isEmpty()) {
        m_nameError = QStringLiteral("Nombre inválido");
        valid = false;
    }
    if (!m_personTypes.isEmpty()) {
        bool listed = false;
        for (const QVariant &row : m_personTypes)
            listed = listed || row.toMap().value(QStringLiteral("id")).toInt() == m_selectedPersonTypeId;
        if (!listed) {
            m_personTypeError = QStringLiteral("Selecciona un tipo de persona");
            valid = false;
        }
    }
    emit formChanged();
    return valid;
}

// ---- look-ups -----------------------------------------------------------------------------

QCoro::Task<void> CustomersController::searchDocumentNumberAsync()
{
    QPointer<CustomersController> self(this);
    const QString n = m_number.trimmed();
    if (n.isEmpty()) {
        showSnackbarNow(QStringLiteral("Ingrese un número de documento"), SnackbarType::error);
        co_return;
    }
    const QString type = m_selectedDocumentTypeId;
    if (m_requiredDigits > 0 && n.size() != m_requiredDigits) {
        if (type == QStringLiteral("1"))
            showSnackbarNow(QStringLiteral("DNI inválido, debe tener ") + QString::number(m_requiredDigits)
                                + QStringLiteral(" dígitos."),
                            SnackbarType::error);
        else if (type == QStringLiteral("6"))
            showSnackbarNow(QStringLiteral("RUC inválido, debe tener ") + QString::number(m_requiredDigits)
                                + QStringLiteral(" dígitos."),
                            SnackbarType::error);
        co_return;
    }
    if (!m_services)
        co_return;
    if (type == QStringLiteral("1")) {
        showSnackbarNow(QStringLiteral("Buscando DNI ") + n + QStringLiteral(" en RENIEC..."), SnackbarType::info);
        const auto answer = co_await m_services->getPersonData(n);
        if (self)
            setName(answer.nombre);
    } else if (type == QStringLiteral("6")) {
        showSnackbarNow(QStringLiteral("Buscando RUC ") + n + QStringLiteral(" en SUNAT..."), SnackbarType::info);
        const auto answer = co_await m_services->getCompanyData(n);
        if (self) {
            setName(answer.razonSocial);
            setAddress(answer.direccion);
        }
    }
}

void CustomersController::searchDocumentNumber()
{
    // A refused look-up leaves the fields as they are; the repository has
    // logged why.
    detached(searchDocumentNumberAsync(), QStringLiteral("Error en la búsqueda del documento"));
}

// ---- saving -------------------------------------------------------------------------------

Person CustomersController::buildFromForm(const std::optional<Person> &base) const
{
    Person person = base.value_or(Person());
    const DateTime now = DateTime::now();
    person.number = m_number;
    person.name = m_name.toUpper();
    person.tradeName = optionalText(m_tradeName.toUpper());
    person.address = optionalText(m_address);
    person.telephone = optionalText(m_telephone);
    person.email = optionalText(m_email);
    person.identityDocumentTypeId = m_selectedDocumentTypeId;
    person.personTypeId = m_selectedPersonTypeId;
    person.type = QStringLiteral("customers");
    person.updatedAt = now;
    if (base) {
        person.syncStatus = QStringLiteral("PENDING_UPDATE");
    } else {
        person.id.reset();
        person.remoteId.reset();
        person.enabled = true;
        person.status = true;
        person.identityDocumentType.clear();
        person.syncStatus = QStringLiteral("PENDING_CREATE");
        person.createdAt = now;
    }
    return person;
}

void CustomersController::setSaving(bool on)
{
    if (m_isSaving == on)
        return;
    m_isSaving = on;
    emit isSavingChanged();
}

QCoro::Task<void> CustomersController::syncAfterWrite()
{
    const bool online = m_connectivity && m_connectivity->isConnected();
    if (m_syncService && (online || isRefreshing()))
        co_await m_syncService->startFullBackgroundSync(
            SyncService::Options::forModel(SyncService::Model::Person, searchQuery()));
}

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
    if (m_isSaving)
        co_return false;
    if (!validateForm()) {
        showSnackbarNow(QStringLiteral("Formulario incompleto, Por favor complete todos los campos obligatorios."),
                        SnackbarType::error);
        co_return false;
    }
    const bool saved = m_isEditing ? co_await updateCustomer(std::move(onSuccess))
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
        Person stored;
        if (editing) {
            stored = buildFromForm(m_editingCustomer.value_or(Person()));
            co_await m_repository->updatePerson(stored);
        } else {
            stored = co_await m_repository->createPersonStored(buildFromForm(std::nullopt));
        }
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
        safeShowSnackbar(editing ? QStringLiteral("Cliente actualizado correctamente.")
                                 : QStringLiteral("Cliente registrado con éxito."),
                         SnackbarType::success, &CustomersController::untaggedControllerRegistered);
        ok = true;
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
    if (self) {
        setSaving(false);
        setLoading(false);
    }
    co_return ok;
}

void CustomersController::submit(const QJSValue &onSuccess)
{
    std::function<void(const Person &)> callback;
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
        safeShowSnackbar(QStringLiteral("Cliente eliminado"), SnackbarType::success,
                         &CustomersController::untaggedControllerRegistered);
    } catch (const ApiException &error) {
        m_logger->error(QStringLiteral("Se generó un error de petición API al eliminar un cliente: ")
                        + error.message());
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
    for (const Person &person : m_customers) {
        if (person.id == id.toLongLong()) {
            detached(deleteCustomerAsync(person), QStringLiteral("Error al eliminar cliente"));
            return;
        }
    }
}

void CustomersController::search(const QString &text)
{
    setSearchQuery(text);
    detached(refreshData(), QStringLiteral("Error al buscar clientes"));
}

void CustomersController::reloadList()
{
    detached(refreshData(), QStringLiteral("Error al refrescar clientes"));
}

std::shared_ptr<CustomersController> ensureInlineCustomersController()
{
    return ensureSessionController<CustomersController>(QStringLiteral("Error al iniciar el formulario de clientes"),
                                                        CustomersController::InlineTag, false);
}
