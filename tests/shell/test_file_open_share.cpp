// Opening a file with the desktop's viewer and sharing it: the address the
// desktop is handed and what lands on the clipboard.

#include "shell/file_sharer.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

class TestFileOpenShare : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QList<QUrl> m_launched;

    DesktopFileOpener::Launcher recorder()
    {
        return [this](const QUrl &url) {
            m_launched << url;
            return true;
        };
    }

    QString makeFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.4\n");
        return path;
    }

private slots:
    void init() { m_launched.clear(); }

    void openHandsTheFileToTheDesktop()
    {
        const QString path = makeFile(QStringLiteral("B001-12 reporte.pdf"));
        DesktopFileOpener opener(recorder());
        QVERIFY(opener.open(path));
        QCOMPARE(m_launched, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    void missingFilesAreNotOpenedNorShared()
    {
        DesktopFileOpener opener(recorder());
        DesktopFileSharer sharer(recorder());
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        QVERIFY(!opener.open(m_dir.filePath(QStringLiteral("no-existe.pdf"))));
        QVERIFY(!opener.open(QString()));
        QVERIFY(!opener.open(m_dir.path())); // a folder is not a file
        QVERIFY(!sharer.share(m_dir.filePath(QStringLiteral("no-existe.pdf")), QStringLiteral("texto")));
        QVERIFY(m_launched.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
    }

    void shareShowsTheFolderAndCopiesTheText()
    {
        const QString path = makeFile(QStringLiteral("F001-7.pdf"));
        DesktopFileSharer sharer(recorder());
        QVERIFY(sharer.share(path, QStringLiteral("Comprobante F001-7 por S/ 12.50")));
        QCOMPARE(m_launched, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Comprobante F001-7 por S/ 12.50"));

        // Without a message the file's path is copied.
        QVERIFY(sharer.share(path, QString()));
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
    }
};

QTEST_MAIN(TestFileOpenShare)
#include "test_file_open_share.moc"
