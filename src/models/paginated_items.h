#pragma once

#include <QList>

// One page of records and the number of records that match the query over
// all pages.
template<typename T>
struct PaginatedItems {
    QList<T> data;
    qint64 totalCount = 0;
};
