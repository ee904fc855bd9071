// Closing, deleting and reporting a cash session over the sample shop (a
// real database file, the start-up wiring of a standalone device): the
// stored rows and balances after a close, the texts of both confirmations,
// the sale screen's gate afterwards, what a cashier's screen shows, the
// report ticket's bytes on a loopback printer, and the report PDF written
// to "cash_reports", opened and shared.

#include "ui/cashes/cashes_controller.h"
#include "ui/pos/pos_controller.h"

#include "await_task.h"
#include "loopback_printer.h"
#include "pos_fixture.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "remote/document_repository.h"
#include "shell/file_opener.h"
#include "shell/file_sharer.h"
#include "shell/print_share_service.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using TestSupport::await;
using Sample = PosFixture::Sample;

class TestCashesActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<PosFixture> m_fx;
    std::shared_ptr<PosController> m_pos;

    std::shared_ptr<CashesController> startedCashes()
    {
        auto cashes = ensureCashesController();
        cashes->setTimings({0, 0, 0});
        [&] { QTRY_VERIFY(!cashes->isLoading()); }();
        [&] { QTRY_VERIFY(!cashes->staff()->users().isEmpty()); }();
        [&] { QTRY_VERIFY(!cashes->cashes().isEmpty()); }();
        QTest::qWait(20); // the administrator test and its reload
        return cashes;
    }

    // A sale of two colas (S/ 5.00, paid in cash) in the open session.
    void sellTwoColas()
    {
        const Item cola = m_fx->item(Sample::cola);
        ItemUnitType unit;
        unit.itemId = Sample::cola;
        unit.unitTypeId = cola.unitTypeId;
        unit.quantityUnit = 1.0;
        unit.price1 = cola.saleUnitPrice;
        m_pos->lines()->addToCart(cola, unit, 2);
        Document document = await(m_pos->generateDocumentFromCurrentCart(
            QStringLiteral("80"), QStringLiteral("NV01"),
            {QVariantMap{{"payment_method_type_id", "01"}, {"description", "Efectivo"}, {"amount", 5.0}, {"change", 0.0}}}));
        document.userId = Sample::cashier;
        QVERIFY(await(Container::find<DocumentRepository>()->createDocument(document)));
    }

    QStringList texts(std::optional<SnackbarType> type = std::nullopt) const { return m_fx->messages().texts(type); }

    // Whether a message of that kind starts with `start`.
    bool hasTextStarting(SnackbarType type, const QString &start) const
    {
        for (const QString &text : texts(type))
            if (text.startsWith(start))
                return true;
        return false;
    }

    Cash onlySession(const std::shared_ptr<CashesController> &cashes) const
    {
        return cashes->cashes().first();
    }

    void choosePrinter(quint16 port)
    {
        InstallationSettings::instance()->setPrinterPort(port);
        auto preferences = Preferences::instance();
        preferences->setString(QStringLiteral("selectedPrinterName"), QStringLiteral("Caja 1"));
        preferences->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
        preferences->setString(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
    }

    static QString pdfText(const QString &path)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!p.waitForFinished(30000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<PosFixture>();
        m_pos = m_fx->makeController();
        QVERIFY(m_pos->cashGate()->hasOpenCash());
        m_fx->exec(QStringLiteral("INSERT INTO companies (name, trade_name, number, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {QStringLiteral("Bodega Ñandú SAC"), QStringLiteral("Ñandú"), QStringLiteral("20123456789"),
                    QStringLiteral("2026-01-05T08:00:00.000"), QStringLiteral("2026-01-05T08:00:00.000")});
    }

    void cleanup()
    {
        m_pos.reset();
        m_fx.reset();
    }

    // A cashier sees his own open session as the summary card; closing it
    // stores the balances the sales give, asks the sale screen for a new
    // session, and the card then shows the closed session.
    void closingStoresBalancesAndLiftsNothing()
    {
        sellTwoColas();
        auto cashes = startedCashes();
        QVERIFY(!cashes->isAdmin());
        QCOMPARE(cashes->contentKind(), QStringLiteral("card"));
        QTRY_VERIFY(cashes->activeCashReport().has_value());
        const QVariantMap amounts = cashes->summaryAmounts();
        QCOMPARE(amounts.value("salesText").toString(), QStringLiteral("S/ 5.00"));
        QCOMPARE(amounts.value("totalText").toString(), QStringLiteral("S/ 105.00"));
        QCOMPARE(amounts.value("cashText").toString(), QStringLiteral("S/ 5.00"));
        QCOMPARE(amounts.value("yapeText").toString(), QStringLiteral("S/ 0.00"));
        QCOMPARE(cashes->summaryCashModel().value("referenceNumber").toString(), QStringLiteral("Caja 1"));

        // Cancelled: nothing changes.
        m_fx->messages().confirmAnswers = {false};
        QVERIFY(!await(cashes->closing()->confirmCloseCash(onlySession(cashes))));
        QCOMPARE(m_fx->scalar("SELECT state FROM cash").toInt(), 1);

        m_fx->messages().confirmAnswers = {true};
        QVERIFY(await(cashes->closing()->confirmCloseCash(onlySession(cashes))));
        const ConfirmRequest &asked = m_fx->messages().confirms.last();
        QCOMPARE(asked.title, QStringLiteral("Cerrar Caja"));
        QCOMPARE(asked.message, QStringLiteral("¿Estás seguro de cerrar la caja Caja 1?"));
        QCOMPARE(asked.confirmText, QStringLiteral("Cerrar"));

        QCOMPARE(m_fx->scalar("SELECT state FROM cash").toInt(), 0);
        QCOMPARE(m_fx->scalar("SELECT sync_status FROM cash").toString(), QStringLiteral("PENDING_CLOSED"));
        QCOMPARE(m_fx->scalar("SELECT income FROM cash").toDouble(), 5.0);
        QCOMPARE(m_fx->scalar("SELECT final_balance FROM cash").toDouble(), 105.0);
        QVERIFY(!m_fx->scalar("SELECT date_closed FROM cash").isNull());
        QVERIFY(!m_fx->scalar("SELECT time_closed FROM cash").isNull());
        QTRY_VERIFY(texts(SnackbarType::success).contains(QStringLiteral("Caja cerrada correctamente")));
        // The sale screen's gate asks for a new session.
        QVERIFY(!m_pos->cashGate()->hasOpenCash());
        QVERIFY(!cashes->isBusy());

        // The cashier's card now shows the closed session with its final balance.
        QTRY_COMPARE(cashes->contentKind(), QStringLiteral("card"));
        QTRY_VERIFY(!cashes->summaryCashModel().value("state").toBool());
        const QVariantMap row = cashes->summaryCashModel();
        QCOMPARE(row.value("balanceText").toString(), QStringLiteral("S/ 105.00"));
        QVERIFY(!row.value("closingText").toString().isEmpty());
    }

    // Deleting: its question (a session without a reference reads
    // "seleccionada"), the soft delete, the empty state of a cashier.
    void deletingAsksAndRemoves()
    {
        m_fx->exec(QStringLiteral("UPDATE cash SET reference_number = NULL"));
        auto cashes = startedCashes();
        m_fx->messages().confirmAnswers = {false};
        QVERIFY(!await(cashes->closing()->deleteCash(onlySession(cashes))));
        QCOMPARE(m_fx->messages().confirms.last().message, QStringLiteral("¿Eliminar la caja seleccionada?"));
        QCOMPARE(m_fx->messages().confirms.last().title, QStringLiteral("Eliminar registro"));
        QCOMPARE(m_fx->scalar("SELECT sync_status FROM cash").toString(), QStringLiteral("SYNCED"));

        m_fx->messages().confirmAnswers = {true};
        QVERIFY(await(cashes->closing()->deleteCash(onlySession(cashes))));
        QCOMPARE(m_fx->messages().confirms.last().confirmText, QStringLiteral("Eliminar"));
        QCOMPARE(m_fx->scalar("SELECT sync_status FROM cash").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(m_fx->scalar("SELECT state FROM cash").toInt(), 0);
        QTRY_VERIFY(texts(SnackbarType::success).contains(QStringLiteral("Registro eliminado")));
        // The sale screen's gate asks for a new session.
        QVERIFY(!m_pos->cashGate()->hasOpenCash());
        QTRY_VERIFY(!cashes->hasMyOpenCash());

        // The closing question reads "seleccionada" as well.
        Cash unnamed;
        unnamed.id = 99;
        m_fx->messages().confirmAnswers = {false};
        QVERIFY(!await(cashes->closing()->confirmCloseCash(unnamed)));
        QCOMPARE(m_fx->messages().confirms.last().message, QStringLiteral("¿Estás seguro de cerrar la caja seleccionada?"));

        // A session without an id is refused with the error text.
        m_fx->messages().confirmAnswers = {true};
        QVERIFY(!await(cashes->closing()->deleteCash(Cash())));
        QTRY_VERIFY(texts(SnackbarType::error).contains(QStringLiteral("Error al eliminar caja")));
    }

    // The ticket goes to the saved printer: without one, the error; with a
    // loopback printer, the report's bytes and the success text.
    void reportTicketReachesThePrinter()
    {
        sellTwoColas();
        auto cashes = startedCashes();
        QVERIFY(!await(cashes->reports()->printCashReport(onlySession(cashes))));
        QTRY_VERIFY(texts(SnackbarType::error).contains(QStringLiteral("Error al imprimir: No hay impresora seleccionada")));
        QVERIFY(!cashes->reports()->isGeneratingReport());
        QVERIFY(cashes->reports()->reportStatusMessage().isEmpty());

        // A controller reads the printer at its first print: a new one now.
        m_fx->dropController();
        Container::remove<CashesController>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_pos = m_fx->makeController();
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        choosePrinter(printer.port());
        cashes = startedCashes();
        QStringList steps;
        connect(cashes->reports(), &CashReports::reportStateChanged, this,
                [&] { steps << cashes->reports()->reportStatusMessage(); });
        QVERIFY(await(cashes->reports()->printCashReport(onlySession(cashes))));
        QTRY_VERIFY(printer.connections() >= 1 && printer.closedCount() == printer.connections());
        const QByteArray bytes = printer.received();
        QVERIFY2(bytes.contains("REPORTE DE CAJA"), bytes.left(200).toHex().constData());
        QVERIFY(bytes.contains("Caja 1"));
        QVERIFY(bytes.contains("5.00"));
        QVERIFY(!bytes.contains("null"));
        QVERIFY(steps.contains(QStringLiteral("Preparando impresión...")));
        QVERIFY(steps.contains(QStringLiteral("Imprimiendo reporte...")));
        QTRY_VERIFY(texts(SnackbarType::success).contains(QStringLiteral("Reporte impreso exitosamente")));
        QCOMPARE(cashes->reports()->selectedPrinter()->name, QStringLiteral("Caja 1"));
        QVERIFY(!cashes->reports()->isGeneratingReport());
    }

    // The PDF: written to "cash_reports" under the name rule, opened, its
    // text the session's; shared with the greeting of the hour.
    void reportPdfIsWrittenOpenedAndShared()
    {
        sellTwoColas();
        auto cashes = startedCashes();
        auto opener = std::make_shared<FileOpenerDouble>();
        auto sharer = std::make_shared<FileSharerDouble>();
        cashes->reports()->setFileOpener(opener);
        cashes->reports()->setFileSharer(sharer);
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 15, 30, 12); });

        const QString path = await(cashes->reports()->generatePdfReport(onlySession(cashes)));
        QVERIFY(!path.isEmpty());
        QCOMPARE(opener->opened, QStringList{path});
        const QFileInfo file(path);
        QCOMPARE(file.absolutePath(), QDir(AppPaths::documentsDir() + QStringLiteral("/cash_reports")).absolutePath());
        QCOMPARE(file.fileName(), QStringLiteral("Reporte_Caja_Cajero Uno_Caja 1_2026-01-05T15_30_12.000.pdf"));
        QTRY_VERIFY(texts(SnackbarType::success).contains(QStringLiteral("PDF generado y abierto exitosamente")));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = pdfText(path);
            QVERIFY2(text.contains(QStringLiteral("Cajero Uno")), qPrintable(text.left(400)));
            QVERIFY(text.contains(QStringLiteral("Aperturada")));
            QVERIFY(!text.contains(QStringLiteral("null")));
        }

        const QString shared = await(cashes->reports()->shareCashReport(onlySession(cashes)));
        QVERIFY(!shared.isEmpty());
        QCOMPARE(sharer->shared.size(), 1);
        QCOMPARE(sharer->shared.first().second,
                 QStringLiteral("Buenas tardes, le adjuntamos el reporte de caja Caja 1, atte: Zorvane POS"));
        QTRY_VERIFY(texts(SnackbarType::success).contains(QStringLiteral("Reporte listo para compartir")));

        // A viewer that cannot be started: its message only, no success.
        opener->answer = false;
        const int successes = texts(SnackbarType::success).size();
        QVERIFY(!await(cashes->reports()->generatePdfReport(onlySession(cashes))).isEmpty());
        QTRY_VERIFY(hasTextStarting(SnackbarType::error, QStringLiteral("No se pudo abrir el archivo. Causa: ")));
        QCOMPARE(texts(SnackbarType::success).size(), successes);

        // Sharing refused by the platform: both messages, no success.
        sharer->answer = false;
        QVERIFY(await(cashes->reports()->shareCashReport(onlySession(cashes))).isEmpty());
        QTRY_VERIFY(hasTextStarting(SnackbarType::error, QStringLiteral("Error al compartir reporte: ")));
        QVERIFY(!cashes->reports()->isGeneratingReport());
        DateTime::resetClock();
    }

    // A session without an id: each report action shows its error and drops
    // the veil; print and PDF close the options dialog, share leaves it.
    void reportsRefuseASessionWithoutId()
    {
        auto cashes = startedCashes();
        CashReports *reports = cashes->reports();
        const QVariant listed = QVariant::fromValue(*onlySession(cashes).id);
        const QString noId = QStringLiteral("La caja no tiene identificador");
        reports->showReportOptions(listed);
        QVERIFY(await(reports->shareCashReport(Cash())).isEmpty());
        QTRY_VERIFY(texts(SnackbarType::error).contains(QStringLiteral("Error al compartir reporte: ") + noId));
        QVERIFY(reports->reportOptionsOpen());
        QVERIFY(await(reports->generatePdfReport(Cash())).isEmpty());
        QTRY_VERIFY(texts(SnackbarType::error).contains(QStringLiteral("Error al generar PDF: ") + noId));
        QVERIFY(!reports->reportOptionsOpen());
        reports->showReportOptions(listed);
        QVERIFY(reports->reportOptionsOpen());
        QVERIFY(!await(reports->printCashReport(Cash())));
        QTRY_VERIFY(texts(SnackbarType::error).contains(QStringLiteral("Error al imprimir: ") + noId));
        QVERIFY(!reports->reportOptionsOpen());
        QVERIFY(!reports->isGeneratingReport());
        QVERIFY(reports->reportStatusMessage().isEmpty());
    }
};

QTEST_MAIN(TestCashesActions)
#include "test_cashes_actions.moc"
