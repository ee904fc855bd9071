#include "local/database_helper.h"
#include "local/gathered_writes.h"

#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace {

// A file opened through the layer's own file interface, as SQLite opens its
// rollback journal.
struct LayerFile {
    sqlite3_vfs *vfs = nullptr;
    QByteArray name; // the file keeps a pointer to its name
    std::unique_ptr<char[]> memory;
    sqlite3_file *file = nullptr;

    explicit LayerFile(const QByteArray &path, int kind = SQLITE_OPEN_MAIN_JOURNAL)
        : name(path)
    {
        vfs = sqlite3_vfs_find(GatheredWrites::kVfsName);
        memory = std::make_unique<char[]>(size_t(vfs->szOsFile));
        file = reinterpret_cast<sqlite3_file *>(memory.get());
        int out = 0;
        if (vfs->xOpen(vfs, name.constData(), file, kind | SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE, &out)
            != SQLITE_OK)
            file = nullptr;
    }
    ~LayerFile()
    {
        if (file)
            file->pMethods->xClose(file);
    }
    int write(const QByteArray &bytes, qint64 at) { return file->pMethods->xWrite(file, bytes.constData(), int(bytes.size()), at); }
    int sync() { return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL); }
    qint64 size()
    {
        sqlite3_int64 n = -1;
        return file->pMethods->xFileSize(file, &n) == SQLITE_OK ? n : -1;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Bytes that differ from one write to the next, so a write lost, doubled or
// misplaced shows.
QByteArray pattern(int length, int seed)
{
    QByteArray out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        out[i] = char((seed * 131 + i * 7) % 251);
    return out;
}

sqlite3 *openWith(const QString &path, const char *vfs)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString text(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    QString out = QStringLiteral("(error)");
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return out;
}

} // namespace

class TestGatheredWrites : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

private slots:
    void initTestCase() { QVERIFY(GatheredWrites::install()); }
    void init() { m_dir = new QTemporaryDir; }
    void cleanup() { delete m_dir; }

    // A sequence of operations on one file, one letter each: "w<at>:<n>"
    // writes n new bytes at `at`, "r<at>:<n>" reads them back, "z" checks
    // the size, "t<n>" truncates, "S" syncs and then compares the plain
    // file with every byte written. Reads and sizes through the layer see
    // the writes at every step, synced or not.
    void sequencesLeaveTheBytesWritten_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("journal: header, records, header again")
            << QStringLiteral("w0:512 w512:4 w516:4096 w4612:4 w4616:4 w4620:4096 w8716:4 S w0:12 S");
        QTest::newRow("gap between writes") << QStringLiteral("w0:100 w300:50 z S");
        QTest::newRow("backwards and overlapping") << QStringLiteral("w100:50 w0:100 w50:100 w40:20 S");
        QTest::newRow("reads of pending bytes") << QStringLiteral("w0:100 r0:100 w100:10 r50:60 r90:20 S");
        QTest::newRow("size as writes go") << QStringLiteral("z w0:100 z w100:100 z w500:1 z S");
        QTest::newRow("truncate behind and inside a run")
            << QStringLiteral("w0:1000 w1000:1000 t500 z w500:10 t300 z S w300:5 t0 z S");
        // Pages of 64 KB, SQLite's largest, past the bound of a run.
        QStringList pages;
        const int page = 65536;
        for (int i = 0; i < GatheredWrites::kMaxRunBytes / page + 3; ++i)
            pages << QStringLiteral("w%1:%2").arg(i * page).arg(page);
        QTest::newRow("runs longer than one write and than the bound")
            << pages.join(QLatin1Char(' ')) + QStringLiteral(" r%1:16 S").arg(page - 8);
    }
    void sequencesLeaveTheBytesWritten()
    {
        QFETCH(QString, steps);
        // A journal's folder and permissions come from its database file.
        QFile database(m_dir->filePath(QStringLiteral("f")));
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.close();
        const QString path = m_dir->filePath(QStringLiteral("f-journal"));
        LayerFile f(QFile::encodeName(path));
        QVERIFY(f.file);
        QByteArray model;
        int seed = 0;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const QChar op = step.at(0);
            const QStringList args = step.mid(1).split(QLatin1Char(':'));
            const qint64 at = args.value(0).toLongLong();
            const int n = args.value(1).toInt();
            if (op == QLatin1Char('w')) {
                const QByteArray bytes = pattern(n, ++seed);
                QCOMPARE(f.write(bytes, at), SQLITE_OK);
                if (model.size() < at + n)
                    model.resize(at + n, '\0');
                model.replace(at, n, bytes);
            } else if (op == QLatin1Char('r')) {
                QByteArray got(n, 'x');
                QCOMPARE(f.file->pMethods->xRead(f.file, got.data(), n, at), SQLITE_OK);
                QCOMPARE(got, model.mid(at, n));
            } else if (op == QLatin1Char('z')) {
                QCOMPARE(f.size(), qint64(model.size()));
            } else if (op == QLatin1Char('t')) {
                QCOMPARE(f.file->pMethods->xTruncate(f.file, at), SQLITE_OK);
                model.truncate(at);
            } else if (op == QLatin1Char('S')) {
                QCOMPARE(f.sync(), SQLITE_OK);
                QCOMPARE(fileBytes(path), model);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }

    // Writes to two files in turn, and a file closed with writes pending:
    // each file ends with its own bytes.
    void filesInTurnAndCloseKeepTheirBytes()
    {
        const QString a = m_dir->filePath(QStringLiteral("a.db")), b = m_dir->filePath(QStringLiteral("a.db-journal"));
        QByteArray modelA, modelB;
        {
            LayerFile fa(QFile::encodeName(a), SQLITE_OPEN_MAIN_DB), fb(QFile::encodeName(b));
            QVERIFY(fa.file && fb.file);
            for (int i = 0; i < 6; ++i) {
                const QByteArray x = pattern(4096, i), y = pattern(4 + i, 100 + i);
                QCOMPARE(fb.write(y, modelB.size()), SQLITE_OK);
                modelB += y;
                QCOMPARE(fa.write(x, modelA.size()), SQLITE_OK);
                modelA += x;
            }
            QCOMPARE(fb.sync(), SQLITE_OK);
            QCOMPARE(fileBytes(b), modelB);
            const QByteArray tail = pattern(4096, 99);
            QCOMPARE(fa.write(tail, modelA.size()), SQLITE_OK);
            modelA += tail;
        }
        QCOMPARE(fileBytes(a), modelA);
        QCOMPARE(fileBytes(b), modelB);
    }

    // A transaction larger than the page cache writes its journal, syncs it
    // and writes pages into the file before it ends. Copies of the file and
    // its journal taken at such moments (a crash) open, with the plain file
    // system, on the state before the transaction.
    void filesCopiedDuringATransactionRollBack()
    {
        // The application's connection leaves the layer the process default.
        AppPaths::setRoot(m_dir->path());
        DatabaseHelper::instance().database();
        QCOMPARE(QByteArray(sqlite3_vfs_find(nullptr)->zName), QByteArray(GatheredWrites::kVfsName));
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();

        const QString path = m_dir->filePath(QStringLiteral("spill.db"));
        sqlite3 *db = openWith(path, nullptr);
        QVERIFY(db);
        QVERIFY(run(db, "PRAGMA cache_size = 10"));
        QVERIFY(run(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT, v BLOB)"));
        QVERIFY(run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                        "INSERT INTO t SELECT i, 'old ' || i, zeroblob(1000) FROM n"));
        const QByteArray before = fileBytes(path);
        QVERIFY(run(db, "BEGIN"));
        for (int part = 0; part < 3; ++part) {
            const QByteArray sql = QByteArrayLiteral("UPDATE t SET note = 'new', v = randomblob(1000) WHERE id % 3 = ")
                + QByteArray::number(part);
            QVERIFY(run(db, sql.constData()));
            QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
            QVERIFY(fileBytes(path) != before); // pages went to the file mid-transaction

            const QString copy = m_dir->filePath(QStringLiteral("copy%1.db").arg(part));
            QVERIFY(QFile::copy(path, copy));
            QVERIFY(QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
            sqlite3 *plain = openWith(copy, "unix");
            QVERIFY(plain);
            QCOMPARE(text(plain, "PRAGMA integrity_check"), QStringLiteral("ok"));
            QCOMPARE(text(plain, "SELECT count(*) FROM t WHERE note = 'old ' || id AND v = zeroblob(1000)"),
                     QStringLiteral("600"));
            sqlite3_close(plain);
        }
        QVERIFY(run(db, "COMMIT"));
        sqlite3_close(db);
        sqlite3 *plain = openWith(path, "unix");
        QCOMPARE(text(plain, "SELECT count(*) FROM t WHERE note = 'new'"), QStringLiteral("600"));
        QCOMPARE(text(plain, "PRAGMA integrity_check"), QStringLiteral("ok"));
        sqlite3_close(plain);
    }

    // The journal modes and sync levels another program could choose: a
    // commit through the layer is seen whole by a second connection and by
    // one on the plain file system, while the first stays open.
    void commitsAreSeenInEveryJournalMode_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::newRow("delete, full") << QByteArray("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL");
        QTest::newRow("persist, off") << QByteArray("PRAGMA journal_mode = PERSIST; PRAGMA synchronous = OFF");
        QTest::newRow("truncate, off") << QByteArray("PRAGMA journal_mode = TRUNCATE; PRAGMA synchronous = OFF");
        QTest::newRow("delete, full, pages read from a mapping")
            << QByteArray("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL; PRAGMA mmap_size = 16777216");
        QTest::newRow("wal, normal") << QByteArray("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    }
    void commitsAreSeenInEveryJournalMode()
    {
        QFETCH(QByteArray, setup);
        const QString path = m_dir->filePath(QStringLiteral("modes.db"));
        sqlite3 *writer = openWith(path, GatheredWrites::kVfsName);
        QVERIFY(writer);
        QVERIFY(run(writer, setup.constData()));
        QVERIFY(run(writer, "PRAGMA cache_size = 10; CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB)"));
        sqlite3 *layered = openWith(path, GatheredWrites::kVfsName);
        sqlite3 *plain = openWith(path, "unix");
        QVERIFY(layered && plain);
        for (int round = 1; round <= 8; ++round) {
            const QByteArray sql = "BEGIN; INSERT INTO t (v) SELECT randomblob(900) FROM t UNION ALL SELECT "
                                   "randomblob(900); COMMIT";
            QVERIFY(run(writer, sql.constData()));
            const QString rows = QString::number((1 << round) - 1);
            QCOMPARE(text(layered, "SELECT count(*) FROM t"), rows);
            QCOMPARE(text(plain, "SELECT count(*) FROM t"), rows);
        }
        QCOMPARE(text(plain, "PRAGMA integrity_check"), QStringLiteral("ok"));
        for (sqlite3 *db : {writer, layered, plain})
            sqlite3_close(db);
    }
};

QTEST_GUILESS_MAIN(TestGatheredWrites)
#include "test_gathered_writes.moc"
