#pragma once

#include <QString>

#include <exception>

// An error that carries the message shown for it (what() gives it too).
class MessageException : public std::exception
{
public:
    explicit MessageException(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The message of the exception being handled: its message, else its what(),
// else `unknown`. Call inside a catch block.
QString currentExceptionMessage(const QString &unknown);

// Errors the screens show by their message.
class AppException : public MessageException
{
public:
    using MessageException::MessageException;
};

// A tolerant or strict reader met a value it cannot take (a child that is
// not a map, a strict field of the wrong kind), or an envelope is malformed.
class FormatException : public AppException
{
public:
    using AppException::AppException;
};

// A request a server received cannot be read as asked (a body that is not
// a JSON object, a missing or malformed key): the caller's fault.
class BadRequestException : public AppException
{
public:
    using AppException::AppException;
};

// A new sale names a series this shop does not hold for its establishment
// and document type.
class SeriesNotFoundException : public AppException
{
public:
    using AppException::AppException;
};

class CategoryNotFoundException : public AppException
{
public:
    explicit CategoryNotFoundException(qint64 id);
};

class CategoryAlreadyExistsException : public AppException
{
public:
    explicit CategoryAlreadyExistsException(const QString &name);
};

class ItemNotFoundException : public AppException
{
public:
    explicit ItemNotFoundException(qint64 id);
};

class PersonNotFoundException : public AppException
{
public:
    explicit PersonNotFoundException(qint64 id);
};

class PersonAlreadyExistsException : public AppException
{
public:
    explicit PersonAlreadyExistsException(const QString &name);
};

class DateTime;

class UserHasOpenCashException : public AppException
{
public:
    UserHasOpenCashException(const QString &referenceNumber, const DateTime &openedAt, const QString &userName,
                             double beginningBalance);
};

// A new sale of a user who has no open cash session: no sale is kept
// outside a session, so nothing of it was stored. Its message is the one the
// cashier is shown; a client device receives it with the status 409.
class NoOpenCashSessionException : public AppException
{
public:
    static inline const QString Message =
        QStringLiteral("No hay una caja aperturada para este usuario. Aperture una caja para continuar.");
    NoOpenCashSessionException() : AppException(Message) {}
    using AppException::AppException;
};

// A failure of the local database, carrying the driver's text so that a
// "locked" database can be recognised.
class DatabaseException : public AppException
{
public:
    using AppException::AppException;
    bool isLocked() const { return message().contains(QLatin1String("locked")); }
};

// The message of an unsuccessful back-office or shop-server answer.
// Not an AppException: the screens tell the two apart.
class ApiException : public MessageException
{
public:
    using MessageException::MessageException;
};
