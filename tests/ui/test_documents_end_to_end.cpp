// A sale, then the documents screen, through the real window offscreen on a
// device with its own database (mode 0): the cashier of the sample shop
// signs in, opens a cash session and sells two products; the menu's "C.P.E"
// opens the documents list, which shows the receipt; its ticket is printed
// again on the loopback printer and its A4 PDF is rendered and opened.

#include "sale_end_to_end_steps.h"

#include "ui/documents/documents_controller.h"

#include "core/logger.h"
#include "shell/file_opener.h"

#include <QProcess>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

using namespace SaleSteps;

namespace {

QString documentsEndToEndPdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

class DocumentsEndToEndTest : public QObject
{
    Q_OBJECT

    Application m_app;

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
    }

    void init()
    {
        DocumentsController::setDefaultTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)});
        m_app.setUp();
    }
    void cleanup() { m_app.tearDown(); }

    void theSaleIsListedReprintedAndRendered()
    {
        m_app.signInOnline();
        if (QTest::currentTestFailed())
            return;
        auto pos = Container::find<PosController>();
        auto cashes = Container::find<CashesController>();
        openCashSession(*pos, *cashes);
        if (QTest::currentTestFailed())
            return;
        QSqlDatabase db = DatabaseHelper::instance().database();
        const Before before = snapshot(db);
        fillCart(*pos);
        if (QTest::currentTestFailed())
            return;
        pos->goToPayment();
        payWithCashAndYape(m_app, pos->total());
        if (QTest::currentTestFailed())
            return;
        checkReceipt(*m_app.printer, before.number);
        const QString label = QStringLiteral("B001-") + QString::number(before.number);

        // The menu's "C.P.E": the documents screen in electronic mode.
        auto opener = std::make_shared<FileOpenerDouble>();
        Container::put<FileOpener>(opener);
        m_app.router->offNamed(QStringLiteral("/documents"), {{QStringLiteral("mode"), QStringLiteral("electronic")}});
        QTRY_VERIFY(m_app.showsRoute(QStringLiteral("/documents")));
        auto documents = Container::find<DocumentsController>();
        QCOMPARE(documents->mode(), QStringLiteral("electronic"));
        QTRY_COMPARE(documents->rowCount(), 1);
        QCOMPARE(DocumentsController::documentLabel(documents->documents().first()), label);
        QQuickItem *page = m_app.window->currentPage();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("documentsView"));
        QCOMPARE(page->findChild<QQuickItem *>(QStringLiteral("documentsTitle"))->property("text").toString(),
                 QStringLiteral("C.P.E"));
        QVERIFY(!page->findChild<QQuickItem *>(QStringLiteral("documentsEmpty"))->isVisible());

        // Printed again: a second job with the receipt's number and lines.
        const qsizetype jobs = m_app.printer->connections();
        documents->handleDocumentAction(*documents->documents().first().id, QStringLiteral("ticket"));
        QTRY_VERIFY(m_app.printer->connections() > jobs && m_app.printer->closedCount() == m_app.printer->connections());
        QTRY_VERIFY(!documents->files()->isProcessing());
        QByteArray reprint;
        for (qsizetype i = jobs; i < m_app.printer->connections(); ++i)
            reprint += m_app.printer->jobs.at(i);
        QVERIFY(reprint.contains(QByteArrayLiteral("B001")));
        QVERIFY(reprint.contains(QByteArray::number(before.number)));
        QVERIFY(reprint.toLower().contains(QByteArrayLiteral("arroz")));

        // The A4 PDF, rendered and opened.
        documents->handleDocumentAction(*documents->documents().first().id, QStringLiteral("pdf"));
        QTRY_COMPARE(opener->opened.size(), 1);
        QTRY_VERIFY(!documents->files()->isProcessing());
        const QString text = documentsEndToEndPdfText(opener->opened.first()).toLower();
        QVERIFY2(text.contains(QStringLiteral("b001")) && text.contains(QStringLiteral("arroz"))
                     && text.contains(QStringLiteral("jugo")),
                 qPrintable(text));
    }
};

QTEST_MAIN(DocumentsEndToEndTest)
#include "test_documents_end_to_end.moc"
