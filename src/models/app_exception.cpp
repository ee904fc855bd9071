/*
 * Turns failures into texts a user can read. The constructors that take data build their message
 * once and hand it through AppException to MessageException, which stores it in two forms, so
 * message() and what() only read. At the other end, currentExceptionMessage gets the text back out
 * of whatever a catch block is handling.
 */
#include "app_exception.h"

#include "core/date_time.h"
#include "core/money.h"

// m_utf8 is converted from m_message, not from the moved-from parameter, so m_message must stay
// declared first in the class. Holding the bytes keeps the pointer from what() valid while the
// exception lives.
MessageException::MessageException(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString currentExceptionMessage(const QString &unknown)
{
    try {
        // Rethrows the exception in flight so that its type can be matched; with none in flight
        // this ends in std::terminate. MessageException must be caught before its base
        // std::exception.
        throw;
    } catch (const MessageException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknown;
    }
}

CategoryNotFoundException::CategoryNotFoundException(qint64 id)
    : AppException(QStringLiteral("No se encontró la categoría con id ") + QString::number(id))
{
}

CategoryAlreadyExistsException::CategoryAlreadyExistsException(const QString &name)
    : AppException(QStringLiteral("Ya existe una categoría con el nombre \"") + name + QLatin1Char('"'))
{
}

ItemNotFoundException::ItemNotFoundException(qint64 id)
    : AppException(QStringLiteral("No se encontró el producto con id ") + QString::number(id))
{
}

PersonNotFoundException::PersonNotFoundException(qint64 id)
    : AppException(QStringLiteral("No se encontró la persona con id ") + QString::number(id))
{
}

PersonAlreadyExistsException::PersonAlreadyExistsException(const QString &name)
    : AppException(QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"") + name
                   + QLatin1Char('"'))
{
}

namespace {
QString openCashMessage(const QString &reference, const DateTime &openedAt, const QString &user, double balance)
{
    const DateTime::Fields f = openedAt.toLocal().fields();
    // Pads to two digits: 5 March 2024 at 9:07 local time reads 05/03/2024 09:07.
    auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const QString when = two(f.day) + QLatin1Char('/') + two(f.month) + QLatin1Char('/') + QString::number(f.year)
        + QLatin1Char(' ') + two(f.hour) + QLatin1Char(':') + two(f.minute);
    return QStringLiteral("❌ ") + user + QStringLiteral(" ya tiene una caja abierta.\n• Caja: ") + reference
        + QStringLiteral("\n• Abierta: ") + when + QStringLiteral("\n• Saldo inicial: ") + Money::text(balance)
        + QStringLiteral("\n\nDebe cerrar la caja actual antes de abrir una nueva.");
}
} // namespace

UserHasOpenCashException::UserHasOpenCashException(const QString &referenceNumber, const DateTime &openedAt,
                                                   const QString &userName, double beginningBalance)
    : AppException(openCashMessage(referenceNumber, openedAt, userName, beginningBalance))
{
}
