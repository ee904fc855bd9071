/*
 * Holds the labels picked in the product form and translates between them and the codes an Item
 * stores. load turns an item's codes into labels, the setters record the user's picks, and fill
 * turns the labels back into codes. The catalogues are read through the owner at each look-up,
 * with fixed fallbacks while they are empty, so load shows an item's own labels only once they are
 * there. Changes are announced by a single signal, choicesChanged.
 */
#include "item_form_choices.h"

#include "item_fields.h"
#include "item_form_controller.h"
#include "items_controller.h"

#include "ui/widgets/screen_support.h"

namespace {

// These labels are also values: they are compared as exact text here and in the catalogue
// look-ups.
const QString kDefaultAffectation = QStringLiteral("Gravado - Operación Onerosa");
const QString kNinguno = QStringLiteral("Ninguno");
const QString kTodos = QStringLiteral("Todos");

// The description of `code` in a catalogue (entries {"id", "description"}):
// the entry with that code, else the first, else `fallback`.
QString describe(const QVariantList &catalogue, const std::optional<QString> &code, const QString &fallback)
{
    // With entries 10 "A" and 20 "B", code 20 gives "B", an unknown or absent code gives "A", and
    // an empty catalogue gives the fallback.
    for (const QVariant &entry : catalogue) {
        const QVariantMap map = entry.toMap();
        if (code && map.value(QStringLiteral("id")).toString() == *code)
            return map.value(QStringLiteral("description")).toString();
    }
    if (!catalogue.isEmpty())
        return catalogue.first().toMap().value(QStringLiteral("description")).toString();
    return fallback;
}

// The code of `description` in a catalogue: the entry with it, else the
// first, else `fallback`.
QString codeOf(const QVariantList &catalogue, const QString &description, const QString &fallback)
{
    // The reverse of describe, with the same order of fallbacks: an unknown label yields the first
    // entry's code, not an error.
    for (const QVariant &entry : catalogue) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("description")).toString() == description)
            return map.value(QStringLiteral("id")).toString();
    }
    if (!catalogue.isEmpty())
        return catalogue.first().toMap().value(QStringLiteral("id")).toString();
    return fallback;
}

} // namespace

ItemFormChoices::ItemFormChoices(ItemFormController *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_selectedUnit(ItemFields::Unidades)
    , m_selectedSaleAffectation(kDefaultAffectation)
    , m_selectedPurchaseAffectation(kDefaultAffectation)
    , m_selectedProductionArea(kNinguno)
    , m_selectedBrand(kTodos)
    , m_formCategoryName(QStringLiteral("Todas"))
{
}

// Emits only on a real change, so a QML control bound both ways does not set off an endless round
// of updates.
#define POS_CHOICE_SETTER(Setter, member)                                                                          \
    void ItemFormChoices::Setter(const QString &text)                                                              \
    {                                                                                                              \
        if (member == text)                                                                                        \
            return;                                                                                                \
        member = text;                                                                                             \
        emit choicesChanged();                                                                                     \
    }
POS_CHOICE_SETTER(setSelectedUnit, m_selectedUnit)

QString ItemFormChoices::selectedUnit() const
{
    // "Unidades" is a placeholder until the catalogue is known. If the catalogue has no unit of
    // that name, the description it gives to "NIU" is shown instead. The member itself is not
    // changed, so the answer follows the catalogue when it loads later.
    if (m_selectedUnit == ItemFields::Unidades && !m_owner->unitTypeNames().contains(ItemFields::Unidades)) {
        const QVariantList units = m_owner->items() ? m_owner->items()->unitTypesModel() : QVariantList();
        for (const QVariant &entry : units) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("id")).toString() == QLatin1String("NIU"))
                return map.value(QStringLiteral("description")).toString();
        }
    }
    return m_selectedUnit;
}
POS_CHOICE_SETTER(setSelectedSaleAffectation, m_selectedSaleAffectation)
POS_CHOICE_SETTER(setSelectedPurchaseAffectation, m_selectedPurchaseAffectation)
POS_CHOICE_SETTER(setSelectedProductionArea, m_selectedProductionArea)
POS_CHOICE_SETTER(setSelectedBrand, m_selectedBrand)
#undef POS_CHOICE_SETTER

QStringList ItemFormChoices::productionAreas() const
{
    // The position is what gets stored as productionAreaId: "Cocina" is 1 and "Barra" is 2.
    // Reordering the list would change the meaning of saved products.
    return {kNinguno, QStringLiteral("Cocina"), QStringLiteral("Barra")};
}

QStringList ItemFormChoices::brandOptions() const
{
    return {kTodos};
}

QVariant ItemFormChoices::formCategoryIdValue() const
{
    // An invalid QVariant reaches QML as undefined, which stands for no category.
    return m_formCategoryId ? QVariant(*m_formCategoryId) : QVariant();
}

QVariant ItemFormChoices::formCategoryRow() const
{
    // Both spellings mean no category, as the constructor sets one and clear the other. Any other
    // name gives a row even without a remote id.
    if (!m_formCategoryId && (m_formCategoryName == kTodos || m_formCategoryName == QLatin1String("Todas")))
        return QVariant();
    return QVariantMap{{QStringLiteral("name"), m_formCategoryName},
                       {QStringLiteral("remote_id"), formCategoryIdValue()}};
}

void ItemFormChoices::chooseCategory(const QVariant &row)
{
    const QVariantMap map = row.toMap();
    const auto localId = idValue(map.value(QStringLiteral("id")));
    // The local id decides whether the row is a real category; an absent or zero one means all of
    // them. What the form keeps is the other id, remote_id.
    if (map.isEmpty() || localId.value_or(0) == 0) {
        m_formCategoryId = std::nullopt;
        m_formCategoryName = kTodos;
    } else {
        m_formCategoryId = idValue(map.value(QStringLiteral("remote_id")));
        m_formCategoryName = map.value(QStringLiteral("name")).toString();
    }
    emit choicesChanged();
}

// Sets id and name together under one signal, so no listener sees the new id with the old name.
void ItemFormChoices::setFormCategory(std::optional<qint64> remoteId, const QString &name)
{
    m_formCategoryId = remoteId;
    m_formCategoryName = name;
    emit choicesChanged();
}

// ---- catalogue look-ups ------------------------------------------------------------------

QString ItemFormChoices::unitDescriptionOf(const std::optional<QString> &code) const
{
    // The owner may have no items controller; an empty catalogue then leads to the fallback.
    const auto items = m_owner->items();
    return describe(items ? items->unitTypesModel() : QVariantList(), code, ItemFields::Unidades);
}

QString ItemFormChoices::unitCodeOf(const QString &description) const
{
    const auto items = m_owner->items();
    return codeOf(items ? items->unitTypesModel() : QVariantList(), description, QStringLiteral("NIU"));
}

QString ItemFormChoices::affectationDescriptionOf(const std::optional<QString> &code) const
{
    const auto items = m_owner->items();
    return describe(items ? items->affectationTypesModel() : QVariantList(), code, kDefaultAffectation);
}

QString ItemFormChoices::affectationCodeOf(const QString &description) const
{
    const auto items = m_owner->items();
    // "10" is used only while the catalogue is empty; otherwise an unknown label takes the code of
    // the first entry.
    return codeOf(items ? items->affectationTypesModel() : QVariantList(), description, QStringLiteral("10"));
}

// ---- filling and storing -----------------------------------------------------------------

void ItemFormChoices::load(const Item &item)
{
    const auto items = m_owner->items();
    m_formCategoryId = item.categoryId;
    // Stays if the category is not in the known list. The id is kept even so, and fill writes it
    // back, so saving does not lose the category.
    m_formCategoryName = kTodos;
    if (items && item.categoryId) {
        for (const Category &category : items->categories()) {
            if (category.remoteId && *category.remoteId == *item.categoryId) {
                m_formCategoryName = category.name;
                break;
            }
        }
    }

    // Assigned directly and not through the setters, so the views update once, after the last
    // field.
    m_selectedUnit = unitDescriptionOf(item.unitTypeId);
    m_selectedSaleAffectation = affectationDescriptionOf(item.saleAffectationIgvTypeId);
    m_selectedPurchaseAffectation = affectationDescriptionOf(item.purchaseAffectationIgvTypeId);

    const QStringList areas = productionAreas();
    // A missing area becomes -1 and fails the range test like any unknown number: 2 gives "Barra",
    // while 3 or none gives "Ninguno".
    const qint64 area = item.productionAreaId.value_or(-1);
    m_selectedProductionArea = (area < 0 || area >= areas.size()) ? kNinguno : areas.at(int(area));
    emit choicesChanged();
}

void ItemFormChoices::clear()
{
    m_formCategoryId = std::nullopt;
    m_formCategoryName = kTodos;
    m_selectedBrand = kTodos;
    m_selectedUnit = ItemFields::Unidades;
    m_selectedProductionArea = kNinguno;
    m_selectedSaleAffectation = kDefaultAffectation;
    m_selectedPurchaseAffectation = kDefaultAffectation;
    emit choicesChanged();
}

void ItemFormChoices::fill(Item &item) const
{
    // Goes through selectedUnit() and not the member: a placeholder the catalogue lacks would
    // otherwise be stored as the code of its first entry.
    item.unitTypeId = unitCodeOf(selectedUnit());
    item.saleAffectationIgvTypeId = affectationCodeOf(m_selectedSaleAffectation);
    item.purchaseAffectationIgvTypeId = affectationCodeOf(m_selectedPurchaseAffectation);
    item.categoryId = m_formCategoryId;
    // Mirrors load: "Barra" gives 2, while "Ninguno" (0) and a label not in the list (-1) store no
    // area.
    const int area = int(productionAreas().indexOf(m_selectedProductionArea));
    item.productionAreaId = area <= 0 ? std::nullopt : std::optional<qint64>(area);
}
