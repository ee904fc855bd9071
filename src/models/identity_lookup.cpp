/*
 * Reads the back office's answers to identity-number look-ups and writes them again in a
 * normalised form for client devices. Each data type has a constant field table that both its
 * fromJson and toJson use; LookupAnswer wraps either type with the success flag and the message.
 * Data values are read leniently as text, while the envelope is checked strictly and throws.
 */
#include "identity_lookup.h"

#include "record_fields.h"

namespace {

using namespace fields;

// Text under `key`, or under `fallback` when `key` is null; "" when both
// are null. Written under `key`.
template<typename R>
Field<R> firstText(const QString &key, const QString &fallback, QString R::*member)
{
    // Starts from the plain text entry to keep its writing side, then replaces only the reader.
    Field<R> f = anyText(key, member);
    // Key and fallback are captured by value, as the entry outlives this call.
    f.read = [key, fallback, member](R &r, const QVariantMap &json, FieldSource) {
        // Only null moves on to the fallback; an empty text under the key is kept. With "nombre"
        // null and "nombre_completo" set to "ANA", the member becomes "ANA" and is later written
        // under "nombre".
        const QVariant v = json.value(key);
        r.*member = parseString(isNullValue(v) ? json.value(fallback) : v);
    };
    return f;
}

using S = SunatResponseData;

// "nombreORazonSocial" feeds two members. Each reads the map rather than the other member, so the
// order of the entries does not matter.
const FieldTable<SunatResponseData> kSunatFields{
    anyText("ruc", &S::ruc),
    firstText("razonSocial", "nombreORazonSocial", &S::razonSocial),
    optAnyText("nombreORazonSocial", &S::nombreORazonSocial),
    optAnyText("estadoDelContribuyente", &S::estadoDelContribuyente),
    optAnyText("condicionDeDomicilio", &S::condicionDeDomicilio),
    anyText("ubigeo", &S::ubigeo),
    anyText("distrito", &S::distrito),
    anyText("departamento", &S::departamento),
    anyText("provincia", &S::provincia),
    anyText("direccion", &S::direccion),
};

using P = ServiceResponseData;

const FieldTable<ServiceResponseData> kPersonDataFields{
    optAnyText("apellido_paterno", &P::apellidoPaterno),
    optAnyText("apellido_materno", &P::apellidoMaterno),
    optAnyText("nombres", &P::nombres),
    optAnyText("direccion", &P::direccion),
    firstText("nombre", "nombre_completo", &P::nombre),
    firstText("numeroDocumento", "dni", &P::numeroDocumento),
    optAnyText("nombre_completo", &P::nombreCompleto),
    optAnyText("dni", &P::dni),
};

} // namespace

QVariantMap ServiceRequest::toJson() const
{
    // The length is sent as held, not computed from the value, so the caller must set it or 0 goes
    // out.
    return {{QStringLiteral("value"), value}, {QStringLiteral("maxLength"), maxLength}};
}

SunatResponseData SunatResponseData::fromJson(const QVariantMap &json) { return kSunatFields.read(json); }
QVariantMap SunatResponseData::toJson() const { return kSunatFields.write(*this, ToLocal); }
ServiceResponseData ServiceResponseData::fromJson(const QVariantMap &json) { return kPersonDataFields.read(json); }
QVariantMap ServiceResponseData::toJson() const { return kPersonDataFields.write(*this, ToLocal); }

// ---- answers ------------------------------------------------------------------

template<typename Data>
LookupAnswer<Data> LookupAnswer<Data>::fromJson(const QVariantMap &json)
{
    LookupAnswer r;
    // Read first, so when several parts are wrong the error about the data is the one reported.
    r.data = readJsonObject<Data>(json.value(QStringLiteral("data")), QStringLiteral("data"));
    const QVariant success = json.value(QStringLiteral("success"));
    // QVariant::toBool would turn a missing flag into false and the number 1 into true; this check
    // refuses both.
    if (!isBoolValue(success))
        throwShapeError(QStringLiteral("success"), "un booleano");
    r.success = success.toBool();
    r.message = readTextRequired(json.value(QStringLiteral("message")), QStringLiteral("message"));
    return r;
}

template<typename Data>
QVariantMap LookupAnswer<Data>::toJson() const
{
    // Both branches are QVariant, so with no data the key is still present, holding null.
    return {
        {QStringLiteral("data"), data ? QVariant(data->toJson()) : QVariant()},
        {QStringLiteral("success"), success},
        {QStringLiteral("message"), message},
    };
}

// The member templates are defined in this source file, so each data type used with LookupAnswer
// elsewhere needs a line here, or linking fails.
template struct LookupAnswer<SunatResponseData>;
template struct LookupAnswer<ServiceResponseData>;
