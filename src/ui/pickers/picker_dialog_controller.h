#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The list behind a picker dialog: the first page of records matching a
// search text, always headed by the entry that stands for all records (id
// 0). A failed load leaves that entry alone; nothing is shown to the user.
// Rows reach the views as maps (the record's columns, "id" included).
class PickerDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por el diálogo")

    Q_PROPERTY(QVariantList items READ itemsVariant NOTIFY itemsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)

public:
    explicit PickerDialogController(QObject *parent = nullptr);
    ~PickerDialogController() override;

    QList<QVariantMap> items() const { return m_items; }
    QVariantList itemsVariant() const;
    bool isLoading() const { return m_loading; }
    QString searchText() const { return m_searchText; }

    // Reloads the first page for the stored search text (the dialog's first
    // load).
    QCoro::Task<void> fetchFirstPage();
    // Reloads the first page for a typed text.
    QCoro::Task<void> refreshData(QString query);
    // The search box: one load per change, not awaited.
    Q_INVOKABLE void search(const QString &query);

    // Puts the all entry first unless a row with id 0 is there already.
    void addTodosOption();

signals:
    void itemsChanged();
    void isLoadingChanged();
    void searchTextChanged();

protected:
    // The first page of at most 10 records for the text, as maps.
    virtual QCoro::Task<QList<QVariantMap>> fetchPage(QString query) = 0;
    virtual QVariantMap allEntry() const = 0;
    // "fetchCategories" / "fetchCustomers".
    virtual QString firstLoadName() const = 0;

private:
    QCoro::Task<void> load(QString query, QString failureText);
    void setLoading(bool loading);

    QList<QVariantMap> m_items;
    bool m_loading = false;
    QString m_searchText;
};

// The category picker's list ("Todas" first), over the CategoryRepository.
class CategoryDialogController : public PickerDialogController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por el diálogo")

public:
    static inline const QString Tag = QStringLiteral("category_dialog_unique");

    using PickerDialogController::PickerDialogController;

    QCoro::Task<void> fetchCategories() { return fetchFirstPage(); }

    // The instance registered under the tag (registering one when none is)
    // with its first load started.
    static CategoryDialogController *open();
    // Removes the instance registered under the tag.
    static void close();

protected:
    QCoro::Task<QList<QVariantMap>> fetchPage(QString query) override;
    QVariantMap allEntry() const override;
    QString firstLoadName() const override { return QStringLiteral("fetchCategories"); }
};

// The customer picker's list ("Todos" first), over the PersonRepository.
class CustomerDialogController : public PickerDialogController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por el diálogo")

public:
    static inline const QString Tag = QStringLiteral("customer_dialog_unique");

    using PickerDialogController::PickerDialogController;

    QCoro::Task<void> fetchCustomers() { return fetchFirstPage(); }

    static CustomerDialogController *open();
    static void close();

protected:
    QCoro::Task<QList<QVariantMap>> fetchPage(QString query) override;
    QVariantMap allEntry() const override;
    QString firstLoadName() const override { return QStringLiteral("fetchCustomers"); }
};

// What the picker fields call from QML (the singleton `Pickers`).
class Pickers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Pickers(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QObject *openCategoryDialog() { return CategoryDialogController::open(); }
    Q_INVOKABLE void closeCategoryDialog() { CategoryDialogController::close(); }
    Q_INVOKABLE QObject *openCustomerDialog() { return CustomerDialogController::open(); }
    Q_INVOKABLE void closeCustomerDialog() { CustomerDialogController::close(); }
};
