#pragma once

#include "ui/widgets/management_list_controller.h"
#include "customer_form.h"

#include "models/person.h"

#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class PersonRepository;

// The customers: the list of the "/customers" screen (paged through the
// repository's "customers" context), and creating, updating and deleting
// customers from what the customer form (its part `form`, CustomerForm)
// holds. The sale screen's cart keeps a second instance under the container
// tag "pos_inline" for its inline form.
class CustomersController : public ManagementListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /customers o por el carrito")

    // The loaded customers, in list order: PersonMap entries (see toMap).
    Q_PROPERTY(QVariantList customers READ customersModel NOTIFY customersChanged)

    // The customer form's state, validation and look-up.
    Q_PROPERTY(CustomerForm *form READ form CONSTANT)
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

    QList<Person> customers() const { return m_customers; }
    QVariantList customersModel() const;
    CustomerForm *form() const { return m_form; }
    bool isSaving() const { return m_isSaving; }

    QCoro::Task<void> refreshData() override;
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
    // Empties the form (CustomerForm::clear) for a new customer.
    Q_INVOKABLE void clearForm();
    // Loads the customer with local id `id` from the loaded list (none: a new
    // customer, the form is cleared).
    Q_INVOKABLE void editCustomer(const QVariant &id);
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
    void isSavingChanged();
    // A save succeeded: the stored customer (toMap).
    void customerSaved(const QVariantMap &customer);

protected:
    QCoro::Task<void> reloadThroughStream(int page) override;

private:
    void setSaving(bool on);
    void setCustomers(QList<Person> customers);
    QCoro::Task<void> syncAfterWrite();
    std::optional<Person> reread(const Person &saved) const;
    // The screen's own (untagged) controller is still registered: its
    // delayed messages are shown only then.
    static bool untaggedControllerRegistered();

    std::shared_ptr<PersonRepository> m_repository;

    QList<Person> m_customers;
    CustomerForm *m_form;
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
