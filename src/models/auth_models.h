#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The body of POST "auth/login" (back office or a shop's local server).
// The password is a secret: never log this record or its JSON.
struct RequestAuthModel {
    QString username; // the e-mail the user signs in with
    QString password;

    QVariantMap toJson() const; // {"username", "password"}
};

// The answer of a sign-in: the access token, sent afterwards as a bearer token.
struct ResponseAuthModel {
    QString token;

    // "token" must be a text (FormatException otherwise). A "user" member is
    // accepted and not kept: the identity comes from the token.
    static ResponseAuthModel fromJson(const QVariantMap &json);
};

Q_DECLARE_METATYPE(RequestAuthModel)
Q_DECLARE_METATYPE(ResponseAuthModel)
