#pragma once

#include "pos_models.h"

#include "models/item.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PosController;

// The favourites tab of the sale screen: the pages of the favourites' own
// item list and its debounced search. Owned by the PosController and
// reached from QML as its `favorites`.
class PosFavorites : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    Q_PROPERTY(PosItemListModel *favoriteItems READ favoriteItems CONSTANT)
    Q_PROPERTY(bool isLoadingFavorites READ isLoadingFavorites NOTIFY loadingChanged)
    // The favourites' search text (debounced 500 ms).
    Q_PROPERTY(QString favoriteSearchQuery READ favoriteSearchQuery WRITE setFavoriteSearchQuery NOTIFY favoriteSearchQueryChanged)

public:
    explicit PosFavorites(PosController *owner);

    // A page of the favourites' list.
    void onFavoritesPage(const QList<Item> &items, qint64 totalCount);
    QCoro::Task<void> loadInitialFavorites();
    // Page `page` (else 1) of the favourites for the search typed.
    QCoro::Task<void> openFavoritesTab(std::optional<int> page = std::nullopt);
    // The page shown read again after its items changed elsewhere: its
    // page and search kept, no loading state, rows in place (those that
    // read the same left alone).
    QCoro::Task<void> reloadShownFavorites();
    Q_INVOKABLE void searchFavorites(const QString &text);
    QCoro::Task<void> searchFavoritesTask(QString text);
    QCoro::Task<void> refreshFavorites();
    QCoro::Task<void> refreshSection();
    Q_INVOKABLE void refreshFavoritesList();
    // The favourites' clear button: search emptied, favourites reloaded.
    Q_INVOKABLE void clearFavoriteSearch();
    // The search typed waits for its debounce.
    bool isSearchPending() const { return m_favoriteSearchDebounce.isActive(); }
    // Runs the waiting search now.
    void searchNow();
    // A code added its product: the search empties and the list reloads.
    void clearSearchAfterCode();
    // The search empties without a reload (a category was left).
    void dropSearch();
    void stopSearch() { m_favoriteSearchDebounce.stop(); }

    PosItemListModel *favoriteItems() const { return m_favoriteItems; }
    bool isLoadingFavorites() const { return m_isLoadingFavorites; }
    QString favoriteSearchQuery() const { return m_favoriteSearchQuery; }
    void setFavoriteSearchQuery(const QString &text);

signals:
    void loadingChanged();
    void favoriteSearchQueryChanged();

private:
    // The favourites among the loaded items, for the search typed.
    void favoritesFromItems(bool searched);
    // Awaits `load` (the loading flag up), then lowers the flag; when it fails, the favourites
    // are taken from the loaded items (`searched`: for the search typed).
    QCoro::Task<void> loadOrFallBack(QCoro::Task<void> load, QString failure, bool searched);
    void setLoadingFavorites(bool value);
    void onFavoriteSearchDebounced();
    // One page of the favourites' list for `search`; its page, once it
    // comes, is the page of that.
    QCoro::Task<void> loadPage(int page, int pageSize, std::optional<QString> search);

    PosController *m_owner;
    PosItemListModel *m_favoriteItems;
    bool m_isLoadingFavorites = false;
    QString m_favoriteSearchQuery;
    QTimer m_favoriteSearchDebounce;
    // What the page asked for last and the page shown are the page of:
    // the same again is that page read again.
    struct PageOf {
        int page = 0;
        int pageSize = 0;
        std::optional<QString> search;
        bool operator==(const PageOf &) const = default;
    };
    std::optional<PageOf> m_requestedPageOf;
    std::optional<PageOf> m_shownPageOf;
};
