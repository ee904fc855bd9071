/*
 * Checks the message texts of the application's exceptions and which of them can be caught as
 * AppException. messages_data() builds a row per exception with message(), what() and the expected
 * Spanish text, and messages() compares both texts with the expected one. kinds() then covers the
 * type hierarchy that error handlers depend on.
 */
#include "models/app_exception.h"

#include "core/date_time.h"

#include <QTest>

#include <type_traits>

class TestErrors : public QObject
{
    Q_OBJECT

private:
    // A template because ApiException does not share the AppException base. Both texts are read
    // into the row at once, so a temporary exception can be passed; what() must hold UTF-8 or the
    // accents would not match.
    template<typename E>
    static void addRow(const char *name, const E &error, const QString &expected)
    {
        QTest::newRow(name) << error.message() << QString::fromUtf8(error.what()) << expected;
    }

    // The result is dereferenced unchecked, so pass only fields that form a real date and time.
    static DateTime lima(int y, int m, int d, int h, int mi)
    {
        return *DateTime::local(y, m, d, h, mi);
    }

    // The balance comes in as finished text, so each row states the rounding it expects instead of
    // repeating the calculation.
    static QString openCash(const QString &user, const QString &reference, const QString &opened,
                            const QString &balance)
    {
        return QStringLiteral("❌ ") + user + QStringLiteral(" ya tiene una caja abierta.\n")
            + QStringLiteral("• Caja: ") + reference + QStringLiteral("\n")
            + QStringLiteral("• Abierta: ") + opened + QStringLiteral("\n")
            + QStringLiteral("• Saldo inicial: S/ ") + balance + QStringLiteral("\n")
            + QStringLiteral("\n")
            + QStringLiteral("Debe cerrar la caja actual antes de abrir una nueva.");
    }

private slots:
    // The UTC row expects 05:00 UTC to appear as 00:00, so DateTime's local time must be five
    // hours behind UTC. Its balance of 7.999 must round to 8.00.
    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");

        addRow("category not found", CategoryNotFoundException(12),
               QStringLiteral("No se encontró la categoría con id 12"));
        addRow("category exists", CategoryAlreadyExistsException(QStringLiteral("Bebidas")),
               QStringLiteral("Ya existe una categoría con el nombre \"Bebidas\""));
        addRow("item not found", ItemNotFoundException(-3), QStringLiteral("No se encontró el producto con id -3"));
        addRow("person not found", PersonNotFoundException(40),
               QStringLiteral("No se encontró la persona con id 40"));
        addRow("person exists", PersonAlreadyExistsException(QStringLiteral("Ñusta Pérez")),
               QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"Ñusta Pérez\""));
        addRow("open cash, 50", UserHasOpenCashException(QStringLiteral("CAJA-0007"), lima(2025, 7, 3, 9, 5),
                                                         QStringLiteral("Rosa"), 50),
               openCash(QStringLiteral("Rosa"), QStringLiteral("CAJA-0007"), QStringLiteral("03/07/2025 09:05"),
                        QStringLiteral("50.00")));
        // One decimal is padded to two and thousands get no separator: 1234.5 becomes 1234.50.
        addRow("open cash, 1234.5", UserHasOpenCashException(QStringLiteral("N/A"), lima(2025, 7, 3, 9, 5),
                                                             QStringLiteral("Usuario"), 1234.5),
               openCash(QStringLiteral("Usuario"), QStringLiteral("N/A"), QStringLiteral("03/07/2025 09:05"),
                        QStringLiteral("1234.50")));
        // a UTC opening time is shown in local time; midnight keeps two-digit hours
        addRow("open cash, UTC instant",
               UserHasOpenCashException(QStringLiteral("C-1"), *DateTime::utcFields(2025, 1, 1, 5, 0),
                                        QStringLiteral("Ana"), 7.999),
               openCash(QStringLiteral("Ana"), QStringLiteral("C-1"), QStringLiteral("01/01/2025 00:00"),
                        QStringLiteral("8.00")));
        addRow("back office refusal", ApiException(QStringLiteral("La serie no existe")),
               QStringLiteral("La serie no existe"));
    }

    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(message, expected);
        // the logs print what()
        QTEST(expected, "what");
    }

    void kinds()
    {
        // screens tell the back office's refusals apart from the data rules by type
        QVERIFY((std::is_base_of_v<AppException, CategoryNotFoundException>));
        QVERIFY((std::is_base_of_v<AppException, UserHasOpenCashException>));
        QVERIFY((std::is_base_of_v<AppException, FormatException>));
        // ApiException must stay outside the hierarchy, or a handler for AppException would
        // swallow back-office refusals too.
        QVERIFY((!std::is_base_of_v<AppException, ApiException>));
        // is_base_of_v also holds for private inheritance; only a real throw shows that a handler
        // for the base catches the derived type and still reads its message.
        try {
            throw PersonAlreadyExistsException(QStringLiteral("Juan"));
        } catch (const AppException &e) {
            QVERIFY(e.message().endsWith(QStringLiteral("\"Juan\"")));
        }
    }
};

QTEST_APPLESS_MAIN(TestErrors)
#include "test_errors.moc"
