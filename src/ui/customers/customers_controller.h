#pragma once

#include "ui/widgets/management_list_controller.h"

#include "models/person.h"

#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CatalogsRepository;
class PersonRepository;
class ServiceRepository;

// The customers: the list of the "/customers" screen (paged through the
// repository's "customers" context) and the customer form (CustomerFormContent)
// with its catalogues, the identity-number rule, the RENIEC/SUNAT look-ups,
// and creating, updating and deleting customers. The sale screen's cart keeps
// a second instance under the container tag "pos_inline" for its inline form.
//
// The text fields are properties the view writes; the error texts are set
// by validateForm() (on saving) and emptied by clearForm().
class CustomersController : public ManagementListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /customers o por el carrito")

    // The loaded customers, in list order: PersonMap entries (see toMap).
    Q_PROPERTY(QVariantList customers READ customersModel NOTIFY customersChanged)

    // The two catalogues, entries {"id", "description"} ("id" a text for the
    // identity document types, a number for the person types).
    Q_PROPERTY(QVariantList identityDocumentTypes READ identityDocumentTypes NOTIFY catalogsChanged)
    Q_PROPERTY(QVariantList personTypes READ personTypes NOTIFY catalogsChanged)
    // The chosen identity document type's code ("" none) and person type id.
    Q_PROPERTY(QString selectedDocumentTypeId READ selectedDocumentTypeId WRITE setSelectedDocumentTypeId NOTIFY formChanged)
    Q_PROPERTY(int selectedPersonTypeId READ selectedPersonTypeId WRITE setSelectedPersonTypeId NOTIFY formChanged)
    // The number rule of the chosen type: 8 for DNI ("1"), 11 for RUC ("6"),
    // 0 (no fixed length) otherwise; the look-up offered ("RENIEC", "SUNAT"
    // or "" for none).
    Q_PROPERTY(int requiredDigits READ requiredDigits NOTIFY formChanged)
    Q_PROPERTY(QString lookupServiceName READ lookupServiceName NOTIFY formChanged)
    // "Faltan N dígitos", or "" (the hint line under the number).
    Q_PROPERTY(QString remainingDigitsMessage READ remainingDigitsMessage NOTIFY formChanged)
    Q_PROPERTY(bool isEditing READ isEditing WRITE setEditing NOTIFY formChanged)
    // The "Opcionales" panel is open; the view writes it when the user
    // opens or closes the panel.
    Q_PROPERTY(bool isOptionalExpanded READ isOptionalExpanded WRITE setOptionalExpanded NOTIFY formChanged)
    // The six text fields.
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString tradeName READ tradeName WRITE setTradeName NOTIFY formChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY formChanged)
    Q_PROPERTY(QString telephone READ telephone WRITE setTelephone NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    // Validation messages shown under their fields after a save was tried
    // ("" when valid or not validated yet).
    Q_PROPERTY(QString documentTypeError READ documentTypeError NOTIFY formChanged)
    Q_PROPERTY(QString numberError READ numberError NOTIFY formChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY formChanged)
    Q_PROPERTY(QString personTypeError READ personTypeError NOTIFY formChanged)
    // A creation or update runs (the save button shows a spinner). The form
    // also disables its button and shows "Procesando..." while isLoading.
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    static inline const QString Route = QStringLiteral("/customers");
    static inline const QString InlineTag = QStringLiteral("pos_inline");

    // What a view gets for a Person: {"id", "remoteId", "number", "name",
    // "tradeName", "address", "telephone", "email", "identityDocumentTypeId",
    // "personTypeId", "type", "syncStatus"}; absent keys are none.
    static QVariantMap toMap(const Person &person);

    // Finds PersonRepository, CatalogsRepository, ServiceRepository and
    // ConnectivityService in the container (they must be registered); the
    // sync service in mode 2.
    explicit CustomersController(QObject *parent = nullptr);
    ~CustomersController() override;

    // Start-up: the list (page 1), then the catalogues. Started by whoever
    // registers the controller (see ensureInlineCustomersController).
    QCoro::Task<void> onInit();
    void onClose() override;

    QList<Person> customers() const { return m_customers; }
    QVariantList customersModel() const;
    QVariantList identityDocumentTypes() const { return m_identityDocumentTypes; }
    QVariantList personTypes() const { return m_personTypes; }
    QString selectedDocumentTypeId() const { return m_selectedDocumentTypeId; }
    void setSelectedDocumentTypeId(const QString &code);
    int selectedPersonTypeId() const { return m_selectedPersonTypeId; }
    void setSelectedPersonTypeId(int id);
    int requiredDigits() const { return m_requiredDigits; }
    QString lookupServiceName() const { return m_lookupServiceName; }
    QString remainingDigitsMessage() const { return m_remainingDigitsMessage; }
    bool isEditing() const { return m_isEditing; }
    void setEditing(bool on);
    const std::optional<Person> &editingCustomer() const { return m_editingCustomer; }
    bool isOptionalExpanded() const { return m_isOptionalExpanded; }
    void setOptionalExpanded(bool on);
    QString number() const { return m_number; }
    void setNumber(const QString &text);
    QString name() const { return m_name; }
    void setName(const QString &text);
    QString tradeName() const { return m_tradeName; }
    void setTradeName(const QString &text);
    QString address() const { return m_address; }
    void setAddress(const QString &text);
    QString telephone() const { return m_telephone; }
    void setTelephone(const QString &text);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString documentTypeError() const { return m_documentTypeError; }
    QString numberError() const { return m_numberError; }
    QString nameError() const { return m_nameError; }
    QString personTypeError() const { return m_personTypeError; }
    bool isSaving() const { return m_isSaving; }

    QCoro::Task<void> refreshData() override;
    QCoro::Task<void> loadIdentityDocumentTypes();
    QCoro::Task<void> loadPersonTypes();
    void updateNumberValidation();
    void updateRemainingDigits();
    // Loads a customer into the form (kept when it is the one being edited,
    // so a rebuild keeps what the user typed).
    void initializeForm(std::optional<Person> customer);
    // Runs the form's validators, setting the error texts; gives whether
    // the form is valid.
    bool validateForm();
    // The RENIEC (DNI) or SUNAT (RUC) look-up of the number.
    QCoro::Task<void> searchDocumentNumberAsync();
    // Validates and saves (update when editing, else create). On success
    // `onSuccess` receives the stored customer: its local id and, once the
    // back office has it, its back-office id; without `onSuccess` the form's
    // route is closed and customerSaved is emitted. The form is emptied
    // only after a successful save; a refused save keeps what was typed.
    // Gives whether the customer was saved.
    QCoro::Task<bool> submitForm(std::function<void(const Person &)> onSuccess = {});
    QCoro::Task<bool> createCustomer(std::function<void(const Person &)> onSuccess);
    QCoro::Task<bool> updateCustomer(std::function<void(const Person &)> onSuccess);
    // Stores the form as a new customer or over the one being edited, then
    // syncs, reloads page 1 and reports; gives whether it was saved.
    QCoro::Task<bool> saveCustomer(bool editing, std::function<void(const Person &)> onSuccess);
    QCoro::Task<void> deleteCustomerAsync(Person customer);

    // For the views.
    // Empties the fields and errors, type back to "6" (else the first
    // listed, else ""), the first person type (2 without any).
    Q_INVOKABLE void clearForm();
    // Loads the customer with local id `id` from the loaded list (none: a new
    // customer, the form is cleared).
    Q_INVOKABLE void editCustomer(const QVariant &id);
    Q_INVOKABLE void searchDocumentNumber();
    // The save button. `onSuccess` (optional JS function) is called with the
    // stored customer's map (see toMap); customerSaved is emitted either way.
    Q_INVOKABLE void submit(const QJSValue &onSuccess = QJSValue());
    // Opens the customer form screen for the loaded customer with local id
    // `id`, or for a new one.
    Q_INVOKABLE void toCustomerForm(const QVariant &id = QVariant());
    Q_INVOKABLE void deleteCustomer(const QVariant &id);
    // The search box: stores the text and reloads page 1 at once (the
    // debounce reloads it once more when the text has settled).
    Q_INVOKABLE void search(const QString &text);
    // Reloads page 1 without the refresh flag (the back-to-top button).
    Q_INVOKABLE void reloadList();

signals:
    void customersChanged();
    void catalogsChanged();
    void formChanged();
    void isSavingChanged();
    // A save succeeded: the stored customer (toMap).
    void customerSaved(const QVariantMap &customer);

protected:
    QString listContext() const override;
    QCoro::Task<void> reloadThroughStream(int page) override;
    QCoro::Task<int> fetchAndPlacePage(int page, bool atTop) override;

private:
    Person buildFromForm(const std::optional<Person> &base) const;
    void setSaving(bool on);
    void setCustomers(QList<Person> customers);
    void resetValidation();
    QString defaultDocumentType() const;
    QCoro::Task<void> syncAfterWrite();
    std::optional<Person> reread(const Person &saved) const;
    // The screen's own (untagged) controller is still registered: its
    // delayed messages are shown only then.
    static bool untaggedControllerRegistered();

    std::shared_ptr<PersonRepository> m_repository;
    std::shared_ptr<CatalogsRepository> m_catalogs;
    std::shared_ptr<ServiceRepository> m_services;
    PageSubscription<Person> m_subscription;

    QList<Person> m_customers;
    QVariantList m_identityDocumentTypes;
    QVariantList m_personTypes;
    QString m_selectedDocumentTypeId;
    int m_selectedPersonTypeId = 2;
    int m_requiredDigits = 0;
    QString m_lookupServiceName;
    QString m_remainingDigitsMessage;
    bool m_isEditing = false;
    std::optional<Person> m_editingCustomer;
    bool m_isOptionalExpanded = false;
    QString m_number, m_name, m_tradeName, m_address, m_telephone, m_email;
    QString m_documentTypeError, m_numberError, m_nameError, m_personTypeError;
    bool m_isSaving = false;
};

// The cart's customer form controller: the one registered under the tag
// "pos_inline", made, registered and started on first use. Nothing removes it.
std::shared_ptr<CustomersController> ensureInlineCustomersController();

// What the cart panels call from QML (the singleton `InlineCustomerForm`):
// `InlineCustomerForm.controller()` gives the "pos_inline" controller, made,
// registered and started on first use, then the same one every time.
class InlineCustomerForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit InlineCustomerForm(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QObject *controller() { return ensureInlineCustomersController().get(); }
};
