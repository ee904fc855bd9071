#pragma once

#include "core/ui_messages.h"
#include "models/item.h"
#include "models/item_unit_type.h"
#include "picture_source.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CategoryRepository;
class ItemRepository;
class ItemsController;
class Logger;

// The item form ("/item-form"): a new product or a stored one with its
// general data, its price rows (sale units with their prices), its initial
// stock and its picture; validation, saving through the item repository
// (local store, or the shop server in client mode), the picture's local
// copy and upload, the barcode scan and the inline "Nueva categoría" dialog.
// It reads the catalogues, categories and warehouse of its ItemsController.
//
// Text fields are properties the view writes on every keystroke; the price
// rows' fields are written through setRow*() (which do not rebuild the
// rows, so typing keeps its place). The busy cover follows isLoading.
class ItemFormController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo crea ItemsController")

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY formChanged)
    // "Editar Producto" or "Nuevo Producto".
    Q_PROPERTY(QString title READ title NOTIFY formChanged)
    Q_PROPERTY(int editingItemId READ editingItemId NOTIFY formChanged)
    Q_PROPERTY(int editingRemoteId READ editingRemoteId NOTIFY formChanged)
    // The tab "Stock" is offered (new products only) and, in it, "Stock
    // Inicial" (while the product has no back-office id).
    Q_PROPERTY(bool showStockTab READ showStockTab NOTIFY formChanged)
    Q_PROPERTY(bool showInitialStock READ showInitialStock NOTIFY formChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setFavorite NOTIFY formChanged)

    // The seven text fields.
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY fieldsChanged)
    Q_PROPERTY(QString salePrice READ salePrice WRITE setSalePrice NOTIFY fieldsChanged)
    Q_PROPERTY(QString purchasePrice READ purchasePrice WRITE setPurchasePrice NOTIFY fieldsChanged)
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY fieldsChanged)
    Q_PROPERTY(QString internalCode READ internalCode WRITE setInternalCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString stock READ stock WRITE setStock NOTIFY fieldsChanged)
    Q_PROPERTY(QString stockMin READ stockMin WRITE setStockMin NOTIFY fieldsChanged)
    // Shown under "Nombre del Producto" and "Precio Venta Base".
    Q_PROPERTY(QString nameError READ nameError NOTIFY formChanged)
    Q_PROPERTY(QString priceError READ priceError NOTIFY formChanged)

    // The pickers: current values and options.
    Q_PROPERTY(QString selectedUnit READ selectedUnit WRITE setSelectedUnit NOTIFY formChanged)
    Q_PROPERTY(QString selectedSaleAffectation READ selectedSaleAffectation WRITE setSelectedSaleAffectation NOTIFY formChanged)
    Q_PROPERTY(QString selectedPurchaseAffectation READ selectedPurchaseAffectation WRITE setSelectedPurchaseAffectation NOTIFY formChanged)
    Q_PROPERTY(QString selectedProductionArea READ selectedProductionArea WRITE setSelectedProductionArea NOTIFY formChanged)
    Q_PROPERTY(QStringList productionAreas READ productionAreas CONSTANT)
    Q_PROPERTY(QString selectedBrand READ selectedBrand WRITE setSelectedBrand NOTIFY formChanged)
    Q_PROPERTY(QStringList brandOptions READ brandOptions CONSTANT)
    Q_PROPERTY(QStringList unitTypeNames READ unitTypeNames NOTIFY catalogsChanged)
    Q_PROPERTY(QStringList affectationTypeNames READ affectationTypeNames NOTIFY catalogsChanged)

    // The product's category: back-office id (null when none) and name.
    Q_PROPERTY(QVariant formCategoryId READ formCategoryIdValue NOTIFY formChanged)
    Q_PROPERTY(QString formCategoryName READ formCategoryName NOTIFY formChanged)
    // The value the category field shows (a row map with "name"), or null
    // when the product has none.
    Q_PROPERTY(QVariant formCategoryRow READ formCategoryRow NOTIFY formChanged)

    // The picture: the chosen local file ("" none), the product's web
    // address ("" none), and what the picture area loads ("" shows
    // "Agregar imagen").
    Q_PROPERTY(QString selectedImage READ selectedImage NOTIFY imageChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY imageChanged)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY imageChanged)
    Q_PROPERTY(bool isUploadingImage READ isUploadingImage NOTIFY imageChanged)
    // The source sheet ("Seleccionar imagen") is open.
    Q_PROPERTY(bool imageSheetOpen READ imageSheetOpen NOTIFY imageSheetOpenChanged)

    // The active price rows, in list order: {"index" (in the whole list),
    // "unitDescription", "description", "quantityText", "priceText",
    // "hasFields"}.
    Q_PROPERTY(QVariantList priceRows READ priceRowsModel NOTIFY priceRowsChanged)

    // The inline "Nueva categoría" dialog: open flag and its name field.
    Q_PROPERTY(bool categoryDialogOpen READ categoryDialogOpen NOTIFY categoryDialogChanged)
    Q_PROPERTY(QString categoryName READ categoryName WRITE setCategoryName NOTIFY categoryDialogChanged)

public:
    struct Timings {
        int closeDelay = 50; // ms between a successful save and closing the form
    };

    explicit ItemFormController(ItemsController *items);
    ~ItemFormController() override;

    void setTimings(Timings timings) { m_timings = timings; }

    bool isLoading() const { return m_isLoading; }
    bool isEditing() const { return m_isEditing; }
    QString title() const;
    int editingItemId() const { return int(m_editingItemId); }
    int editingRemoteId() const { return int(m_editingRemoteId); }
    bool showStockTab() const { return !m_isEditing; }
    bool showInitialStock() const { return m_editingRemoteId == 0; }
    const std::optional<Item> &editingItem() const { return m_editingItem; }
    bool isFavorite() const { return m_isFavorite; }
    void setFavorite(bool on);

    QString description() const { return m_description; }
    void setDescription(const QString &text);
    QString salePrice() const { return m_salePrice; }
    void setSalePrice(const QString &text);
    QString purchasePrice() const { return m_purchasePrice; }
    void setPurchasePrice(const QString &text);
    QString barcode() const { return m_barcode; }
    void setBarcode(const QString &text);
    QString internalCode() const { return m_internalCode; }
    void setInternalCode(const QString &text);
    QString stock() const { return m_stock; }
    void setStock(const QString &text);
    QString stockMin() const { return m_stockMin; }
    void setStockMin(const QString &text);
    QString nameError() const { return m_nameError; }
    QString priceError() const { return m_priceError; }

    // The unit picker's value. A new product starts at "NIU", shown by the
    // catalogue's own description of it ("Unidad") when the catalogue has
    // no "Unidades".
    QString selectedUnit() const;
    void setSelectedUnit(const QString &text);
    QString selectedSaleAffectation() const { return m_selectedSaleAffectation; }
    void setSelectedSaleAffectation(const QString &text);
    QString selectedPurchaseAffectation() const { return m_selectedPurchaseAffectation; }
    void setSelectedPurchaseAffectation(const QString &text);
    QString selectedProductionArea() const { return m_selectedProductionArea; }
    void setSelectedProductionArea(const QString &text);
    QStringList productionAreas() const;
    QString selectedBrand() const { return m_selectedBrand; }
    void setSelectedBrand(const QString &text);
    QStringList brandOptions() const;
    QStringList unitTypeNames() const;
    QStringList affectationTypeNames() const;

    std::optional<qint64> formCategoryId() const { return m_formCategoryId; }
    QVariant formCategoryIdValue() const;
    QString formCategoryName() const { return m_formCategoryName; }
    QVariant formCategoryRow() const;

    QString selectedImage() const { return m_selectedImage; }
    QString imageUrl() const { return m_imageUrl; }
    QString imageSource() const;
    bool isUploadingImage() const { return m_isUploadingImage; }
    bool imageSheetOpen() const { return m_imageSheetOpen; }

    const QList<ItemUnitType> &priceList() const { return m_priceList; }
    QVariantList priceRowsModel() const;
    // The row fields' texts by row index (none: the row has no field).
    std::optional<QString> quantityField(int index) const;
    std::optional<QString> priceField(int index) const;

    bool categoryDialogOpen() const { return m_categoryDialogOpen; }
    QString categoryName() const { return m_categoryName; }
    void setCategoryName(const QString &text);

    // The operations, awaitable for tests.
    QCoro::Task<void> initializeFormSafely(std::optional<Item> item);
    void initializeForm(std::optional<Item> item);
    QCoro::Task<void> loadItemForEdit(qint64 id);
    // Validates and saves; gives whether the product was stored.
    QCoro::Task<bool> saveItemAsync();
    QCoro::Task<void> requestAndPickImage(PictureSource::Kind kind);
    QCoro::Task<std::optional<QString>> saveImageToAppDirectory(QString file);
    QCoro::Task<std::optional<QString>> uploadItemImage(QString file);
    QCoro::Task<void> scanBarcodeAsync();
    QCoro::Task<bool> createCategoryAsync();
    QCoro::Task<void> confirmRemovePriceItemAsync(int index);
    bool validateForm();
    // The product saveItem would store now (the picture fields as given).
    Item buildItem(std::optional<QString> image, std::optional<QString> imageMedium) const;

    // For the views.
    // The form screen, once after its first frame: a stored product by its
    // local id, or a new product (null).
    Q_INVOKABLE void initializeFormFor(const QVariant &itemId);
    Q_INVOKABLE void clearForm();
    Q_INVOKABLE void resetController() { clearForm(); }
    Q_INVOKABLE void addPriceItem();
    Q_INVOKABLE void removePriceItem(int index);
    // The bin button: asks "Eliminar precio", then removePriceItem.
    Q_INVOKABLE void confirmRemovePriceItem(int index);
    // A row's unit picker: the catalogue entry with that description (code
    // "0" / "Unidades" when none has it).
    Q_INVOKABLE void setRowUnit(int index, const QString &unitDescription);
    Q_INVOKABLE void setRowDescription(int index, const QString &text);
    // `phoneLayout`: an empty or unreadable number gives none; otherwise
    // (tablet) quantity 0 for empty and 1 for unreadable, price 0.
    Q_INVOKABLE void setRowQuantity(int index, const QString &text, bool phoneLayout);
    Q_INVOKABLE void setRowPrice(int index, const QString &text, bool phoneLayout);
    // "Guardar".
    Q_INVOKABLE void saveItem();
    // The header's back button: the list's filters are reset, the form is
    // left unsaved.
    Q_INVOKABLE void back();
    // A row map of the category picker (id 0: no category).
    Q_INVOKABLE void chooseCategory(const QVariant &row);
    Q_INVOKABLE void openCategoryDialog();
    Q_INVOKABLE void closeCategoryDialog();
    Q_INVOKABLE void createCategory();
    Q_INVOKABLE void openImageSheet();
    Q_INVOKABLE void closeImageSheet();
    // The sheet's choices: 0 "Galería", 1 "Cámara" (closes the sheet).
    Q_INVOKABLE void pickImage(int kind);
    // "Quitar imagen".
    Q_INVOKABLE void removeImage();
    // The picture at imageUrl could not be loaded: the placeholder shows.
    Q_INVOKABLE void imageLoadFailed();
    Q_INVOKABLE void scanBarcode();

signals:
    void isLoadingChanged();
    void formChanged();
    void fieldsChanged();
    void catalogsChanged();
    void imageChanged();
    void imageSheetOpenChanged();
    void priceRowsChanged();
    void categoryDialogChanged();
    // A save stored the product and the form closes.
    void saved();

private:
    void setLoading(bool on);
    void setUploading(bool on);
    void updatePriceListFromControllers();
    void initializePriceItemControllers();
    void cleanupDisposedControllers();
    void disposePriceItemControllers();
    void priceListChanged();
    QString unitDescriptionOf(const std::optional<QString> &code) const;
    QString unitCodeOf(const QString &description) const;
    QString affectationDescriptionOf(const std::optional<QString> &code) const;
    QString affectationCodeOf(const QString &description) const;
    void showMessage(const QString &message, SnackbarType type);
    void closeFormRoute();
    void refreshSaleScreen();
    QCoro::Task<void> startBackgroundSync(bool await);

    QPointer<ItemsController> m_items;
    std::shared_ptr<ItemRepository> m_repository;
    std::shared_ptr<CategoryRepository> m_categoryRepository;
    std::shared_ptr<Logger> m_logger;
    Timings m_timings;

    bool m_isLoading = false;
    bool m_isEditing = false;
    std::optional<Item> m_editingItem;
    qint64 m_editingItemId = 0;
    qint64 m_editingRemoteId = 0;
    bool m_isFavorite = false;
    QString m_description, m_salePrice, m_purchasePrice, m_barcode, m_internalCode, m_stock, m_stockMin;
    // The stock fields as the form filled them: a field the user left as
    // it was keeps the stored value.
    QString m_filledStock, m_filledStockMin;
    QString m_nameError, m_priceError;
    QString m_selectedUnit;
    QString m_selectedSaleAffectation;
    QString m_selectedPurchaseAffectation;
    QString m_selectedProductionArea;
    QString m_selectedBrand;
    std::optional<qint64> m_formCategoryId;
    QString m_formCategoryName;
    QString m_selectedImage;
    QString m_imageUrl;
    // "Quitar imagen" was pressed: the saved product has no picture.
    bool m_imageRemoved = false;
    bool m_isUploadingImage = false;
    bool m_imageSheetOpen = false;
    QList<ItemUnitType> m_priceList;
    QHash<int, QString> m_quantityControllers;
    QHash<int, QString> m_priceControllers;
    QHash<int, QString> m_descriptionControllers;
    bool m_categoryDialogOpen = false;
    QString m_categoryName;
};
