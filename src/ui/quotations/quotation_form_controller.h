#pragma once

#include "models/cart.h"
#include "models/category.h"
#include "models/item.h"
#include "models/item_unit_type.h"
#include "models/person.h"
#include "models/quotation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CatalogsRepository;
class CategoryRepository;
class ItemRepository;
class Logger;
class PersonRepository;
class QuotationRepository;
class SerieRepository;
class SyncService;
class UserRepository;

// The quotation form ("/quotation-form"): one quotation created or edited.
// Its own cart (lines, customer), the catalogue of the "pos" contexts
// (categories, search, barcode, pages), units and prices of the lines, the
// header fields, and the save (taxes per line, a new quotation or a changed
// copy of the stored one, the background sync when online).
//
// A new controller for every opening of the route. How the views use it:
//  - bind to the properties, call the Q_INVOKABLEs; a line is named by its
//    id in every call;
//  - the add dialog, the price editor and the unit chooser are request state
//    (their `...Open` flags, the answers confirmAdd/cancelAdd,
//    applyPriceEdit/cancelPriceEdit, chooseUnit/cancelUnitChoice);
//  - messages go through UiMessages.
class QuotationFormController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /quotation-form")

    // --- Mode and banner ---------------------------------------------------
    Q_PROPERTY(bool isEditMode READ isEditMode NOTIFY modeChanged)
    Q_PROPERTY(QVariant quotationId READ quotationIdValue NOTIFY modeChanged)
    Q_PROPERTY(QString quotationNumber READ quotationNumberText NOTIFY modeChanged)
    Q_PROPERTY(QString quotationPrefix READ quotationPrefixText NOTIFY modeChanged)
    Q_PROPERTY(bool hasQuotationNumber READ hasQuotationNumber NOTIFY modeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)

    // --- Customer ------------------------------------------------------------
    Q_PROPERTY(qint64 selectedCustomerId READ selectedCustomerId NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerName READ selectedCustomerName NOTIFY customerChanged)
    // The customer field's text.
    Q_PROPERTY(QString customerSearchText READ customerSearchText WRITE setCustomerSearchText NOTIFY customerChanged)
    Q_PROPERTY(QString customerSearchQuery READ customerSearchQuery NOTIFY customersChanged)
    // {"id", "remoteId", "name", "number", "identityDocumentTypeId"}.
    Q_PROPERTY(QVariantList customers READ customersList NOTIFY customersChanged)
    Q_PROPERTY(bool showCustomerResults READ showCustomerResults NOTIFY customersChanged)

    // --- Header fields -------------------------------------------------------
    Q_PROPERTY(QDateTime issueDate READ issueDate WRITE setIssueDate NOTIFY headerChanged)
    Q_PROPERTY(QDateTime validityDate READ validityDate WRITE setValidityDate NOTIFY headerChanged)
    Q_PROPERTY(QString deliveryDays READ deliveryDays WRITE setDeliveryDays NOTIFY headerChanged)
    Q_PROPERTY(QString selectedCurrency READ selectedCurrency WRITE setSelectedCurrency NOTIFY headerChanged)
    Q_PROPERTY(QString shippingAddress READ shippingAddress WRITE setShippingAddress NOTIFY headerChanged)
    Q_PROPERTY(QString selectedPaymentTerm READ selectedPaymentTerm WRITE setSelectedPaymentTerm NOTIFY headerChanged)
    Q_PROPERTY(QString accountNumber READ accountNumber WRITE setAccountNumber NOTIFY headerChanged)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY headerChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY headerChanged)
    Q_PROPERTY(QString observation READ observation WRITE setObservation NOTIFY headerChanged)
    Q_PROPERTY(QString referentialInfo READ referentialInfo WRITE setReferentialInfo NOTIFY headerChanged)
    // {"id", "description"}.
    Q_PROPERTY(QVariantList currencyOptions READ currencyOptions CONSTANT)
    Q_PROPERTY(QVariantList paymentTermOptions READ paymentTermOptions NOTIFY paymentTermOptionsChanged)
    // selectedPaymentTerm is one of the options (else the list shows its hint).
    Q_PROPERTY(bool paymentTermShown READ paymentTermShown NOTIFY headerChanged)
    Q_PROPERTY(bool showVirtualKeyboard READ showVirtualKeyboard NOTIFY preferencesChanged)

    // --- Permissions -------------------------------------------------------------
    Q_PROPERTY(QStringList userPermissions READ userPermissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY permissionsChanged)
    Q_PROPERTY(bool canModifyPrices READ canModifyPrices NOTIFY permissionsChanged)
    Q_PROPERTY(bool showPurchasePrice READ showPurchasePrice NOTIFY permissionsChanged)

    // --- Lines and totals -------------------------------------------------------
    // One map per cart line, in cart order: {"id", "description", "code",
    // "unitDescription", "unitTableText" ("NIU" when none), "unitCardText"
    // ("UND"/unitType when none), "quantity", "quantityText", "unitPrice",
    // "unitPriceText", "total", "totalText"}.
    Q_PROPERTY(QVariantList lines READ linesList NOTIFY linesChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)
    Q_PROPERTY(double totalTaxed READ totalTaxed NOTIFY linesChanged)
    Q_PROPERTY(double totalIgv READ totalIgv NOTIFY linesChanged)
    Q_PROPERTY(double total READ total NOTIFY linesChanged)

    // --- Catalogue ---------------------------------------------------------------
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

    // --- Price editor request ("Nuevo Precio:" keypad / "Editar Precio") ----------
    Q_PROPERTY(bool priceEditorOpen READ priceEditorOpen NOTIFY priceEditorChanged)
    Q_PROPERTY(bool priceEditorUsesKeypad READ priceEditorUsesKeypad NOTIFY priceEditorChanged)
    Q_PROPERTY(QString priceEditorText READ priceEditorText NOTIFY priceEditorChanged)

    // --- Unit chooser request ("Seleccionar Precio") ------------------------------
    Q_PROPERTY(bool unitChooserOpen READ unitChooserOpen NOTIFY unitChooserChanged)
    Q_PROPERTY(QString unitChooserItemText READ unitChooserItemText NOTIFY unitChooserChanged)
    // {"description", "factorText" (2 decimals), "factorWhole" (no
    // decimals), "purchaseText" ("S/ " + purchase x factor, 2 decimals),
    // "purchaseShort" ("PC: S/ " + purchase, 1 decimal), "priceText",
    // "isCurrent"}.
    Q_PROPERTY(QVariantList unitChooserUnits READ unitChooserUnits NOTIFY unitChooserChanged)

public:
    struct Timings {
        std::chrono::milliseconds searchDebounce{500};
    };

    static constexpr int ItemsPageSize = 20;
    static constexpr int CategoriesPageSize = 200;
    static constexpr int CustomersPageSize = 20;
    static constexpr double IgvRate = 0.18;
    static inline const QString Route = QStringLiteral("/quotation-form");
    static inline const QString WalkInName = QStringLiteral("CLIENTES - VARIOS");
    static inline const QString WalkInNumber = QStringLiteral("99999999");
    static inline const QString ModifyPricesPermission = QStringLiteral("sales.modify_prices");
    static inline const QString PurchasePricePermission = QStringLiteral("sales.purchase_unit_price");

    explicit QuotationFormController(QObject *parent = nullptr);
    ~QuotationFormController() override;

    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings) { m_timings = timings; }

    // Start-up: subscriptions, first loads, payment terms, permissions and
    // the keypad setting; completes when the awaited ones have.
    QCoro::Task<void> onInit();
    // The route arguments: {"mode": "create"|"edit"|"quotation_edit",
    // "quotation": a Quotation}.
    QCoro::Task<void> resolveCartInitialization(QVariantMap arguments);
    QCoro::Task<void> loadQuotationToCart(Quotation quotation);
    void onClose();

    // --- Catalogue ---------------------------------------------------------------
    Q_INVOKABLE void onSearchChanged(const QString &text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void handleBarcodeScan();
    QCoro::Task<void> handleBarcodeScanTask();
    Q_INVOKABLE void setCategory(int id);
    Q_INVOKABLE void resetCategory();
    Q_INVOKABLE void onCategoriesSearchChanged(const QString &text);
    Q_INVOKABLE void clearCategoriesSearch();
    Q_INVOKABLE void changePage(int page);
    QCoro::Task<QList<ItemUnitType>> getUnitTypesForItem(Item item);
    QCoro::Task<QList<ItemUnitType>> prepareItemWithUnits(std::optional<Item> item);
    // "Agregar" of a product row: the add dialog opens with its first unit.
    Q_INVOKABLE void requestAddItem(qint64 itemId);
    QCoro::Task<void> requestAddItemTask(Item item);
    Q_INVOKABLE void confirmAdd(double quantity, double price);
    Q_INVOKABLE void cancelAdd();
    void addToCartWithPrice(const Item &item, const ItemUnitType &unit);

    // --- Lines -------------------------------------------------------------------
    Q_INVOKABLE void removeFromCart(const QString &lineId);
    Q_INVOKABLE QString quantityText(const QString &lineId);
    Q_INVOKABLE void handleQuantityChangeFromWidget(const QString &lineId, const QString &text);
    Q_INVOKABLE void handlePriceTap(const QString &lineId);
    // The price editor's answer: false (editor stays open) when the text
    // is not a usable price.
    Q_INVOKABLE bool applyPriceEdit(const QString &text);
    Q_INVOKABLE void cancelPriceEdit();
    Q_INVOKABLE void changeItemUnit(const QString &lineId);
    QCoro::Task<void> changeItemUnitTask(QString lineId);
    Q_INVOKABLE void chooseUnit(int row);
    Q_INVOKABLE void cancelUnitChoice();
    static QString formatQuantity(double quantity);

    // --- Customers -----------------------------------------------------------------
    Q_INVOKABLE void filterCustomers(const QString &text);
    QCoro::Task<void> filterCustomersTask(QString text);
    Q_INVOKABLE void selectCustomer(const QVariantMap &person);
    void selectCustomer(const Person &person);
    // The clear button of the customer field: no customer selected.
    Q_INVOKABLE void clearCustomer();

    // --- Save and leave ------------------------------------------------------------
    Q_INVOKABLE void saveQuotation();
    QCoro::Task<void> saveQuotationTask();
    // The back button: leaves without a result.
    Q_INVOKABLE void goBack();
    QCoro::Task<void> loadUserPermissions();
    // The quotation the save would store now (no checks, no series).
    Quotation buildQuotation(qint64 userId, qint64 establishmentId) const;

    // --- Getters -----------------------------------------------------------------
    const Cart &cart() const { return m_cart; }
    bool isEditMode() const { return m_isEditMode; }
    std::optional<qint64> quotationId() const { return m_quotationId; }
    QVariant quotationIdValue() const { return m_quotationId ? QVariant(*m_quotationId) : QVariant(); }
    QString quotationNumberText() const { return m_quotationNumber.value_or(QString()); }
    QString quotationPrefixText() const { return m_quotationPrefix.value_or(QString()); }
    bool hasQuotationNumber() const { return m_quotationNumber.has_value(); }
    const std::optional<Quotation> &currentQuotation() const { return m_currentQuotation; }
    bool isLoading() const { return m_isLoading; }
    qint64 selectedCustomerId() const { return m_selectedCustomerId; }
    QString selectedCustomerName() const { return m_selectedCustomerName; }
    QString customerSearchText() const { return m_customerSearchText; }
    void setCustomerSearchText(const QString &text);
    QString customerSearchQuery() const { return m_customerSearchQuery; }
    QVariantList customersList() const;
    // What a catalogue row's picture loads: a file URL of the product's
    // picture on this device, else its web address, else "" (none).
    static QString pictureSourceOf(const Item &item);
    bool showCustomerResults() const { return !m_customerSearchQuery.isEmpty() && !m_customers.isEmpty(); }
    QDateTime issueDate() const { return m_issueDate; }
    void setIssueDate(const QDateTime &value);
    QDateTime validityDate() const { return m_validityDate; }
    void setValidityDate(const QDateTime &value);
    QString deliveryDays() const { return m_deliveryDays; }
    void setDeliveryDays(const QString &value);
    QString selectedCurrency() const { return m_selectedCurrency; }
    void setSelectedCurrency(const QString &value);
    QString shippingAddress() const { return m_shippingAddress; }
    void setShippingAddress(const QString &value);
    QString selectedPaymentTerm() const { return m_selectedPaymentTerm; }
    void setSelectedPaymentTerm(const QString &value);
    QString accountNumber() const { return m_accountNumber; }
    void setAccountNumber(const QString &value);
    QString contact() const { return m_contact; }
    void setContact(const QString &value);
    QString phone() const { return m_phone; }
    void setPhone(const QString &value);
    QString observation() const { return m_observation; }
    void setObservation(const QString &value);
    QString referentialInfo() const { return m_referentialInfo; }
    void setReferentialInfo(const QString &value);
    static QVariantList currencyOptions();
    QVariantList paymentTermOptions() const { return m_paymentTermOptions; }
    bool paymentTermShown() const;
    bool showVirtualKeyboard() const { return m_showVirtualKeyboard; }
    QStringList userPermissions() const { return m_userPermissions; }
    bool isAdmin() const { return m_isAdmin; }
    bool canModifyPrices() const { return m_isAdmin || m_userPermissions.contains(ModifyPricesPermission); }
    bool showPurchasePrice() const { return m_userPermissions.contains(PurchasePricePermission); }
    QVariantList linesList() const;
    int lineCount() const { return int(m_cart.items.size()); }
    double totalTaxed() const;
    double totalIgv() const;
    double total() const;
    const QList<Item> &itemList() const { return m_items; }
    QVariantList itemsList() const;
    bool isLoadingItems() const { return m_isLoadingItems; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    int totalItems() const { return m_totalItems; }
    QVariantList pageButtons() const { return pageButtonsFor(m_currentPage, m_totalPages); }
    static QVariantList pageButtonsFor(int currentPage, int totalPages);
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
    bool priceEditorOpen() const { return m_priceEditor.open; }
    bool priceEditorUsesKeypad() const { return m_priceEditor.keypad; }
    QString priceEditorText() const { return m_priceEditor.text; }
    bool unitChooserOpen() const { return m_unitChooser.open; }
    QString unitChooserItemText() const { return m_unitChooser.itemText; }
    QVariantList unitChooserUnits() const;

signals:
    void modeChanged();
    void loadingChanged();
    void customerChanged();
    void customersChanged();
    void headerChanged();
    void paymentTermOptionsChanged();
    void preferencesChanged();
    void permissionsChanged();
    void linesChanged();
    void itemsChanged();
    void searchChanged();
    void categoriesChanged();
    void addDialogChanged();
    void priceEditorChanged();
    void unitChooserChanged();
    // The form saved (the list reloads); emitted before the route closes.
    void saved();

private:
    struct AddDialog {
        bool open = false;
        std::optional<Item> item;
        std::optional<ItemUnitType> unit;
        double price = 0;
    };
    struct PriceEditor {
        bool open = false;
        bool keypad = true;
        QString lineId;
        QString text;
    };
    struct UnitChooser {
        bool open = false;
        QString lineId;
        QString itemText;
        double purchasePrice = 0;
        QList<ItemUnitType> units;
        std::optional<ItemUnitType> current;
    };

    void setLoading(bool value);
    void resetHeaderForCreate();
    void refreshLines();
    void reloadItems(int page);
    void setCategoryFilter();
    void onSearchDebounced();
    int lineIndex(const QString &lineId) const;
    static QString quantityKey(const CartItem &line);
    static double linePrice(const CartItem &line);
    void updateControllers(const CartItem &line);
    void removeControllers(const CartItem &line);
    void updateCartItemPrice(const QString &lineId, double price);
    void updateCartItemUnit(const QString &lineId, const ItemUnitType &unit);
    static bool sameUnit(const std::optional<qint64> &a, const std::optional<qint64> &b) { return a == b; }
    QCoro::Task<CartItem> lineFromStored(QuotationItem stored, qint64 index);
    void setShowVirtualKeyboard();
    void closeWithResult();

    Timings m_timings;
    std::shared_ptr<CategoryRepository> m_categoryRepository;
    std::shared_ptr<ItemRepository> m_itemRepository;
    std::shared_ptr<PersonRepository> m_personRepository;
    std::shared_ptr<QuotationRepository> m_quotationRepository;
    std::shared_ptr<SerieRepository> m_serieRepository;
    std::shared_ptr<CatalogsRepository> m_catalogsRepository;
    std::shared_ptr<UserRepository> m_userRepository;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<Logger> m_logger;

    Cart m_cart;
    std::map<QString, QString> m_quantityTexts; // quantityControllers, by line key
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
    int m_itemsSubscription = 0;
    int m_categoriesSubscription = 0;
    int m_customersSubscription = 0;
    QList<Person> m_customers;
    QString m_customerSearchQuery;
    QString m_customerSearchText;
    qint64 m_selectedCustomerId = 1;
    QString m_selectedCustomerName = WalkInName;
    std::optional<qint64> m_quotationId;
    std::optional<QString> m_quotationNumber;
    std::optional<QString> m_quotationPrefix;
    std::optional<Quotation> m_currentQuotation;
    bool m_isEditMode = false;
    bool m_showVirtualKeyboard = true;
    QDateTime m_issueDate;
    QDateTime m_validityDate;
    QString m_deliveryDays;
    QString m_selectedCurrency = QStringLiteral("PEN");
    QString m_shippingAddress;
    QString m_selectedPaymentTerm = QStringLiteral("01");
    QString m_accountNumber;
    std::optional<qint64> m_sellerId;
    QString m_contact;
    QString m_phone;
    QString m_observation;
    QString m_referentialInfo;
    QVariantList m_paymentTermOptions;
    QStringList m_userPermissions;
    bool m_isAdmin = false;
    bool m_isLoading = false;
    bool m_closed = false;

    AddDialog m_addDialog;
    PriceEditor m_priceEditor;
    UnitChooser m_unitChooser;
};
