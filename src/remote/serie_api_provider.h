#pragma once

#include "base_api_provider.h"

#include "models/serie.h"

// The HTTP client of the document series ("series"): the generic resource
// client; a series is read with the Serie reader.
class SerieApiProvider : public BaseApiProvider<Serie>
{
public:
    static inline const QString Endpoint = QStringLiteral("series");

    explicit SerieApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());
};
