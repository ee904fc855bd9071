/*
 * Ties the generic resource client to the series endpoint and type.
 */
#include "serie_api_provider.h"

SerieApiProvider::SerieApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Serie>(apiUrl, Endpoint, std::move(logger))
{
}
