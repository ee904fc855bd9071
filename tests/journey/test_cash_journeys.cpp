// Cash sessions, documents and quotations as an owner keeps them in the real
// window, around a synchronisation: closing one's own session and selling
// again, a session closed while the back office cannot be reached, the
// documents list after a sync and a quotation annulled and synchronised.
// Against the back-office double and a receipt printer on 127.0.0.1; what
// the window shows, master.db and the requests the double received are
// checked.

#include "journey_app.h"

#include "models/quotation.h"

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

// Products of the sample shelf (BackofficeDouble::seedSampleCatalogue).
struct Shelf {
    int n;
    const char *name;
    double price;
};
constexpr Shelf Water{6, "Agua mineral 625 ml", 1.50};
constexpr Shelf Milk{11, "Leche evaporada 400 g", 4.10};

QString nameOf(const Shelf &p)
{
    return QString::fromUtf8(p.name);
}

QString codeOf(const Shelf &p)
{
    return BackofficeDouble::sampleBarcode(p.n);
}

} // namespace

class CashJourneys : public QObject
{
    Q_OBJECT

    // ---- steps of these journeys --------------------------------------------------

    // A scan, Enter in the price chooser, F3, "Cobrar" with the total in
    // cash, and "Nueva venta": one sale; ends back on the sale screen.
    static void sell(JourneyApp &app, const Shelf &product)
    {
        JOURNEY_STEP(app.scan(codeOf(product)));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("unitChooserTitle")) && app.shows(QStringLiteral("unitChoose_0"));
        }, QStringLiteral("the price chooser with its rows")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen() && app.cartLines().contains(nameOf(product)); },
                                 QStringLiteral("%1 in the cart").arg(nameOf(product))));
        JOURNEY_STEP(app.key(Qt::Key_F3));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("paymentView")) && !app.shows(QStringLiteral("paymentLoading"))
                                              && app.shows(QStringLiteral("paymentChip_0")); },
                                 QStringLiteral("the payment screen")));
        JOURNEY_STEP(app.click(QStringLiteral("payButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Venta exitosa!")); },
                                 QStringLiteral("the sale stored")));
        JOURNEY_STEP(app.key(Qt::Key_Return)); // "Nueva venta"
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("posView")) && !app.shows(QStringLiteral("paymentView"))
                                              && !app.dialogOpen(); },
                                 QStringLiteral("the sale screen again")));
    }

    // An entry of the side menu, by its title.
    static void goTo(JourneyApp &app, const QString &entry)
    {
        JOURNEY_STEP(app.clickText(entry, app.find(QStringLiteral("sidebar"))));
    }

    // The cash screen with the signed-in user's sessions listed.
    static void openCashScreen(JourneyApp &app)
    {
        JOURNEY_STEP(goTo(app, QStringLiteral("Caja")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashesView")) && !app.shows(QStringLiteral("cashesSkeleton"))
                                              && (app.shows(QStringLiteral("rowClose")) || app.shows(QStringLiteral("closeCashButton"))
                                                  || app.shows(QStringLiteral("cashCard"))); },
                                 QStringLiteral("the cash sessions")));
    }

    // "Cerrar" on the open session (its table row, or the summary card),
    // then "Cerrar" in the question.
    static void closeTheOpenSession(JourneyApp &app)
    {
        if (app.shows(QStringLiteral("rowClose")))
            JOURNEY_STEP(app.click(QStringLiteral("rowClose")));
        else
            JOURNEY_STEP(app.click(QStringLiteral("closeCashButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("Cerrar Caja")) && app.dialogOpen(); },
                                 QStringLiteral("the question \"Cerrar Caja\"")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Cerrar")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the question to close")));
    }

    // The navigation bar's sync button and Enter in its question; ends when
    // the synchronisation ran and `done` holds.
    static void syncNow(JourneyApp &app, const std::function<bool()> &done, const QString &what)
    {
        // A synchronisation still running (one a save started) would take
        // the request for a new one as already served.
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("syncSpinner")); },
                                 QStringLiteral("no synchronisation running"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.click(QStringLiteral("syncButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("¿Desea sincronizar todos los datos?")); },
                                 QStringLiteral("the question \"Sincronizar\"")));
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor(done, what, 60000));
    }

    static QVariantMap session(JourneyApp &app, const QString &reference)
    {
        const auto rows = app.rows(QStringLiteral("SELECT * FROM cash WHERE reference_number = ?"), {reference});
        return rows.value(0);
    }

    // The documents' labels ("B001-1") in the order the list shows them.
    static QStringList shownDocuments(JourneyApp &app, const QStringList &labels)
    {
        QList<QPair<double, QString>> found;
        for (const QString &label : labels) {
            if (QQuickItem *item = app.findText(label))
                found.append({item->mapToScene(QPointF(0, 0)).y(), label});
        }
        std::sort(found.begin(), found.end());
        QStringList out;
        for (const auto &f : found)
            out << f.second;
        return out;
    }

    static QString labelOf(const QVariantMap &document)
    {
        return document.value(QStringLiteral("series")).toString() + QLatin1Char('-')
               + document.value(QStringLiteral("number")).toString();
    }

private slots:
    // The owner closes their own session from the cash screen and goes back
    // to the sale screen: it asks for a new session before the next sale
    // (the back office, which still had the session open when it was asked,
    // does not reopen it). Every sale belongs to the session it was made in,
    // and the closed session's report counts its sale.
    void closingOnesOwnSessionAsksForANewOneBeforeTheNextSale()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(app.waitFor([&] { return session(app, QStringLiteral("Turno mañana")).value(QStringLiteral("remote_id")).toLongLong() > 0; },
                                 QStringLiteral("the session at the back office")));
        JOURNEY_STEP(sell(app, Milk));

        JOURNEY_STEP(openCashScreen(app));
        JOURNEY_STEP(closeTheOpenSession(app));
        JOURNEY_STEP(app.waitFor([&] { return session(app, QStringLiteral("Turno mañana")).value(QStringLiteral("state")).toInt() == 0; },
                                 QStringLiteral("the session closed")));

        // The sale screen asks for a new session.
        JOURNEY_STEP(goTo(app, QStringLiteral("POS")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("posView")) && !app.shows(QStringLiteral("cashChecking")); },
                                 QStringLiteral("the sale screen")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashFormModal")); },
                                 QStringLiteral("the cash-opening form before the next sale")));
        JOURNEY_STEP(app.openCashSession(QStringLiteral("50"), QStringLiteral("Turno tarde")));
        JOURNEY_STEP(sell(app, Water));

        // Each sale belongs to the session it was made in.
        const QVariantMap first = session(app, QStringLiteral("Turno mañana"));
        const QVariantMap second = session(app, QStringLiteral("Turno tarde"));
        QCOMPARE(first.value(QStringLiteral("state")).toInt(), 0);
        QCOMPARE(second.value(QStringLiteral("state")).toInt(), 1);
        const auto linksOf = [&](const QVariantMap &cash) {
            QStringList totals;
            for (const QVariantMap &row : app.rows(QStringLiteral("SELECT d.total FROM cash_documents cd JOIN documents d "
                                                                  "ON d.id = cd.document_id WHERE cd.cash_id = ?"),
                                                   {cash.value(QStringLiteral("id"))}))
                totals << QString::number(row.value(QStringLiteral("total")).toDouble(), 'f', 2);
            return totals;
        };
        QTRY_COMPARE_WITH_TIMEOUT(linksOf(first), QStringList{QStringLiteral("4.10")}, JourneyApp::StepTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(linksOf(second), QStringList{QStringLiteral("1.50")}, JourneyApp::StepTimeout);
        QCOMPARE(app.value(QStringLiteral("SELECT COUNT(*) FROM documents d WHERE NOT EXISTS "
                                          "(SELECT 1 FROM cash_documents cd WHERE cd.document_id = d.id)")).toInt(), 0);
        // The closed session's report: its sale and its balance.
        QCOMPARE(first.value(QStringLiteral("income")).toDouble(), 4.10);
        QCOMPARE(first.value(QStringLiteral("final_balance")).toDouble(), 104.10);
        JOURNEY_STEP(app.settle());
    }

    // The owner closes the session while the back office cannot be reached;
    // when it can again, a sync sends the closing. The session stays closed,
    // with the closing date and time the owner closed it at, in master.db
    // and on the cash screen (the back office records the closing at its
    // own time, two hours later).
    void aSessionClosedOfflineKeepsItsClosingTimeAfterTheSync()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        const QString reference = QStringLiteral("Turno mañana");
        JOURNEY_STEP(app.waitFor([&] { return session(app, reference).value(QStringLiteral("remote_id")).toLongLong() > 0; },
                                 QStringLiteral("the session at the back office")));
        const qint64 remoteId = session(app, reference).value(QStringLiteral("remote_id")).toLongLong();

        app.backoffice().setOffline(true);
        JOURNEY_STEP(openCashScreen(app));
        JOURNEY_STEP(closeTheOpenSession(app));
        JOURNEY_STEP(app.waitFor([&] {
            const QVariantMap row = session(app, reference);
            return row.value(QStringLiteral("state")).toInt() == 0
                   && row.value(QStringLiteral("sync_status")).toString() == QStringLiteral("PENDING_CLOSED");
        }, QStringLiteral("the session closed here, its closing pending")));
        const QVariantMap closed = session(app, reference);
        const QString closedAt = closed.value(QStringLiteral("date_closed")).toString();
        const QString closedTime = closed.value(QStringLiteral("time_closed")).toString();
        QVERIFY(!closedAt.isEmpty());
        const auto closedAtTime = DateTime::parseIso(closedAt);
        QVERIFY(closedAtTime);
        // The closing as the cash screen shows it.
        const QString shownClosing = closedAtTime->toQDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy "))
                                     + closedTime.left(5);
        const auto showsClosing = [&] {
            for (QQuickItem *view : app.findAll(QStringLiteral("cashesView"))) {
                if (app.findText(shownClosing, view) || app.findText(QStringLiteral("Cierre: ") + shownClosing, view))
                    return true;
            }
            return false;
        };
        JOURNEY_STEP(app.waitFor(showsClosing, QStringLiteral("the closing time on the cash screen")));

        // Back online, as the back office counts two hours later.
        app.backoffice().setClockOffset(2 * 3600);
        app.backoffice().setOffline(false);
        JOURNEY_STEP(syncNow(app, [&] {
            const auto there = app.backoffice().record(QStringLiteral("cash"), remoteId);
            return there && !there->value(QStringLiteral("state")).toBool()
                   && session(app, reference).value(QStringLiteral("sync_status")).toString() == QStringLiteral("SYNCED");
        }, QStringLiteral("the closing at the back office and the session synchronised")));
        // The pull that follows the push has run too.
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("syncSpinner")); }, QStringLiteral("the sync to end")));

        const QVariantMap after = session(app, reference);
        QCOMPARE(after.value(QStringLiteral("state")).toInt(), 0);
        QCOMPARE(after.value(QStringLiteral("date_closed")).toString(), closedAt);
        QCOMPARE(after.value(QStringLiteral("time_closed")).toString(), closedTime);
        // The cash screen, reloaded by the sync, still shows the owner's
        // closing time (the back office's is two hours later).
        JOURNEY_STEP(app.waitFor(showsClosing, QStringLiteral("the owner's closing time on the cash screen")));
        const QString backOfficeClosing = app.backoffice().record(QStringLiteral("cash"), remoteId)
                                              ->value(QStringLiteral("date_closed")).toString();
        QVERIFY2(!DateTime::parseIso(backOfficeClosing)->isAtSameMomentAs(*closedAtTime), qPrintable(backOfficeClosing));
        JOURNEY_STEP(app.settle());
    }

    // Two sales, the first sent to the back office by a sync, the second
    // while the back office cannot be reached: the documents list shows the newer
    // first, and still does once a sync has sent it too.
    void theDocumentsListStaysNewestFirstAfterASync()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(sell(app, Milk));
        JOURNEY_STEP(syncNow(app, [&] {
            return app.value(QStringLiteral("SELECT sync_status FROM documents")).toString() == QStringLiteral("SYNCED");
        }, QStringLiteral("the first sale at the back office")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("syncSpinner")); }, QStringLiteral("the sync to end")));

        app.backoffice().setOffline(true);
        JOURNEY_STEP(sell(app, Water));
        const auto documents = app.rows(QStringLiteral("SELECT series, number, sync_status FROM documents ORDER BY id"));
        QCOMPARE(documents.size(), 2);
        const QString older = labelOf(documents[0]);
        const QString newer = labelOf(documents[1]);
        QVERIFY(documents[1].value(QStringLiteral("sync_status")).toString() != QStringLiteral("SYNCED"));

        // "Documentos", then the list of the sale's kind.
        const QString type = app.value(QStringLiteral("SELECT document_type_id FROM documents LIMIT 1")).toString();
        JOURNEY_STEP(goTo(app, QStringLiteral("Documentos")));
        JOURNEY_STEP(goTo(app, type == QStringLiteral("80") ? QStringLiteral("N. Ventas") : QStringLiteral("C.P.E")));
        JOURNEY_STEP(app.waitFor([&] { return shownDocuments(app, {older, newer}).size() == 2; },
                                 QStringLiteral("both sales listed")));
        QCOMPARE(shownDocuments(app, {older, newer}), (QStringList{newer, older}));

        app.backoffice().setOffline(false);
        JOURNEY_STEP(syncNow(app, [&] {
            return app.value(QStringLiteral("SELECT COUNT(*) FROM documents WHERE sync_status = 'SYNCED'")).toInt() == 2;
        }, QStringLiteral("both sales at the back office")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("syncSpinner")); }, QStringLiteral("the sync to end")));
        JOURNEY_STEP(app.waitFor([&] { return shownDocuments(app, {older, newer}).size() == 2; },
                                 QStringLiteral("both sales listed")));
        QCOMPARE(shownDocuments(app, {older, newer}), (QStringList{newer, older}));
        QCOMPARE(app.backoffice().records(QStringLiteral("documents")).size(), 2);
        JOURNEY_STEP(app.settle());
    }

    // A quotation annulled from the list: once its annulment reached the
    // back office, the list shows it synchronised without being reloaded by
    // hand.
    void anAnnulledQuotationShowsItsSyncedStateWithoutAReload()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        // A quotation of the shop at the back office, brought by the first download.
        Quotation q;
        q.remoteId = 501;
        q.userId = app.backoffice().userId();
        q.establishmentId = 1;
        q.stateTypeId = QStringLiteral("01");
        q.prefix = QStringLiteral("COT1");
        q.number = QStringLiteral("15");
        q.dateOfIssue = DateTime::now();
        q.timeOfIssue = QStringLiteral("10:00:00");
        q.customerId = 2;
        q.customerRemoteId = 2;
        q.customer = QStringLiteral("María Quispe Huamán");
        q.currencyTypeId = QStringLiteral("PEN");
        q.paymentMethodTypeId = QStringLiteral("01");
        q.total = 8.20;
        q.totalTaxed = 6.95;
        q.createdAt = DateTime::now();
        q.updatedAt = DateTime::now();
        q.syncStatus = QStringLiteral("SYNCED");
        QVariantMap record = q.toMapForApi();
        record.insert(QStringLiteral("id"), 501);
        app.backoffice().seed(QStringLiteral("quotations"), {record});
        JOURNEY_STEP(app.startSelling());
        JOURNEY_STEP(app.waitFor([&] { return app.value(QStringLiteral("SELECT COUNT(*) FROM quotations")).toInt() == 1; },
                                 QStringLiteral("the quotation downloaded")));

        JOURNEY_STEP(goTo(app, QStringLiteral("Documentos")));
        JOURNEY_STEP(goTo(app, QStringLiteral("Cotizaciones")));
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(QStringLiteral("COT1-15")) && app.showsText(QStringLiteral("SINCRONIZADO")); },
                                 QStringLiteral("the quotation listed")));
        // Its menu, "Anular", "Sí, Anular". The list may still be filling
        // when the menu opens (a menu of a row that is replaced closes): as a
        // person would, open it again.
        const auto asked = [&] { return app.showsText(QStringLiteral("Anular Cotización")); };
        for (int attempt = 0; attempt < 3 && !asked(); ++attempt) {
            JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("no menu open")));
            if (app.shows(QStringLiteral("rowMenuButton")))
                JOURNEY_STEP(app.click(QStringLiteral("rowMenuButton")));
            else
                JOURNEY_STEP(app.click(QStringLiteral("cardMenuButton")));
            // The menu laid out: its entries one below the other.
            JOURNEY_STEP(app.waitFor([&] {
                QQuickItem *first = app.find(QStringLiteral("menuViewItems"));
                QQuickItem *anular = app.find(QStringLiteral("menuAnular"));
                QQuickItem *share = app.find(QStringLiteral("menuShare"));
                const auto top = [](QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); };
                return first && anular && share && top(first) < top(anular) && top(anular) < top(share);
            }, QStringLiteral("the quotation's menu")));
            JOURNEY_STEP(app.click(QStringLiteral("menuAnular")));
            (void)QTest::qWaitFor(asked, 5000); // the step below waits and reports
        }
        JOURNEY_STEP(app.waitFor(asked, QStringLiteral("the question \"Anular Cotización\"")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Sí, Anular")));

        // The annulment reaches the back office...
        JOURNEY_STEP(app.waitFor([&] {
            return !app.backoffice().requests(QStringLiteral("DELETE"), QStringLiteral("synchronizations/quotations/501")).isEmpty()
                   && app.value(QStringLiteral("SELECT sync_status FROM quotations")).toString() == QStringLiteral("SYNCED");
        }, QStringLiteral("the annulment at the back office"), JourneyApp::StartTimeout));
        // ...and the list shows it so, with nobody reloading it.
        JOURNEY_STEP(app.waitFor([&] {
            return app.showsText(QStringLiteral("COT1-15")) && !app.showsText(QStringLiteral("POR ELIMINAR"))
                   && !app.showsText(QStringLiteral("POR ANULAR")) && app.showsText(QStringLiteral("SINCRONIZADO"));
        }, QStringLiteral("the annulled quotation shown synchronised")));
        QCOMPARE(app.value(QStringLiteral("SELECT state_type_id FROM quotations")).toString(), QStringLiteral("11"));
        JOURNEY_STEP(app.settle());
    }
};

QTEST_MAIN(CashJourneys)
#include "test_cash_journeys.moc"
