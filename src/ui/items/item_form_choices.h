#pragma once

#include "models/item.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ItemFormController;

// The product form's pickers: the unit, the sale and purchase IGV
// affectations, the production area, the brand and the category. Filled
// from a stored product and written into the product a save stores, with
// the catalogues' descriptions shown and their codes stored. Owned by the
// ItemFormController and reached from QML as its `choices`.
class ItemFormChoices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ItemFormController")

    Q_PROPERTY(QString selectedUnit READ selectedUnit WRITE setSelectedUnit NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedSaleAffectation READ selectedSaleAffectation WRITE setSelectedSaleAffectation NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedPurchaseAffectation READ selectedPurchaseAffectation WRITE setSelectedPurchaseAffectation NOTIFY choicesChanged)
    Q_PROPERTY(QString selectedProductionArea READ selectedProductionArea WRITE setSelectedProductionArea NOTIFY choicesChanged)
    Q_PROPERTY(QStringList productionAreas READ productionAreas CONSTANT)
    Q_PROPERTY(QString selectedBrand READ selectedBrand WRITE setSelectedBrand NOTIFY choicesChanged)
    Q_PROPERTY(QStringList brandOptions READ brandOptions CONSTANT)

    // The product's category: back-office id (null when none) and name.
    Q_PROPERTY(QVariant formCategoryId READ formCategoryIdValue NOTIFY choicesChanged)
    Q_PROPERTY(QString formCategoryName READ formCategoryName NOTIFY choicesChanged)
    // The value the category field shows (a row map with "name"), or null
    // when the product has none.
    Q_PROPERTY(QVariant formCategoryRow READ formCategoryRow NOTIFY choicesChanged)

public:
    explicit ItemFormChoices(ItemFormController *owner);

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

    std::optional<qint64> formCategoryId() const { return m_formCategoryId; }
    QVariant formCategoryIdValue() const;
    QString formCategoryName() const { return m_formCategoryName; }
    QVariant formCategoryRow() const;
    // The product's category: its back-office id and name.
    void setFormCategory(std::optional<qint64> remoteId, const QString &name);

    // A row map of the category picker (id 0: no category).
    Q_INVOKABLE void chooseCategory(const QVariant &row);

    // The choices of a stored product, or of a new one.
    void load(const Item &item);
    void clear();
    // Writes the unit, the affectations, the category and the production
    // area into the product to store.
    void fill(Item &item) const;

signals:
    void choicesChanged();

private:
    QString unitDescriptionOf(const std::optional<QString> &code) const;
    QString unitCodeOf(const QString &description) const;
    QString affectationDescriptionOf(const std::optional<QString> &code) const;
    QString affectationCodeOf(const QString &description) const;

    ItemFormController *m_owner;
    QString m_selectedUnit;
    QString m_selectedSaleAffectation;
    QString m_selectedPurchaseAffectation;
    QString m_selectedProductionArea;
    QString m_selectedBrand;
    std::optional<qint64> m_formCategoryId;
    QString m_formCategoryName;
};
