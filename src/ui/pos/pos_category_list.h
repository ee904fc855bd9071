#pragma once

#include "models/category.h"
#include "ui/widgets/page_window.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PosController;

// The category grid of the sale screen: "Todas" and the pages of the "pos"
// category list, its search, and the pages loaded as the grid scrolls
// towards either end. Owned by the PosController and reached from QML as
// its `categoryList`.
class PosCategoryList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    // "Todas" first, then the loaded page: {"id", "remoteId", "name"}.
    Q_PROPERTY(QVariantList categories READ categoriesList NOTIFY categoriesChanged)
    Q_PROPERTY(int categoryPage READ categoryPage NOTIFY categoriesChanged)
    Q_PROPERTY(int categoryTotalPages READ categoryTotalPages NOTIFY categoriesChanged)
    Q_PROPERTY(int firstCategoryPage READ firstCategoryPage NOTIFY categoriesChanged)
    Q_PROPERTY(int lastCategoryPage READ lastCategoryPage NOTIFY categoriesChanged)
    Q_PROPERTY(bool isLoadingCategories READ isLoadingCategories NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingMoreCategories READ isLoadingMoreCategories NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingPreviousCategories READ isLoadingPreviousCategories NOTIFY loadingChanged)

public:
    static constexpr int CategoriesPageSize = 1000;

    explicit PosCategoryList(PosController *owner);

    // A page of the "pos" category list.
    void onCategoriesPage(const QList<Category> &categories, qint64 totalCount);
    // The list starts again from "Todas", then the first page of the search.
    QCoro::Task<void> refreshCategories();
    QCoro::Task<void> searchCategories(QString text);
    QCoro::Task<void> refreshSection();
    // The categories changed elsewhere (a sale, a till, a form): the page
    // shown is read again with the search it was read with, and its rows
    // take the place of the shown ones, with no loading state; the page,
    // the scroll and the category opened stay. A reload overtaken by a
    // load of the cashier's (a search, a page, a refresh) is dropped.
    QCoro::Task<void> reloadShownCategories();
    Q_INVOKABLE void refreshCategoriesList();
    Q_INVOKABLE void loadMoreCategories();
    Q_INVOKABLE void loadPreviousCategories();
    QCoro::Task<void> loadMoreCategoriesTask();
    QCoro::Task<void> loadPreviousCategoriesTask();
    // The category grid's scroll listener: distances in pixels from the top
    // and from the end of the content.
    Q_INVOKABLE void categoriesScrolled(double fromTop, double fromEnd);

    const QList<Category> &categoryList() const { return m_categories; }
    QVariantList categoriesList() const;
    int categoryPage() const { return m_pages.current; }
    int categoryTotalPages() const { return m_pages.total; }
    int firstCategoryPage() const { return m_pages.first; }
    int lastCategoryPage() const { return m_pages.last; }
    bool isLoadingCategories() const { return m_isLoadingCategories; }
    bool isLoadingMoreCategories() const { return m_pages.loadingMore; }
    bool isLoadingPreviousCategories() const { return m_pages.loadingPrevious; }

signals:
    void categoriesChanged();
    void loadingChanged();
    // The category grid moves its scroll position by `dy` pixels.
    void categoriesScrollByRequested(double dy);
    // Around rows put in place of the shown ones (reloadShownCategories):
    // the grid stays where it is (see ScrollKeeper.qml).
    void rowsReloadingInPlace();
    void rowsReloadedInPlace();

private:
    QCoro::Task<void> loadCategoriesPage(int page, std::optional<QString> search);
    // Loads the page next to the loaded ones (`forward`: after them) with
    // its flag up meanwhile.
    QCoro::Task<void> loadAdjacentPage(bool forward);
    void setLoadingCategories(bool value);
    // "Todas", then `categories` by name.
    void showRows(const QList<Category> &categories);

    PosController *m_owner;
    QList<Category> m_categories;
    bool m_isLoadingCategories = true;
    int m_categoryRefreshCount = 0;
    PageWindow m_pages;
    // The page whose rows are shown and the search it was asked with (a
    // page replaces the rows), and a count of the loads and pages that
    // changed the rows, so that a quiet reload overtaken by one is dropped.
    int m_shownPage = 1;
    std::optional<QString> m_shownSearch;
    int m_listVersion = 0;
};
