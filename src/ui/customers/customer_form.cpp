/*
 * Holds the editable state of a customer: two chosen types, six text fields and their errors. The
 * catalogue loaders fill the lists of choices, and the chosen document type sets the required
 * number of digits, which the countdown message, validate and the look-up share. A caller starts
 * with edit, which fills or empties the form, then calls validate and takes the record from
 * toPerson; storing it is left to the caller. Changes to the form's own state are announced by
 * formChanged, those to the lists by catalogsChanged.
 */
#include "customer_form.h"

#include "core/property_update.h"
#include "ui/widgets/record_maps.h"
#include "ui/widgets/screen_support.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "remote/catalogs_repository.h"
#include "remote/service_provider.h"

#include <QPointer>

namespace {

// These two codes are the ones with a fixed length, 8 digits for the first and 11 for the second,
// and the only ones with a look-up.
const QString DniType = QStringLiteral("1");
const QString RucType = QStringLiteral("6");

// Ids are compared as QVariant, so one helper serves the document types, whose ids are text here,
// and the person types, whose ids are numbers.
bool listsId(const QVariantList &entries, const QVariant &id)
{
    for (const QVariant &row : entries) {
        if (row.toMap().value(QStringLiteral("id")) == id)
            return true;
    }
    return false;
}

std::optional<QString> optionalText(const QString &text)
{
    return text;
}

} // namespace

CustomerForm::CustomerForm(std::shared_ptr<CatalogsRepository> catalogs, std::shared_ptr<ServiceRepository> services,
                           std::shared_ptr<Logger> logger, QObject *parent)
    : QObject(parent)
    , m_catalogs(std::move(catalogs))
    , m_services(std::move(services))
    , m_logger(std::move(logger))
    , m_number(new FormField(this))
    , m_name(new FormField(this))
    , m_tradeName(new FormField(this))
    , m_address(new FormField(this))
    , m_telephone(new FormField(this))
    , m_email(new FormField(this))
{
    // Connected to the number alone, and it also reacts when code sets the text, which clear and
    // initialize have to allow for.
    connect(m_number, &FormField::textChanged, this, &CustomerForm::updateRemainingDigits);
}

// ---- catalogues and the number rule ------------------------------------------------------

QCoro::Task<void> CustomerForm::loadIdentityDocumentTypes()
{
    QPointer<CustomerForm> self(this);
    const auto rows = co_await m_catalogs->getCatalogItemsForSelection(QStringLiteral("cat_identity_document_types"));
    if (!self)
        co_return;
    m_identityDocumentTypes = RecordMaps::pickerEntries(rows);
    emit catalogsChanged();
    // The default is set only while nothing is chosen. If the list arrives after edit has filled
    // in a customer, that customer's own type stays.
    if (!m_identityDocumentTypes.isEmpty() && m_selectedDocumentTypeId.isEmpty()) {
        m_selectedDocumentTypeId = defaultDocumentType();
        updateNumberValidation();
    }
}

QCoro::Task<void> CustomerForm::loadPersonTypes()
{
    QPointer<CustomerForm> self(this);
    // A failure is logged and goes no further; the list stays as it was, and validate skips the
    // person type test while it is empty. loadIdentityDocumentTypes has no such catch and passes
    // its failure to the caller.
    try {
        const auto rows = co_await m_catalogs->getCatalogItemsForSelection(QStringLiteral("person_types"));
        if (!self)
            co_return;
        m_personTypes = RecordMaps::pickerEntries(rows, true);
        emit catalogsChanged();
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            m_logger->error(QStringLiteral("Error al cargar tipos de personas: ") + error);
    }
}

QString CustomerForm::defaultDocumentType() const
{
    if (m_identityDocumentTypes.isEmpty())
        return QString();
    // The RUC type is preferred wherever it stands in the list: ids 1, 4, 6 give "6", while 1, 4
    // give the first, "1". Before the list is loaded the answer is empty, which
    // loadIdentityDocumentTypes later takes as nothing chosen.
    if (listsId(m_identityDocumentTypes, RucType))
        return RucType;
    return m_identityDocumentTypes.first().toMap().value(QStringLiteral("id")).toString();
}

// Must follow each change of the document type, since the digits and the service name are derived
// from it. Zero digits means no fixed length, which turns off the countdown and the length test.
void CustomerForm::updateNumberValidation()
{
    if (m_selectedDocumentTypeId == DniType) {
        m_requiredDigits = 8;
        m_lookupServiceName = QStringLiteral("RENIEC");
    } else if (m_selectedDocumentTypeId == RucType) {
        m_requiredDigits = 11;
        m_lookupServiceName = QStringLiteral("SUNAT");
    } else {
        m_requiredDigits = 0;
        m_lookupServiceName.clear();
    }
    emit formChanged();
}

void CustomerForm::updateRemainingDigits()
{
    const int n = int(m_number->trimmed().size());
    // With 11 digits required and 8 typed the message is "Faltan 3 dígitos". At 11 or more it is
    // empty; a number that is too long is left for validate to report.
    if (m_requiredDigits > 0 && m_requiredDigits - n > 0)
        m_remainingDigitsMessage = QStringLiteral("Faltan ") + QString::number(m_requiredDigits - n)
                                   + QStringLiteral(" dígitos");
    else
        m_remainingDigitsMessage.clear();
    emit formChanged();
}

// ---- fields -------------------------------------------------------------------------------

void CustomerForm::setSelectedDocumentTypeId(const QString &code)
{
    if (m_selectedDocumentTypeId == code)
        return;
    m_selectedDocumentTypeId = code;
    // Emptying the choice keeps the error, because a type is still missing.
    if (!code.isEmpty())
        m_documentTypeError.clear();
    updateNumberValidation();
}

void CustomerForm::setSelectedPersonTypeId(int id)
{
    if (m_selectedPersonTypeId == id)
        return;
    m_selectedPersonTypeId = id;
    m_personTypeError.clear();
    emit formChanged();
}

void CustomerForm::setEditing(bool on)
{
    updateProperty(this, m_isEditing, on, &CustomerForm::formChanged);
}

void CustomerForm::setOptionalExpanded(bool on)
{
    updateProperty(this, m_isOptionalExpanded, on, &CustomerForm::formChanged);
}

// Sends no formChanged itself. Its callers emit it once they are done: validate directly, clear
// and initialize through updateNumberValidation.
void CustomerForm::resetValidation()
{
    m_documentTypeError.clear();
    m_personTypeError.clear();
    m_number->setError(QString());
    m_name->setError(QString());
}

void CustomerForm::clear()
{
    for (FormField *field : {m_number, m_name, m_tradeName, m_address, m_telephone, m_email})
        field->clear();
    // Has to come after the fields are emptied: clearing a number while 11 digits are required
    // makes the textChanged handler write "Faltan 11 dígitos", which an untouched form should not
    // show.
    m_remainingDigitsMessage.clear();
    m_selectedDocumentTypeId = defaultDocumentType();
    // The first listed person type is the default; 2 stands in until the list is loaded.
    m_selectedPersonTypeId = m_personTypes.isEmpty()
                                 ? 2
                                 : m_personTypes.first().toMap().value(QStringLiteral("id")).toInt();
    resetValidation();
    updateNumberValidation();
}

void CustomerForm::initialize(std::optional<Person> customer)
{
    if (!customer)
        return;
    // A repeated call with an equal customer keeps what the user has typed since, instead of
    // writing the stored values over it.
    if (m_isEditing && m_editingCustomer && *m_editingCustomer == *customer)
        return;
    m_isEditing = true;
    m_editingCustomer = customer;
    m_selectedDocumentTypeId = customer->identityDocumentTypeId;
    m_selectedPersonTypeId = int(customer->personTypeId.value_or(1));
    m_name->setText(customer->name);
    m_tradeName->setText(customer->tradeName.value_or(QString()));
    m_address->setText(customer->address.value_or(QString()));
    m_telephone->setText(customer->telephone.value_or(QString()));
    m_email->setText(customer->email.value_or(QString()));
    resetValidation();
    updateNumberValidation();
    // Set last because it triggers the countdown, which needs the digits of this customer's type.
    // Set before updateNumberValidation, a DNI of 8 digits opened after a RUC would be measured
    // against 11 and show "Faltan 3 dígitos".
    m_number->setText(customer->number);
}

void CustomerForm::edit(const std::optional<Person> &customer)
{
    if (customer) {
        m_isEditing = true;
        initialize(customer);
        return;
    }
    m_isEditing = false;
    // Forgetting the customer matters for the next edit: the same one opened again then no longer
    // counts as already shown and is filled in anew.
    m_editingCustomer.reset();
    clear();
}

bool CustomerForm::validate()
{
    resetValidation();
    // The checks don't stop at the first failure, so the user sees the errors of the whole form
    // together.
    bool valid = true;
    // An empty choice is refused in any case, but membership is tested only once the list is
    // there, so a catalogue that didn't load doesn't block the form.
    if (m_selectedDocumentTypeId.isEmpty()
        || (!m_identityDocumentTypes.isEmpty() && !listsId(m_identityDocumentTypes, m_selectedDocumentTypeId))) {
        m_documentTypeError = QStringLiteral("Selecciona un tipo de documento");
        valid = false;
    }
    const QString number = m_number->trimmed();
    if (number.isEmpty()) {
        m_number->setError(QStringLiteral("Número inválido"));
        valid = false;
    } else if (m_requiredDigits >= 1 && number.size() != m_requiredDigits) {
        // A DNI of 7 digits gives "Debe tener 8 dígitos". An empty number has its own message
        // above, and types without a fixed length don't get here.
        m_number->setError(QStringLiteral("Debe tener ") + QString::number(m_requiredDigits) + QStringLiteral(" dígitos"));
        valid = false;
    }
    if (m_name->isBlank()) {
        m_name->setError(QStringLiteral("Nombre inválido"));
        valid = false;
    }
    if (!m_personTypes.isEmpty() && !listsId(m_personTypes, m_selectedPersonTypeId)) {
        m_personTypeError = QStringLiteral("Selecciona un tipo de persona");
        valid = false;
    }
    emit formChanged();
    return valid;
}

Person CustomerForm::toPerson(const std::optional<Person> &base) const
{
    // Starting from the existing record keeps what the form doesn't edit, such as the ids and the
    // creation time. Without a base, the branch below sets those for a new customer.
    Person person = base.value_or(Person());
    // Read once, so a new customer gets exactly the same creation and update time.
    const DateTime now = DateTime::stampNow();
    person.number = m_number->text();
    person.name = m_name->text().toUpper();
    person.tradeName = optionalText(m_tradeName->text().toUpper());
    person.address = optionalText(m_address->text());
    person.telephone = optionalText(m_telephone->text());
    person.email = optionalText(m_email->text());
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

// ---- look-up ------------------------------------------------------------------------------

QCoro::Task<void> CustomerForm::searchDocumentNumberAsync()
{
    QPointer<CustomerForm> self(this);
    // The number and the type are copied before the wait, so the request and the handling of its
    // answer agree even if the user changes the form meanwhile.
    const QString n = m_number->trimmed();
    if (n.isEmpty()) {
        showSnackbarNow(QStringLiteral("Ingrese un número de documento"), SnackbarType::error);
        co_return;
    }
    const QString type = m_selectedDocumentTypeId;
    const bool dni = type == DniType;
    if (!dni && type != RucType) {
        // Only a number of a fixed length has a look-up; nothing to say.
        co_return;
    }
    const QString kind = dni ? QStringLiteral("DNI") : QStringLiteral("RUC");
    // The required digits belong to the chosen type, as each change of it ends in
    // updateNumberValidation. A DNI of 7 digits is refused here, before any request is sent.
    if (m_requiredDigits > 0 && n.size() != m_requiredDigits) {
        showSnackbarNow(kind + QStringLiteral(" inválido, debe tener ") + QString::number(m_requiredDigits)
                            + QStringLiteral(" dígitos."),
                        SnackbarType::error);
        co_return;
    }
    // Without the service the look-up ends silently, but only after the number was checked, so
    // input errors are still reported.
    if (!m_services)
        co_return;
    showSnackbarNow(QStringLiteral("Buscando ") + kind + QLatin1Char(' ') + n + QStringLiteral(" en ")
                        + (dni ? QStringLiteral("RENIEC") : QStringLiteral("SUNAT")) + QStringLiteral("..."),
                    SnackbarType::info);
    if (dni) {
        const auto answer = co_await m_services->getPersonData(n);
        // A person's answer fills in the name alone; a company's below also replaces the address.
        // Both write over what was typed, and only if the form still exists.
        if (self)
            m_name->setText(answer.nombre);
    } else {
        const auto answer = co_await m_services->getCompanyData(n);
        if (self) {
            m_name->setText(answer.razonSocial);
            m_address->setText(answer.direccion);
        }
    }
}

void CustomerForm::searchDocumentNumber()
{
    // A refused look-up leaves the fields as they are; the repository has
    // logged why.
    detached(searchDocumentNumberAsync(), QStringLiteral("Error en la búsqueda del documento"));
}
