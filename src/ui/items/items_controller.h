#pragma once

#include "ui/widgets/management_list_controller.h"

#include "models/category.h"
#include "models/item.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class CatalogsRepository;
class CategoryRepository;
class ItemFormController;
class ItemRepository;

// The products: the list of the "/items" screen (paged through the item
// repository's "items" context, filtered by the branch's warehouse and a
// category), the search box with its barcode scan, deleting a product, and
// what the item form reads of the list side: the catalogues of units and IGV
// affectations and the known categories. The form itself is the companion
// ItemFormController (`form`). One instance lives for the signed-in session;
// the items screen's binding or the sale screen's registers it, whichever
// runs first.
class ItemsController : public ManagementListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /items")

    // The loaded products, in list order; see toMap for an entry's keys.
    Q_PROPERTY(QVariantList items READ itemsModel NOTIFY itemsChanged)
    // The category chosen in the filter (a category row map: "id" local id,
    // "remote_id", "name"), or null; its back-office id, or null.
    Q_PROPERTY(QVariant selectedCategory READ selectedCategoryValue NOTIFY categoryFilterChanged)
    Q_PROPERTY(QVariant selectedCategoryId READ selectedCategoryIdValue NOTIFY categoryFilterChanged)
    // The name the filter field shows ("Todas" when none is chosen).
    Q_PROPERTY(QString selectedCategoryName READ selectedCategoryName NOTIFY categoryFilterChanged)
    Q_PROPERTY(bool searchItemsWarehouse READ searchItemsWarehouse NOTIFY searchItemsWarehouseChanged)
    Q_PROPERTY(int warehouseId READ warehouseId NOTIFY searchItemsWarehouseChanged)
    // The known categories, led by the entry "Todos" (local id 0): row maps.
    Q_PROPERTY(QVariantList categories READ categoriesModel NOTIFY categoriesChanged)
    // The catalogues: entries {"id" (the code), "description"}, and the
    // descriptions alone (the pickers' options).
    Q_PROPERTY(QVariantList unitTypes READ unitTypesModel NOTIFY catalogsChanged)
    Q_PROPERTY(QVariantList affectationTypes READ affectationTypesModel NOTIFY catalogsChanged)
    Q_PROPERTY(QStringList unitTypeNames READ unitTypeNames NOTIFY catalogsChanged)
    Q_PROPERTY(QStringList affectationTypeNames READ affectationTypeNames NOTIFY catalogsChanged)
    // Both catalogues were read (or their reading failed).
    Q_PROPERTY(bool catalogsLoaded READ catalogsLoaded NOTIFY catalogsChanged)
    // The item form of this list.
    Q_PROPERTY(ItemFormController *form READ form CONSTANT)

public:
    static inline const QString Route = QStringLiteral("/items");
    static inline const QString FormRoute = QStringLiteral("/item-form");
    static inline const QString ItemsContext = QStringLiteral("items");

    // What a view gets for a product: "id", "remoteId", "description",
    // "displayName" (the description, else "Producto"), "internalId" (""
    // when none), "codeText" (the internal id, else "-"), "unitTypeId",
    // "saleUnitPrice", "priceText" ("S/ 12.50"), "hasStock", "stock",
    // "stockText" (shortest form with a decimal: "5.0", "2.5"; "0.0" when
    // missing), "stockPositive", "imageMedium", "imageSource" (an address
    // the view can load: the web address, a file URL when the file exists,
    // else ""), "isFavorite", "syncStatus".
    static QVariantMap toMap(const Item &item);
    // "5.0", "2.5", "12.7": the shortest decimal form with at least one
    // decimal.
    static QString decimalText(double value);

    // Finds ItemRepository, CategoryRepository and CatalogsRepository in the
    // container (they must be registered).
    explicit ItemsController(QObject *parent = nullptr);
    ~ItemsController() override;

    // Start-up: preferences, the first page, the categories, the catalogues.
    QCoro::Task<void> onInit();
    void onClose() override;

    ItemFormController *form() const { return m_form; }

    const QList<Item> &items() const { return m_items; }
    QVariantList itemsModel() const;
    const std::optional<Category> &selectedCategory() const { return m_selectedCategory; }
    QVariant selectedCategoryValue() const;
    QVariant selectedCategoryIdValue() const;
    QString selectedCategoryName() const;
    bool searchItemsWarehouse() const { return m_searchItemsWarehouse; }
    int warehouseId() const { return m_warehouseId; }
    const QList<Category> &categories() const { return m_categories; }
    QVariantList categoriesModel() const;
    QVariantList unitTypesModel() const { return m_unitTypes; }
    QVariantList affectationTypesModel() const { return m_affectationTypes; }
    QStringList unitTypeNames() const { return m_unitTypeNames; }
    QStringList affectationTypeNames() const { return m_affectationTypeNames; }
    bool catalogsLoaded() const { return m_catalogsLoaded; }
    // The failure of the catalogue reading ("" when none).
    QString catalogsError() const { return m_catalogsError; }
    // Completes once both catalogues were read; throws their failure.
    QCoro::Task<void> waitForCatalogs();

    QCoro::Task<void> itemSearchItemsWarehouseListener();
    QCoro::Task<void> loadCatalogs();
    QCoro::Task<void> refreshData() override;
    QCoro::Task<void> updateCategoryFilter(std::optional<Category> category);
    QCoro::Task<void> deleteItemAsync(qint64 id);
    // The search box's scan button: the barcode scanner, then the code as
    // the search text.
    QCoro::Task<void> scanSearchAsync();

    // For the views.
    // Every change of the search box: the text becomes searchQuery and the
    // current page reloads at once (the debounce reloads page 1 later).
    Q_INVOKABLE void searchTextEdited(const QString &text);
    // The clear button: empty search, reload.
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void scanSearch();
    // A row map of the category picker (null or id 0: all categories).
    Q_INVOKABLE void chooseCategory(const QVariant &row);
    Q_INVOKABLE void resetFilters();
    // Asks "Eliminar ítem" and deletes the product with that local id.
    Q_INVOKABLE void deleteItem(const QVariant &id);
    // Opens the item form for the loaded product with that local id, or for
    // a new product (null).
    Q_INVOKABLE void toItemForm(const QVariant &id = QVariant());

    // The delayed message of this list (Part of the list base).
    void showMessage(const QString &message, SnackbarType type) { safeShowSnackbar(message, type); }

signals:
    void itemsChanged();
    void categoryFilterChanged();
    void searchItemsWarehouseChanged();
    void categoriesChanged();
    void catalogsChanged();
    // The search box shows this text (after a scan or a reset).
    void searchTextReplaced(const QString &text);

protected:
    QCoro::Task<void> reloadThroughStream(int page) override;

private:
    void setItems(QList<Item> items);
    void applyWarehouseFilter();
    QCoro::Task<void> syncItemsInBackground();

    std::shared_ptr<ItemRepository> m_repository;
    std::shared_ptr<CategoryRepository> m_categoryRepository;
    std::shared_ptr<CatalogsRepository> m_catalogs;
    ItemFormController *m_form = nullptr;
    PageSubscription<Category> m_categoriesSubscription;

    QList<Item> m_items;
    std::optional<Category> m_selectedCategory;
    std::optional<qint64> m_selectedCategoryId;
    bool m_searchItemsWarehouse = false;
    int m_warehouseId = 1;
    QList<Category> m_categories;
    QVariantList m_unitTypes;
    QVariantList m_affectationTypes;
    QStringList m_unitTypeNames;
    QStringList m_affectationTypeNames;
    bool m_catalogsLoaded = false;
    QString m_catalogsError;
};

// The items controller of the signed-in session: the registered one, else a
// new one registered permanently (group "session") and started.
std::shared_ptr<ItemsController> ensureItemsController();
