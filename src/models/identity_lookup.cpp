#include "identity_lookup.h"

#include "value_readers.h"

namespace {

// The first of two keys that is not null, read as its text form; "" when both are null.
QString firstText(const QVariantMap &json, const QString &first, const QString &second)
{
    const QVariant v = json.value(first);
    return parseString(isNullValue(v) ? json.value(second) : v);
}

QVariant textOrNull(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// "success" must be a boolean and "message" a text; neither may be missing.
void readStatus(const QVariantMap &json, bool &success, QString &message)
{
    const QVariant s = json.value(QStringLiteral("success"));
    if (!isBoolValue(s))
        throwShapeError(QStringLiteral("success"), "un booleano");
    success = s.toBool();
    const QVariant m = json.value(QStringLiteral("message"));
    if (!isTextValue(m))
        throwShapeError(QStringLiteral("message"), "un texto");
    message = m.toString();
}

template<typename Data>
std::optional<Data> readData(const QVariantMap &json)
{
    const QVariant v = json.value(QStringLiteral("data"));
    if (isNullValue(v))
        return std::nullopt;
    if (!isMapValue(v))
        throwShapeError(QStringLiteral("data"), "un objeto");
    return Data::fromJson(toVariantMap(v));
}

template<typename Answer>
QVariantMap writeAnswer(const Answer &a)
{
    return {
        {QStringLiteral("data"), a.data ? QVariant(a.data->toJson()) : QVariant()},
        {QStringLiteral("success"), a.success},
        {QStringLiteral("message"), a.message},
    };
}

} // namespace

QVariantMap ServiceRequest::toJson() const
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("maxLength"), maxLength}};
}

SunatResponseData SunatResponseData::fromJson(const QVariantMap &json)
{
    SunatResponseData d;
    d.ruc = parseString(json.value(QStringLiteral("ruc")));
    d.razonSocial = firstText(json, QStringLiteral("razonSocial"), QStringLiteral("nombreORazonSocial"));
    d.nombreORazonSocial = parseStringOrNull(json.value(QStringLiteral("nombreORazonSocial")));
    d.estadoDelContribuyente = parseStringOrNull(json.value(QStringLiteral("estadoDelContribuyente")));
    d.condicionDeDomicilio = parseStringOrNull(json.value(QStringLiteral("condicionDeDomicilio")));
    d.ubigeo = parseString(json.value(QStringLiteral("ubigeo")));
    d.distrito = parseString(json.value(QStringLiteral("distrito")));
    d.departamento = parseString(json.value(QStringLiteral("departamento")));
    d.provincia = parseString(json.value(QStringLiteral("provincia")));
    d.direccion = parseString(json.value(QStringLiteral("direccion")));
    return d;
}

QVariantMap SunatResponseData::toJson() const
{
    return {
        {QStringLiteral("ruc"), ruc},
        {QStringLiteral("razonSocial"), razonSocial},
        {QStringLiteral("nombreORazonSocial"), textOrNull(nombreORazonSocial)},
        {QStringLiteral("estadoDelContribuyente"), textOrNull(estadoDelContribuyente)},
        {QStringLiteral("condicionDeDomicilio"), textOrNull(condicionDeDomicilio)},
        {QStringLiteral("ubigeo"), ubigeo},
        {QStringLiteral("distrito"), distrito},
        {QStringLiteral("departamento"), departamento},
        {QStringLiteral("provincia"), provincia},
        {QStringLiteral("direccion"), direccion},
    };
}

SunatApiResponse SunatApiResponse::fromJson(const QVariantMap &json)
{
    SunatApiResponse r;
    r.data = readData<SunatResponseData>(json);
    readStatus(json, r.success, r.message);
    return r;
}

QVariantMap SunatApiResponse::toJson() const
{
    return writeAnswer(*this);
}

ServiceResponseData ServiceResponseData::fromJson(const QVariantMap &json)
{
    ServiceResponseData d;
    d.apellidoPaterno = parseStringOrNull(json.value(QStringLiteral("apellido_paterno")));
    d.apellidoMaterno = parseStringOrNull(json.value(QStringLiteral("apellido_materno")));
    d.nombres = parseStringOrNull(json.value(QStringLiteral("nombres")));
    d.direccion = parseStringOrNull(json.value(QStringLiteral("direccion")));
    d.nombre = firstText(json, QStringLiteral("nombre"), QStringLiteral("nombre_completo"));
    d.numeroDocumento = firstText(json, QStringLiteral("numeroDocumento"), QStringLiteral("dni"));
    d.nombreCompleto = parseStringOrNull(json.value(QStringLiteral("nombre_completo")));
    d.dni = parseStringOrNull(json.value(QStringLiteral("dni")));
    return d;
}

QVariantMap ServiceResponseData::toJson() const
{
    return {
        {QStringLiteral("apellido_paterno"), textOrNull(apellidoPaterno)},
        {QStringLiteral("apellido_materno"), textOrNull(apellidoMaterno)},
        {QStringLiteral("nombres"), textOrNull(nombres)},
        {QStringLiteral("direccion"), textOrNull(direccion)},
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("numeroDocumento"), numeroDocumento},
        {QStringLiteral("nombre_completo"), textOrNull(nombreCompleto)},
        {QStringLiteral("dni"), textOrNull(dni)},
    };
}

ServiceResponse ServiceResponse::fromJson(const QVariantMap &json)
{
    ServiceResponse r;
    r.data = readData<ServiceResponseData>(json);
    readStatus(json, r.success, r.message);
    return r;
}

QVariantMap ServiceResponse::toJson() const
{
    return writeAnswer(*this);
}
