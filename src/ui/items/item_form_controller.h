#pragma once

#include "core/ui_messages.h"
#include "models/item.h"
#include "models/item_unit_type.h"
#include "item_category_dialog.h"
#include "item_form_choices.h"
#include "item_form_picture.h"
#include "item_price_rows.h"
#include "picture_source.h"
#include "ui/widgets/form_field.h"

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
// general data, its pickers (unit, affectations, category...), its price
// rows (sale units with their prices), its initial stock and its picture; validation, saving through the item repository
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
    // The tab "Stock" is offered (new products only) and, in it, "Stock
    // Inicial" (while the product has no back-office id).
    Q_PROPERTY(bool showStockTab READ showStockTab NOTIFY formChanged)
    Q_PROPERTY(bool showInitialStock READ showInitialStock NOTIFY formChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setFavorite NOTIFY formChanged)

    // The seven text fields; "Nombre del Producto" (description) and
    // "Precio Venta Base" (salePrice) show their errors.
    Q_PROPERTY(FormField *description READ description CONSTANT)
    Q_PROPERTY(FormField *salePrice READ salePrice CONSTANT)
    Q_PROPERTY(FormField *purchasePrice READ purchasePrice CONSTANT)
    Q_PROPERTY(FormField *barcode READ barcode CONSTANT)
    Q_PROPERTY(FormField *internalCode READ internalCode CONSTANT)
    Q_PROPERTY(FormField *stock READ stock CONSTANT)
    Q_PROPERTY(FormField *stockMin READ stockMin CONSTANT)

    // The catalogues' names the pickers offer.
    Q_PROPERTY(QStringList unitTypeNames READ unitTypeNames NOTIFY catalogsChanged)
    Q_PROPERTY(QStringList affectationTypeNames READ affectationTypeNames NOTIFY catalogsChanged)

    // The pickers: unit, affectations, production area, brand, category.
    Q_PROPERTY(ItemFormChoices *choices READ choices CONSTANT)

    // The picture.
    Q_PROPERTY(ItemFormPicture *picture READ picture CONSTANT)

    // The price list's rows.
    Q_PROPERTY(ItemPriceRows *prices READ prices CONSTANT)

    // The inline "Nueva categoría" dialog.
    Q_PROPERTY(ItemCategoryDialog *categoryDialog READ categoryDialog CONSTANT)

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

    FormField *description() const { return m_description; }
    FormField *salePrice() const { return m_salePrice; }
    FormField *purchasePrice() const { return m_purchasePrice; }
    FormField *barcode() const { return m_barcode; }
    FormField *internalCode() const { return m_internalCode; }
    FormField *stock() const { return m_stock; }
    FormField *stockMin() const { return m_stockMin; }

    QStringList unitTypeNames() const;
    QStringList affectationTypeNames() const;

    ItemFormChoices *choices() const { return m_choices; }

    ItemFormPicture *picture() const { return m_picture; }

    ItemPriceRows *prices() const { return m_priceRows; }
    ItemsController *items() const { return m_items; }

    ItemCategoryDialog *categoryDialog() const { return m_categoryDialog; }

    // The operations, awaitable for tests.
    QCoro::Task<void> initializeFormSafely(std::optional<Item> item);
    void initializeForm(std::optional<Item> item);
    QCoro::Task<void> loadItemForEdit(qint64 id);
    // Validates and saves; gives whether the product was stored.
    QCoro::Task<bool> saveItemAsync();
    QCoro::Task<void> scanBarcodeAsync();
    bool validateForm();
    // The product saveItem would store now (the picture fields as given).
    Item buildItem(std::optional<QString> image, std::optional<QString> imageMedium) const;

    // For the views.
    // The form screen, once after its first frame: a stored product by its
    // local id, or a new product (null).
    Q_INVOKABLE void initializeFormFor(const QVariant &itemId);
    Q_INVOKABLE void clearForm();
    Q_INVOKABLE void resetController() { clearForm(); }
    // "Guardar".
    Q_INVOKABLE void saveItem();
    // The header's back button: the list's filters are reset, the form is
    // left unsaved.
    Q_INVOKABLE void back();
    Q_INVOKABLE void scanBarcode();

signals:
    void isLoadingChanged();
    void formChanged();
    void catalogsChanged();
    // A save stored the product and the form closes.
    void saved();

public:
    // For the parts of the form.
    void setLoading(bool on);
    void showMessage(const QString &message, SnackbarType type);
    QCoro::Task<void> startBackgroundSync(bool await);
    const std::shared_ptr<CategoryRepository> &categoryRepository() const { return m_categoryRepository; }

private:
    void closeFormRoute();
    void refreshSaleScreen();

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
    FormField *m_description, *m_salePrice, *m_purchasePrice, *m_barcode, *m_internalCode, *m_stock, *m_stockMin;
    // The stock fields as the form filled them: a field the user left as
    // it was keeps the stored value.
    QString m_filledStock, m_filledStockMin;
    ItemPriceRows *m_priceRows;
    ItemFormPicture *m_picture;
    ItemCategoryDialog *m_categoryDialog;
    ItemFormChoices *m_choices;
};
