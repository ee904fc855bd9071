#pragma once

#include "models/category.h"
#include "models/item.h"
#include "models/item_unit_type.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QuotationFormController;

// The quotation form's catalogue: the products and categories of the "pos"
// contexts, the search (typed or scanned), the category filter and the
// pages, and the add dialog a product row opens. Owned by the
// QuotationFormController and reached from QML as its `catalogue`; the
// confirmed product goes to the form's lines.
class QuotationCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationFormController")

    // {"id", "remoteId", "description", "code", "stockText", "price",
    // "priceText", "image"}.
    Q_PROPERTY(QVariantList items READ itemsList NOTIFY itemsChanged)
    Q_PROPERTY(bool isLoadingItems READ isLoadingItems NOTIFY itemsChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY itemsChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY itemsChanged)
    Q_PROPERTY(int totalItems READ totalItems NOTIFY itemsChanged)
    // The pager's buttons: {"kind": "page"|"gap", "page", "current"}.
    Q_PROPERTY(QVariantList pageButtons READ pageButtons NOTIFY itemsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchChanged)
    Q_PROPERTY(int selectedCategoryId READ selectedCategoryId NOTIFY searchChanged)
    Q_PROPERTY(bool isCategorySelected READ isCategorySelected NOTIFY searchChanged)
    Q_PROPERTY(QString selectedCategoryName READ selectedCategoryName NOTIFY searchChanged)
    Q_PROPERTY(QString categorySearchQuery READ categorySearchQuery NOTIFY categoriesChanged)
    // "Todas" first, then the loaded categories: {"id", "remoteId", "name"};
    // `filteredCategories` is that list narrowed by categorySearchQuery.
    Q_PROPERTY(QVariantList categories READ categoriesList NOTIFY categoriesChanged)
    Q_PROPERTY(QVariantList filteredCategories READ filteredCategories NOTIFY categoriesChanged)

    // --- Add dialog request (ProductAddDialog) ------------------------------------
    Q_PROPERTY(bool addDialogOpen READ addDialogOpen NOTIFY addDialogChanged)
    Q_PROPERTY(QString addDialogDescription READ addDialogDescription NOTIFY addDialogChanged)
    Q_PROPERTY(double addDialogPrice READ addDialogPrice NOTIFY addDialogChanged)

public:
    static constexpr int ItemsPageSize = 20;
    static constexpr int CategoriesPageSize = 200;

    explicit QuotationCatalogue(QuotationFormController *owner);

    // Listens to the products' and categories' pages and asks for the first.
    void start();
    void stop();

    Q_INVOKABLE void onSearchChanged(const QString &text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void handleBarcodeScan();
    QCoro::Task<void> handleBarcodeScanTask();
    Q_INVOKABLE void setCategory(int id);
    Q_INVOKABLE void resetCategory();
    Q_INVOKABLE void onCategoriesSearchChanged(const QString &text);
    Q_INVOKABLE void clearCategoriesSearch();
    Q_INVOKABLE void changePage(int page);
    // The product's units: its base unit first, then its active ones.
    QCoro::Task<QList<ItemUnitType>> getUnitTypesForItem(Item item);
    QCoro::Task<QList<ItemUnitType>> prepareItemWithUnits(std::optional<Item> item);
    // "Agregar" of a product row: the add dialog opens with its first unit.
    Q_INVOKABLE void requestAddItem(qint64 itemId);
    QCoro::Task<void> requestAddItemTask(Item item);
    Q_INVOKABLE void confirmAdd(double quantity, double price);
    Q_INVOKABLE void cancelAdd();

    const QList<Item> &itemList() const { return m_items; }
    QVariantList itemsList() const;
    bool isLoadingItems() const { return m_isLoadingItems; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    int totalItems() const { return m_totalItems; }
    QVariantList pageButtons() const { return pageButtonsFor(m_currentPage, m_totalPages); }
    static QVariantList pageButtonsFor(int currentPage, int totalPages);
    // What a catalogue row's picture loads: a file URL of the product's
    // picture on this device, else its web address, else "" (none).
    static QString pictureSourceOf(const Item &item);
    QString searchQuery() const { return m_searchQuery; }
    int selectedCategoryId() const { return m_selectedCategoryId; }
    bool isCategorySelected() const { return m_isCategorySelected; }
    QString selectedCategoryName() const { return m_selectedCategoryName; }
    QString categorySearchQuery() const { return m_categorySearchQuery; }
    QVariantList categoriesList() const;
    QVariantList filteredCategories() const;
    bool addDialogOpen() const { return m_addDialog.open; }
    QString addDialogDescription() const;
    double addDialogPrice() const { return m_addDialog.price; }

signals:
    void itemsChanged();
    void searchChanged();
    void categoriesChanged();
    void addDialogChanged();

private:
    struct AddDialog {
        bool open = false;
        std::optional<Item> item;
        std::optional<ItemUnitType> unit;
        double price = 0;
    };

    void reloadItems(int page);
    void setCategoryFilter();
    void onSearchDebounced();

    QuotationFormController *m_owner;
    QList<Item> m_items;
    QList<Category> m_categories;
    bool m_isLoadingItems = true;
    QString m_searchQuery;
    QTimer m_searchDebounce;
    int m_selectedCategoryId = -1;
    bool m_isCategorySelected = false;
    QString m_selectedCategoryName = QStringLiteral("Todas");
    QString m_categorySearchQuery;
    int m_currentPage = 1;
    int m_totalPages = 1;
    int m_totalItems = 0;
    // Cancel the page subscriptions (none while stopped).
    std::function<void()> m_cancelItems;
    std::function<void()> m_cancelCategories;
    AddDialog m_addDialog;
};
