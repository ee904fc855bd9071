#include "local/schema_v1.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// The table names and column lists are read from the creation statements;
// these checks hold them to what SQLite itself makes of the statements, and
// hold the statements to the text that files already on devices were made with.
class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void statementsKeepTheirText()
    {
        // A digest of every statement as version 1 has always created it;
        // a change here means files made before no longer match new ones.
        const QByteArray text = SchemaV1::statements().join(QStringLiteral("\n;\n")).toUtf8();
        QCOMPARE(SchemaV1::statements().size(), 48);
        QCOMPARE(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex(),
                 QByteArray("b49b1f2fa62252bee81753356a6c7235e77af0a3bb7957f0c4e58866b051364a"));
    }

    void columnsMatchTheCreatedTables()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            for (const QString &statement : SchemaV1::statements())
                QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement.left(60)));

            QStringList created;
            QSqlQuery tables(db);
            QVERIFY(tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                               "AND name NOT LIKE 'sqlite_%' ORDER BY rowid")));
            while (tables.next())
                created << tables.value(0).toString();
            QCOMPARE(SchemaV1::tableNames(), created);
            QCOMPARE(created.size(), 42);

            for (const QString &table : created) {
                QStringList columns;
                QSqlQuery info(db);
                QVERIFY(info.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')));
                while (info.next())
                    columns << info.value(1).toString();
                QVERIFY(!columns.isEmpty());
                QCOMPARE(SchemaV1::columnsOf(table), columns);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    }

    void unknownTableHasNoColumns()
    {
        QVERIFY(SchemaV1::columnsOf(QStringLiteral("nope")).isEmpty());
        QVERIFY(SchemaV1::columnsOf(QString()).isEmpty());
        QVERIFY(!SchemaV1::tableNames().contains(QStringLiteral("sqlite_sequence")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
