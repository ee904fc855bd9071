#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ItemFormController;

// The product form's inline "Nueva categoría" dialog: open or closed, its
// name field, and creating the category (which then becomes the product's).
// Owned by the ItemFormController and reached from QML as its
// `categoryDialog`.
class ItemCategoryDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ItemFormController")

    Q_PROPERTY(bool categoryDialogOpen READ categoryDialogOpen NOTIFY categoryDialogChanged)
    Q_PROPERTY(QString categoryName READ categoryName WRITE setCategoryName NOTIFY categoryDialogChanged)

public:
    explicit ItemCategoryDialog(ItemFormController *owner);

    bool categoryDialogOpen() const { return m_categoryDialogOpen; }
    QString categoryName() const { return m_categoryName; }
    void setCategoryName(const QString &text);

    // Creates the category named in the field; gives whether it was stored.
    QCoro::Task<bool> createCategoryAsync();
    Q_INVOKABLE void openCategoryDialog();
    Q_INVOKABLE void closeCategoryDialog();
    Q_INVOKABLE void createCategory();

signals:
    void categoryDialogChanged();

private:
    ItemFormController *m_owner;
    bool m_categoryDialogOpen = false;
    QString m_categoryName;
};
