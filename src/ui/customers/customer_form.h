#pragma once

#include "models/person.h"
#include "ui/widgets/form_field.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CatalogsRepository;
class Logger;
class ServiceRepository;

// The customer form (CustomerFormContent): its catalogues, the chosen types,
// the identity-number rule, the six text fields and their validation, and
// the RENIEC/SUNAT look-up of the number. Owned by the CustomersController
// (which saves what it holds) and reached from QML as its `form`.
//
// The text fields are parts the view writes; their error texts (and those of
// the two pickers) are set by validate() (on saving) and emptied by clear().
class CustomerForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de CustomersController")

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
    // The six text fields; number and name show their errors.
    Q_PROPERTY(FormField *number READ number CONSTANT)
    Q_PROPERTY(FormField *name READ name CONSTANT)
    Q_PROPERTY(FormField *tradeName READ tradeName CONSTANT)
    Q_PROPERTY(FormField *address READ address CONSTANT)
    Q_PROPERTY(FormField *telephone READ telephone CONSTANT)
    Q_PROPERTY(FormField *email READ email CONSTANT)
    // The pickers' validation messages, shown after a save was tried ("" when
    // valid or not validated yet).
    Q_PROPERTY(QString documentTypeError READ documentTypeError NOTIFY formChanged)
    Q_PROPERTY(QString personTypeError READ personTypeError NOTIFY formChanged)

public:
    // `services` may be null (no look-up then).
    CustomerForm(std::shared_ptr<CatalogsRepository> catalogs, std::shared_ptr<ServiceRepository> services,
                 std::shared_ptr<Logger> logger, QObject *parent);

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
    FormField *number() const { return m_number; }
    FormField *name() const { return m_name; }
    FormField *tradeName() const { return m_tradeName; }
    FormField *address() const { return m_address; }
    FormField *telephone() const { return m_telephone; }
    FormField *email() const { return m_email; }
    QString documentTypeError() const { return m_documentTypeError; }
    QString personTypeError() const { return m_personTypeError; }

    QCoro::Task<void> loadIdentityDocumentTypes();
    QCoro::Task<void> loadPersonTypes();
    void updateNumberValidation();
    void updateRemainingDigits();
    // Empties the fields and errors, type back to "6" (else the first
    // listed, else ""), the first person type (2 without any).
    void clear();
    // Loads a customer into the form (kept when it is the one being edited,
    // so a rebuild keeps what the user typed).
    void initialize(std::optional<Person> customer);
    // Edits `customer`, or (none) starts a new one with the form cleared.
    void edit(const std::optional<Person> &customer);
    // Runs the validators, setting the error texts; gives whether the form
    // is valid.
    bool validate();
    // The form as a Person: over `base` when editing (sync state
    // "PENDING_UPDATE"), else a new enabled customer ("PENDING_CREATE").
    Person toPerson(const std::optional<Person> &base) const;
    // The RENIEC (DNI) or SUNAT (RUC) look-up of the number.
    QCoro::Task<void> searchDocumentNumberAsync();

    // The look-up button.
    Q_INVOKABLE void searchDocumentNumber();

signals:
    void catalogsChanged();
    void formChanged();

private:
    void resetValidation();
    QString defaultDocumentType() const;

    std::shared_ptr<CatalogsRepository> m_catalogs;
    std::shared_ptr<ServiceRepository> m_services;
    std::shared_ptr<Logger> m_logger;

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
    FormField *m_number, *m_name, *m_tradeName, *m_address, *m_telephone, *m_email;
    QString m_documentTypeError, m_personTypeError;
};
