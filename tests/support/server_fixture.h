#pragma once

// A shop server for route tests: a temporary application folder with a real
// database, every local data source registered, the server on 127.0.0.1
// with an ephemeral port, and an HTTP client that signs in for real.

#include "server/local_server_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class InMemoryCredentialBackend;

struct HttpResult {
    int status = 0;                 // 0: no answer (connection failure, time-out)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString networkError;           // the client's error text, when any

    QByteArray header(const QByteArray &name) const; // without regard to case
    bool hasHeader(const QByteArray &name) const;
    QVariant json() const;                          // invalid when not JSON
    QVariantMap map() const { return json().toMap(); }
    QString error() const { return map().value(QStringLiteral("error")).toString(); }
    QString message() const { return map().value(QStringLiteral("message")).toString(); }
};

namespace TestSupport {

// Sends one request and waits for its answer; never throws (no answer leaves
// status 0 and the client's error text). HEAD asks for the headers only.
QCoro::Task<HttpResult> sendHttp(QNetworkAccessManager *nam, QByteArray method, QUrl url,
                                 QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {});

} // namespace TestSupport

class ServerFixture
{
public:
    // Makes the folder, points AppPaths at it and registers the data sources.
    // The server is not started yet: add routes, then start().
    ServerFixture();
    // Stops the server, resets the container, deletes the database and
    // restores AppPaths.
    ~ServerFixture();
    ServerFixture(const ServerFixture &) = delete;
    ServerFixture &operator=(const ServerFixture &) = delete;

    QString root() const { return m_dir.path(); }
    LocalServerService &service() { return *m_service; }

    // Adds a resource's routes (before start()).
    void addRoutes(RouteInstaller installer);
    // Starts on an ephemeral port of 127.0.0.1; false when it did not listen.
    bool start();
    quint16 port() const;
    QString url(const QString &path) const;

    // A user in the database with a salted password hash. `type` "admin" or
    // "seller"; `remoteId` is the token's "id" claim.
    qint64 seedUser(const QString &email, const QString &password, const QString &type = QStringLiteral("admin"),
                    std::optional<qint64> remoteId = 1, qint64 establishmentId = 1,
                    const QString &name = QStringLiteral("Ana Pérez"));
    // Signs in through POST /api/auth/login; empty when refused.
    QString login(const QString &email, const QString &password);
    // The token of an administrator "admin@tienda.pe" (remote id 1), seeded
    // at the first call.
    QString adminToken();
    // The token of a seller "vendedor@tienda.pe" (remote id 2), seeded at the
    // first call.
    QString sellerToken();

    // One request; waits for the answer (10 s at most). `contentType` is sent
    // when not empty.
    HttpResult request(const QByteArray &method, const QString &path, const QByteArray &body = {},
                       const QString &token = {}, const QByteArray &contentType = "application/json",
                       const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
    HttpResult get(const QString &path, const QString &token) { return request("GET", path, {}, token, {}); }
    HttpResult post(const QString &path, const QVariant &json, const QString &token);
    HttpResult put(const QString &path, const QVariant &json, const QString &token);
    HttpResult del(const QString &path, const QString &token) { return request("DELETE", path, {}, token, {}); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<InMemoryCredentialBackend> m_backend;
    std::unique_ptr<LocalServerService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QString m_adminToken;
    QString m_sellerToken;
};
