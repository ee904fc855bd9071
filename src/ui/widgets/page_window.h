#pragma once

#include <QtGlobal>

// The pages a paged list holds: it shows pages `first` to `last` of `total`,
// and `current` is the one its page selector shows. `loadingMore` and
// `loadingPrevious` are up while the page after or before the loaded ones is
// on its way. The lists keep their own property names and signals over it.
struct PageWindow
{
    int current = 1;
    int total = 1;
    int first = 1;
    int last = 1;
    bool loadingMore = false;
    bool loadingPrevious = false;

    // The list holds `page` alone.
    void showOnly(int page) { current = first = last = page; }
    // The number of pages of `count` rows, `pageSize` a page (none for none).
    void setTotalFor(qint64 count, int pageSize) { total = count <= 0 ? 0 : int((count + pageSize - 1) / pageSize); }

    bool hasNext() const { return current < total; }
    bool hasPrevious() const { return first > 1; }
    // Whether the page selector may move to `page`.
    bool canChangeTo(int page) const { return page >= 1 && page <= total && page != current; }

    // The page after (`forward`) or before the loaded ones, and the flag of
    // its load.
    int adjacent(bool forward) const { return forward ? current + 1 : first - 1; }
    bool &loading(bool forward) { return forward ? loadingMore : loadingPrevious; }
    // `page` has been added after (`forward`) or before the loaded ones.
    void added(int page, bool forward)
    {
        if (forward)
            current = last = page;
        else
            first = page;
    }
};
