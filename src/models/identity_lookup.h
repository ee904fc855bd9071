#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// Identity-number look-ups through the back office: a RUC (11 digits) at the
// tax authority, a DNI (8 digits) at the identity registry. A device in server
// mode relays them: it reads the back office's answer and sends toJson, so the
// normalised form below is what a client receives.

// The body of a look-up: the number as typed (trimmed) and its length.
struct ServiceRequest {
    QString value;
    qint64 maxLength = 0; // 11 for a RUC, 8 for a DNI

    QVariantMap toJson() const; // {"value", "maxLength"}
};

// The data of a RUC look-up. Every value is read as its text form.
struct SunatResponseData {
    QString ruc;
    QString razonSocial; // "razonSocial", else "nombreORazonSocial"
    std::optional<QString> nombreORazonSocial;
    std::optional<QString> estadoDelContribuyente;
    std::optional<QString> condicionDeDomicilio;
    QString ubigeo;
    QString distrito;
    QString departamento;
    QString provincia;
    QString direccion;

    static SunatResponseData fromJson(const QVariantMap &json);
    QVariantMap toJson() const; // all ten keys, nulls included
};

// The answer of a look-up: its data (none when the number was not found),
// whether it succeeded and the back office's message.
template<typename Data>
struct LookupAnswer {
    std::optional<Data> data;
    bool success = false;
    QString message;

    // Throws FormatException when "success" is not a boolean, "message" is not
    // a text (null or missing included) or "data" is neither null nor an object.
    static LookupAnswer fromJson(const QVariantMap &json);
    QVariantMap toJson() const; // "data" (null when none), "success", "message"
};

// The answer of a RUC look-up (POST "service/ruc").
using SunatApiResponse = LookupAnswer<SunatResponseData>;

// The data of a DNI look-up. Every value is read as its text form.
struct ServiceResponseData {
    std::optional<QString> apellidoPaterno; // "apellido_paterno"
    std::optional<QString> apellidoMaterno; // "apellido_materno"
    std::optional<QString> nombres;
    std::optional<QString> direccion;
    QString nombre;          // the full name to show: "nombre", else "nombre_completo"
    QString numeroDocumento; // "numeroDocumento", else "dni"
    std::optional<QString> nombreCompleto; // "nombre_completo"
    std::optional<QString> dni;

    static ServiceResponseData fromJson(const QVariantMap &json);
    QVariantMap toJson() const; // all eight keys, nulls included
};

// The answer of a DNI look-up (POST "service/dni").
using ServiceResponse = LookupAnswer<ServiceResponseData>;

Q_DECLARE_METATYPE(ServiceRequest)
Q_DECLARE_METATYPE(SunatResponseData)
Q_DECLARE_METATYPE(SunatApiResponse)
Q_DECLARE_METATYPE(ServiceResponseData)
Q_DECLARE_METATYPE(ServiceResponse)
