#pragma once

#include "base_api_provider.h"

#include "models/identity_lookup.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// Identity-number look-ups through the back office (or, in client mode,
// through the shop server, which forwards them): a RUC with the tax
// authority at "service/ruc", a DNI with the identity registry at
// "service/dni". A plain client: its base address is the API address itself
// (no "synchronizations/"), and the token goes only where ApiClientBase
// allows it (the back office, or the shop server the user signed in to).
//
// A number is checked before it is sent (digits only, exactly 11 for a RUC
// and 8 for a DNI) and never written to the log.
class ServiceProvider : public ApiClientBase
{
public:
    static constexpr qint64 RucLength = 11;
    static constexpr qint64 DniLength = 8;

    explicit ServiceProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    // The base address is `url` unchanged in every mode; client mode is mode 1.
    void updateBaseUrl(const QString &url, int mode);

    // POST "service/ruc" with {"value", "maxLength"}: the answer as the
    // back office gave it (success false with its message when it found
    // nothing). Throws AppException for a value that is not a RUC (nothing
    // is sent), ApiException for a failed request (no answer, deadline, a
    // status outside 2xx: the server's message, else the failure), and
    // FormatException for an answer it cannot read.
    QCoro::Task<SunatApiResponse> searchSunatData(ServiceRequest request);
    // The same at "service/dni" for a DNI.
    QCoro::Task<ServiceResponse> searchReniecData(ServiceRequest request);

    // The message of a value that cannot be sent ("El RUC debe tener 11
    // dígitos", "El DNI debe tener 8 dígitos"); empty when it can.
    static QString validationMessage(const ServiceRequest &request);

private:
    // POSTs the request to `path` and gives the answer's JSON object.
    QCoro::Task<QVariantMap> lookUp(QString path, ServiceRequest request, QString registry);
    // lookUp, its reply read as a Response; a reply that does not read is
    // logged ("Error inesperado: ") and rethrown.
    template<typename Response>
    QCoro::Task<Response> search(QString path, ServiceRequest request, QString registry);
};

// What the customer form asks of a look-up: the data of a found number, or
// an error whose message starts with "Fallo al obtener datos de SUNAT: " (or
// "... RENIEC: ") and says why.
class ServiceRepository
{
public:
    explicit ServiceRepository(std::shared_ptr<ServiceProvider> provider,
                               std::shared_ptr<Logger> logger = Logger::shared());

    // The taxpayer behind a RUC (company name: razonSocial, address: direccion).
    QCoro::Task<SunatResponseData> getCompanyData(QString ruc);
    // The person behind a DNI (full name: nombre).
    QCoro::Task<ServiceResponseData> getPersonData(QString dni);

    const std::shared_ptr<ServiceProvider> &provider() const { return m_provider; }

private:
    std::shared_ptr<ServiceProvider> m_provider;
    std::shared_ptr<Logger> m_logger;
};
