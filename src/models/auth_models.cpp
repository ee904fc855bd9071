/*
 * Writes the sign-in body and reads its answer; a missing, null or non-text token throws, so no
 * record comes back without one.
 */
#include "auth_models.h"

#include "value_readers.h"

QVariantMap RequestAuthModel::toJson() const
{
    return {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

ResponseAuthModel ResponseAuthModel::fromJson(const QVariantMap &json)
{
    const QVariant token = json.value(QStringLiteral("token"));
    if (!isTextValue(token))
        throwShapeError(QStringLiteral("token"), "un texto");
    return ResponseAuthModel{token.toString()};
}
