#pragma once

#include <QMetaType>
#include <QVariantMap>

// Paging metadata of a list answer ("meta" of the envelope). Read in camel
// case or Pascal case, always written in camel case.
struct Metadata {
    qint64 totalCount = 0;
    qint64 pageSize = 10;
    qint64 currentPage = 1; // counted from 1
    qint64 totalPages = 1;
    bool hasNextPage = false;
    bool hasPreviousPage = false;
    double totalAmount = 0.0; // an amount total some answers carry with their page

    // Throws FormatException "Error parsing Metadata: ..." for a count that is
    // not an integer, a flag that is not a boolean or an amount that is not a number.
    static Metadata fromJson(const QVariantMap &json);
    // "totalAmount" only when it is not 0.
    QVariantMap toJson() const;
};

Q_DECLARE_METATYPE(Metadata)
