/*
 * Reads and writes the common part of an answer's envelope for ApiResponse<T>. fromJson takes
 * dataOf first, then readHeader, and sends any exception through rethrowAsApiResponseError.
 */
#include "api_response.h"

#include "app_exception.h"
#include "value_readers.h"

#include <exception>

namespace EnvelopeFormat {

QString currentErrorText()
{
    return currentExceptionMessage(QStringLiteral("error desconocido"));
}

QVariant dataOf(const QVariantMap &json)
{
    // constFind tells a missing key from a null value; value() would blur the two.
    const auto it = json.constFind(QStringLiteral("data"));
    if (it == json.cend())
        throw FormatException(QStringLiteral("La respuesta no contiene el campo \"data\""));
    return it.value();
}

Header readHeader(const QVariantMap &json)
{
    Header h;
    h.meta = readJsonObject<Metadata>(json.value(QStringLiteral("meta")), QStringLiteral("meta"));
    // Without a value, success counts as true, unlike the false a default-built ApiResponse starts
    // with.
    h.success = readBoolOrNullStrict(json.value(QStringLiteral("success")), QStringLiteral("success")).value_or(true);

    h.message = readStringOrNullStrict(json.value(QStringLiteral("message")), QStringLiteral("message"))
                    .value_or(QStringLiteral("Operación exitosa."));
    return h;
}

void writeHeader(QVariantMap &out, const std::optional<Metadata> &meta, bool success, const QString &message)
{
    // An unset meta leaves the key out instead of writing null.
    if (meta)
        out.insert(QStringLiteral("meta"), meta->toJson());
    out.insert(QStringLiteral("success"), success);
    out.insert(QStringLiteral("message"), message);
}

void rethrowAsApiResponseError()
{
    // Needs an exception in flight, since currentErrorText reads it.
    throw FormatException(QStringLiteral("Error parsing ApiResponse: ") + currentErrorText());
}

} // namespace EnvelopeFormat
