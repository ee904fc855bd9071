/*
 * Supplies the quotation form with products to pick from: the current page of items, the
 * categories, the search and the dialog that adds a product to the cart. Reloading calls only ask
 * the repositories to refresh; the rows come back through the listeners set up in start, which
 * replace the held lists and signal the views. Search, category and page changes therefore set
 * their state and filters first and request a page last. Adding runs from requestAddItem, which
 * loads the units and opens the dialog, to confirmAdd, which hands the result to the cart lines.
 * The unit list built here also serves the cart's unit chooser.
 */
#include "quotation_catalogue.h"

#include "quotation_form_controller.h"
#include "quotation_cart_lines.h"
#include "quotation_rows.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"
#include "ui/widgets/code_scan.h"
#include "ui/widgets/page_listening.h"
#include "ui/widgets/widget_rules.h"

#include "core/coro_helpers.h"
#include "core/money.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/item_repository.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

const QString kPosContext = QStringLiteral("pos");

} // namespace

QuotationCatalogue::QuotationCatalogue(QuotationFormController *owner)
    : QObject(owner)
    , m_owner(owner)
{
    // Single shot makes each pause in typing lead to one search; starting the timer again while it
    // runs postpones that search.
    m_searchDebounce.setSingleShot(true);
    connect(&m_searchDebounce, &QTimer::timeout, this, &QuotationCatalogue::onSearchDebounced);
}

// The listeners are attached before the refreshes are requested, so they are in place when the
// first pages arrive. Old context is cleared between the two, ahead of the new requests.
void QuotationCatalogue::start()
{
    const auto items = m_owner->itemRepository();
    const auto categories = m_owner->categoryRepository();
    m_cancelItems = listenPages<Item>(items->itemsStreamForPos(), this, [this](const QList<Item> &page, qint64 total) {
        m_items = page;
        m_totalItems = int(total);
        // Rounds up, so a partly filled last page counts: with pages of 20, 41 products give (41 +
        // 19) / 20 = 3. No products give 0 pages, and changePage then refuses every number.
        m_totalPages = int((total + ItemsPageSize - 1) / ItemsPageSize);
        m_isLoadingItems = false;
        emit itemsChanged();
    });
    m_cancelCategories =
        listenPages<Category>(categories->categoriesStreamForPos(), this, [this](const QList<Category> &page, qint64) {
            m_categories = page;
            emit categoriesChanged();
        });
    categories->clearPosContext();
    items->clearContext(kPosContext);
    detached(categories->refreshForPos(CategoriesPageSize), QStringLiteral("Error cargando categorías"));
    m_currentPage = 1;
    detached(items->refreshForPos(1, ItemsPageSize), QStringLiteral("Error cargando productos"));
}

// The timer is stopped as well, so a search still waiting does not send a request once nobody
// listens for its result.
void QuotationCatalogue::stop()
{
    m_searchDebounce.stop();
    stopListening(m_cancelItems);
    stopListening(m_cancelCategories);
}

// Requests a page with the current search text, passing no value at all when the text is empty.
// Filters are not arguments here: they must already be set on the repository.
void QuotationCatalogue::reloadItems(int page)
{
    detached(m_owner->itemRepository()->refreshForPos(page, ItemsPageSize,
                                             m_searchQuery.isEmpty() ? std::nullopt
                                                                     : std::optional<QString>(m_searchQuery)),
             QStringLiteral("Error cargando productos"));
}

// Filters by the category's remote id when it has a usable one, else by the local id: local 7 with
// remote 32 filters on 32, and with a remote id missing or -1 it filters on 7. It reads
// m_selectedCategoryId, so that must be set beforehand.
void QuotationCatalogue::setCategoryFilter()
{
    QVariant value = m_selectedCategoryId;
    for (const Category &category : m_categories) {
        if (category.id && *category.id == m_selectedCategoryId) {
            if (category.remoteId && *category.remoteId != -1)
                value = *category.remoteId;
            break;
        }
    }
    m_owner->itemRepository()->setFilterForPos(QStringLiteral("category_id"), value);
}

// The text changes at once so the field stays current, while the query waits for the timer. The
// timer restarts even when the text is the same, which makes repeating a search reload the items.
void QuotationCatalogue::onSearchChanged(const QString &text)
{
    if (m_searchQuery != text) {
        m_searchQuery = text;
        emit searchChanged();
    }
    m_searchDebounce.start(int(m_owner->timings().searchDebounce.count()));
}

// Goes through the same delay as typing, so the full list returns only after the debounce time.
void QuotationCatalogue::clearSearch()
{
    onSearchChanged(QString());
}

void QuotationCatalogue::onSearchDebounced()
{
    m_isLoadingItems = true;
    // A new search starts from the first page, as the page shown before may not exist in the new
    // result.
    m_currentPage = 1;
    emit itemsChanged();
    // An id of -1 stands for all categories, so the filters are cleared rather than set.
    if (m_selectedCategoryId == -1)
        m_owner->itemRepository()->clearFiltersForPos();
    else
        setCategoryFilter();
    reloadItems(1);
}

void QuotationCatalogue::handleBarcodeScan()
{
    detached(handleBarcodeScanTask(), QStringLiteral("Error al escanear"));
}

// A scanned code is treated as if it had been typed into the search. No code means nothing
// changes, and the pointer check covers the catalogue being destroyed while the scanner was open.
QCoro::Task<void> QuotationCatalogue::handleBarcodeScanTask()
{
    QPointer<QuotationCatalogue> self(this);
    const std::optional<QString> code = co_await CodeScan::ask(CodeScan::Kind::Barcode);
    if (!self || !code)
        co_return;
    onSearchChanged(*code);
}

// Picking "Todas" (-1) still counts as a selected category, unlike resetCategory, which clears
// that flag. The search text is kept, so the new category is searched with it.
void QuotationCatalogue::setCategory(int id)
{
    m_selectedCategoryId = id;
    m_isLoadingItems = true;
    m_isCategorySelected = true;
    m_currentPage = 1;
    // Earlier filters go first; for -1 nothing is set afterwards and the products of all
    // categories are listed.
    m_owner->itemRepository()->clearFiltersForPos();
    if (id == -1) {
        m_selectedCategoryName = QStringLiteral("Todas");
    } else {
        // A general name in case the id is not in the loaded list; the loop replaces it when the
        // category is found.
        m_selectedCategoryName = QStringLiteral("Categoría");
        for (const Category &category : m_categories)
            if (category.id && *category.id == id)
                m_selectedCategoryName = category.name;
        setCategoryFilter();
    }
    emit searchChanged();
    emit itemsChanged();
    reloadItems(1);
}

// Goes back to having no category chosen and empties the category search too. The product search
// text stays and is applied by the reload.
void QuotationCatalogue::resetCategory()
{
    m_selectedCategoryId = -1;
    m_isCategorySelected = false;
    m_currentPage = 1;
    clearCategoriesSearch();
    m_owner->itemRepository()->clearFiltersForPos();
    emit searchChanged();
    emit itemsChanged();
    reloadItems(1);
}

// Narrows only the list already loaded, through filteredCategories; no request is sent to the
// repository.
void QuotationCatalogue::onCategoriesSearchChanged(const QString &text)
{
    updateProperty(this, m_categorySearchQuery, text, &QuotationCatalogue::categoriesChanged);
}

void QuotationCatalogue::clearCategoriesSearch()
{
    onCategoriesSearchChanged(QString());
}

// Accepts 1 up to the last known page: with 3 pages, 3 loads and both 0 and 4 are ignored.
void QuotationCatalogue::changePage(int page)
{
    if (page <= 0 || page > m_totalPages)
        return;
    m_currentPage = page;
    m_isLoadingItems = true;
    emit itemsChanged();
    reloadItems(page);
}

// Turns page numbers into button descriptions: an entry of 4 becomes a page button, marked current
// if 4 is the current page, and an entry of 0 becomes a gap. Fewer than one page gives no buttons.
QVariantList QuotationCatalogue::pageButtonsFor(int currentPage, int totalPages)
{
    QVariantList buttons;
    if (totalPages < 1)
        return buttons;
    auto page = [&](int n) {
        buttons.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("page")},
                                   {QStringLiteral("page"), n},
                                   {QStringLiteral("current"), n == currentPage}});
    };
    // The shared page selector's window (0 marks a gap), which leaves out a
    // lone page: this one shows it.
    const QVariantList window = totalPages == 1 ? QVariantList{1} : WidgetRules::pageWindow(currentPage, totalPages);
    for (const QVariant &entry : window) {
        if (entry.toInt() == 0)
            buttons.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("gap")}});
        else
            page(entry.toInt());
    }
    return buttons;
}

QString QuotationCatalogue::pictureSourceOf(const Item &item)
{
    // The product's own file on this device, else a web address. Anything
    // else (a bare file name such as the data's "imagen-no-disponible.jpg")
    // is no address the view can load: the row shows its grey square.
    const QString medium = item.imageMedium.value_or(QString());
    // Text starting with "http" is not tried as a file. A path must lead to an existing file, and
    // is turned into a file URL because the view loads addresses, not paths.
    if (!medium.isEmpty() && !medium.startsWith(QLatin1String("http")) && QFileInfo(medium).isFile())
        return QUrl::fromLocalFile(QFileInfo(medium).absoluteFilePath()).toString();
    // The medium picture is preferred to the full one when both are web addresses.
    for (const QString &address : {medium, item.image.value_or(QString())}) {
        if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://")))
            return address;
    }
    return {};
}

QVariantList QuotationCatalogue::itemsList() const
{
    QVariantList rows;
    for (const Item &item : m_items) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), item.id.value_or(-1)},
            {QStringLiteral("remoteId"), item.remoteId.value_or(-1)},
            {QStringLiteral("description"), item.description.value_or(item.name)},
            {QStringLiteral("code"), QuotationRows::itemCode(item)},
            {QStringLiteral("stockText"), item.stock ? QString::number(*item.stock, 'f', 1) : QStringLiteral("null")},
            {QStringLiteral("price"), item.saleUnitPrice},
            {QStringLiteral("priceText"), Money::text(item.saleUnitPrice)},
            {QStringLiteral("image"), pictureSourceOf(item)}});
    }
    return rows;
}

// The first row is a made-up "Todas" with id -1, the value setCategory takes as no filter.
QVariantList QuotationCatalogue::categoriesList() const
{
    QVariantList rows{QVariantMap{{QStringLiteral("id"), -1},
                                  {QStringLiteral("remoteId"), -1},
                                  {QStringLiteral("name"), QStringLiteral("Todas")}}};
    for (const Category &category : m_categories)
        rows.append(QVariantMap{{QStringLiteral("id"), category.id.value_or(-1)},
                                {QStringLiteral("remoteId"), category.remoteId.value_or(-1)},
                                {QStringLiteral("name"), category.name}});
    return rows;
}

// Matches any part of the name, ignoring case and outer spaces. The "Todas" row is filtered like
// the others, so searching "beb" hides it, while an empty search keeps every row.
QVariantList QuotationCatalogue::filteredCategories() const
{
    const QString needle = m_categorySearchQuery.trimmed().toLower();
    QVariantList rows;
    for (const QVariant &row : categoriesList())
        if (needle.isEmpty() || row.toMap().value(QStringLiteral("name")).toString().toLower().contains(needle))
            rows.append(row);
    return rows;
}

// Reads the product again by id so that its unit types come with it, rather than relying on the
// row held in the page.
QCoro::Task<QList<ItemUnitType>> QuotationCatalogue::getUnitTypesForItem(Item item)
{
    std::optional<Item> full = co_await m_owner->itemRepository()->getItemWithUnitTypesById(item.id.value_or(0));
    co_return co_await prepareItemWithUnits(full);
}

// Builds the choices for a product: its base unit at factor 1 and the normal sale price, then its
// active unit types. A missing product gives an empty list, which callers take as nothing to
// offer.
QCoro::Task<QList<ItemUnitType>> QuotationCatalogue::prepareItemWithUnits(std::optional<Item> item)
{
    if (!item)
        co_return {};
    // Stays in use when there is no catalogue repository or no row in it matches the product's
    // unit code.
    QString description = QStringLiteral("Unidad");
    if (const auto catalogs = m_owner->catalogsRepository()) {
        const QList<QVariantMap> units =
            co_await catalogs->getCatalogItemsForSelection(QStringLiteral("cat_unit_types"));
        for (const QVariantMap &row : units)
            if (row.value(QStringLiteral("id")).toString() == item->unitTypeId.value_or(QString()))
                description = row.value(QStringLiteral("description")).toString();
    }
    ItemUnitType base;
    base.description = description;
    base.itemId = item->id.value_or(0);
    base.unitTypeId = item->unitTypeId;
    base.quantityUnit = 1;
    base.status = true;
    base.price1 = item->saleUnitPrice;
    base.priceDefault = 1;
    // The base unit goes in first because requestAddItemTask offers the first entry in the add
    // dialog.
    QList<ItemUnitType> units{base};
    ItemUnitType::appendActiveChoices(units, item->itemUnitTypes);
    co_return units;
}

void QuotationCatalogue::requestAddItem(qint64 itemId)
{
    for (const Item &item : m_items)
        if (item.id && *item.id == itemId) {
            // The task gets its own copy of the product, since a new page can replace m_items
            // while the units are loading. An id that is not on the current page is ignored.
            detached(requestAddItemTask(item), QStringLiteral("Error al agregar producto"));
            return;
        }
}

// Opens the dialog only once the units are known, with the first unit and its price filled in.
// Without units it does not open.
QCoro::Task<void> QuotationCatalogue::requestAddItemTask(Item item)
{
    QPointer<QuotationCatalogue> self(this);
    const QList<ItemUnitType> units = co_await getUnitTypesForItem(item);
    if (!self || units.isEmpty())
        co_return;
    m_addDialog.open = true;
    m_addDialog.item = item;
    m_addDialog.unit = units.first();
    m_addDialog.price = units.first().price1.value_or(item.saleUnitPrice);
    emit addDialogChanged();
}

QString QuotationCatalogue::addDialogDescription() const
{
    if (!m_addDialog.item)
        return {};
    return m_addDialog.item->description.value_or(m_addDialog.item->name);
}

// Closes the dialog and passes the product on to the cart. The reset comes before the checks, so a
// refused price or quantity closes the dialog too and the product has to be picked again.
void QuotationCatalogue::confirmAdd(double quantity, double price)
{
    if (!m_addDialog.open || !m_addDialog.item || !m_addDialog.unit)
        return;
    // Copied out first, because resetting the dialog discards the product and the unit.
    const Item item = *m_addDialog.item;
    ItemUnitType unit = *m_addDialog.unit;
    m_addDialog = AddDialog{};
    emit addDialogChanged();
    // A negative price is refused; 0 stays allowed.
    if (price < 0 || quantity <= 0) {
        showSnackbarNow(QStringLiteral("Precio o cantidad no válidos"), SnackbarType::warning);
        return;
    }
    // The entered price travels inside the unit, where addConfirmed reads it: 2 units at 3.50
    // arrive as price1 = 3.50 and a quantity of 2.
    unit.price1 = price;
    m_owner->lines()->addConfirmed(item, unit, quantity);
}

// Does nothing when the dialog is already closed, so no needless signal is sent.
void QuotationCatalogue::cancelAdd()
{
    if (!m_addDialog.open)
        return;
    m_addDialog = AddDialog{};
    emit addDialogChanged();
}
