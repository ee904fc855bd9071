// The shop's desktop (mode "Servidor") while tills sell through its shop
// server: the real window signed in as the shop's server, and the test as a
// till sending sales over HTTP to that server on 127.0.0.1. What the tills
// write reaches the desktop's lists, and never disturbs the sale the
// desktop's cashier is making; and what the desktop makes itself keeps its
// stock through the back office's copy.

#include "journey_app.h"
#include "till_sale.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "models/cash.h"
#include "models/document.h"
#include "server/local_server_service.h"
#include "shell/dependency_injection.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>
#include <QWheelEvent>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

using TillSale::MilkName;
using TillSale::MilkPrice;
using TillSale::MilkRemoteId;

// One request of the till to the desktop's shop server, waited for; the
// status (0 when no answer) and the body as JSON.
struct TillReply {
    int status = 0;
    QVariantMap body;
};

TillReply tillPost(QNetworkAccessManager &nam, quint16 port, const QString &path, const QVariantMap &body,
                   const QString &token = QString())
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = nam.post(request, Json::encode(body));
    const bool answered = QTest::qWaitFor([&] { return reply->isFinished(); }, JourneyApp::StepTimeout);
    TillReply out;
    if (answered) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = Json::decode(reply->readAll()).toMap();
    }
    reply->deleteLater();
    return out;
}

// A till's request of any method (GET, PUT) to the desktop's shop server.
TillReply tillSend(QNetworkAccessManager &nam, quint16 port, const QByteArray &verb, const QString &path,
                   const QString &token, const QVariantMap &body = {})
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body.isEmpty() ? QByteArray() : Json::encode(body));
    const bool answered = QTest::qWaitFor([&] { return reply->isFinished(); }, JourneyApp::StepTimeout);
    TillReply out;
    if (answered) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = Json::decode(reply->readAll()).toMap();
    }
    reply->deleteLater();
    return out;
}

} // namespace

class ShopDesktopJourneys : public QObject
{
    Q_OBJECT

    // The sign-in screen in mode "Servidor" with the sample shop's cashier,
    // its branch, its cash session opened with S/ 100: the sale screen. The
    // back office holds `moreCategories` categories besides the sample's
    // ("Familia 01" onwards).
    static void startAsShopServer(JourneyApp &app, int moreCategories = 0, const QList<QVariantMap> &moreUsers = {})
    {
        JOURNEY_STEP(app.start());
        app.backoffice().seed(QStringLiteral("users"), moreUsers);
        QList<QVariantMap> families;
        for (int n = 1; n <= moreCategories; ++n)
            families.append({{QStringLiteral("name"), QStringLiteral("Familia %1").arg(n, 2, 10, QLatin1Char('0'))},
                             {QStringLiteral("status"), true}});
        app.backoffice().seed(QStringLiteral("categories"), families);
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("signInView")); },
                                 QStringLiteral("the sign-in screen"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.click(QStringLiteral("modeMenuButton")));
        JOURNEY_STEP(app.click(QStringLiteral("modeItem2")));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the mode menu to close")));
        const auto fill = [&](const QString &fieldName, const QString &text) {
            app.clickIn(app.find(fieldName), QStringLiteral("inputField"));
            app.key(Qt::Key_A, Qt::ControlModifier);
            app.type(text);
        };
        JOURNEY_STEP(fill(QStringLiteral("customerField"), QStringLiteral("tienda-demo")));
        JOURNEY_STEP(fill(QStringLiteral("usernameField"), app.userEmail()));
        JOURNEY_STEP(fill(QStringLiteral("passwordField"), app.userPassword()));
        JOURNEY_STEP(app.click(QStringLiteral("signInButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("establishmentsListView")); },
                                 QStringLiteral("the branch list after the first download"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.chooseBranch());
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString()));
    }

    static void openFromMenu(JourneyApp &app, const QString &title, const QString &view)
    {
        JOURNEY_STEP(app.clickText(title, app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(view); }, view));
    }

    // The stock on the products list's row of the milk ("" when not shown).
    static QString listedMilkStock(JourneyApp &app)
    {
        for (QQuickItem *row : app.findAll(QStringLiteral("itemRow"))) {
            QQuickItem *name = app.findIn(row, QStringLiteral("rowName"));
            QQuickItem *stock = app.findIn(row, QStringLiteral("rowStock"));
            if (name && stock && name->property("text").toString() == MilkName)
                return stock->property("text").toString();
        }
        return QString();
    }

    // The stock on the sale screen's table row of the milk ("" when not shown).
    static QString tableMilkStock(JourneyApp &app)
    {
        for (int i = 0; i < 10; ++i) {
            QQuickItem *row = app.find(QStringLiteral("tableRow_%1").arg(i));
            if (!row)
                break;
            QQuickItem *name = app.findIn(row, QStringLiteral("rowName"));
            if (name && name->property("text").toString() == MilkName)
                return app.findIn(row, QStringLiteral("rowStock"))->property("text").toString();
        }
        return QString();
    }

    // The stock on the sale screen's card of the milk ("" when not shown).
    static QString cardMilkStock(JourneyApp &app)
    {
        QQuickItem *card = JourneyApp::ancestorNamed(app.findText(MilkName), QStringLiteral("itemCard_"));
        QQuickItem *stock = card ? app.findIn(card, QStringLiteral("cardStock")) : nullptr;
        return stock ? stock->property("text").toString() : QString();
    }

    // The mouse wheel turned one notch towards the end over `item`.
    static void wheelDown(JourneyApp &app, QQuickItem *item)
    {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QWheelEvent wheel(at, app.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As a window system stamps it: a view reads the wheel's speed from
        // the time since the last notch.
        wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
        QCoreApplication::sendEvent(app.window(), &wheel);
    }

    // The item named `objectName` under `item`, shown or not.
    static QQuickItem *anyNamed(QQuickItem *item, const QString &objectName)
    {
        if (!item || item->objectName() == objectName)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = anyNamed(child, objectName))
                return found;
        return nullptr;
    }

    // The till at `port` signed in as the sample cashier: its token.
    static QString tillSignIn(QNetworkAccessManager &nam, quint16 port, JourneyApp &app)
    {
        const TillReply login = tillPost(nam, port, QStringLiteral("/api/auth/login"),
                                         {{QStringLiteral("username"), app.userEmail()},
                                          {QStringLiteral("password"), app.userPassword()}});
        return login.status == 200 ? login.body.value(QStringLiteral("token")).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // The desktop's shop server on a free loopback port (the product's
        // is 8080 on every address).
        DependencyInjection::setLocalServerSettings({0, QHostAddress(QHostAddress::LocalHost)});
    }

    // The owner's "Listado de cajas" while a second cashier sells on a till:
    // each open session's row shows its own valid sales (an annulled one
    // left out) without "Actualizar", each agrees with its session's
    // report, and the closing stores what the row showed.
    void theOwnersCashListShowsEveryCashiersSales()
    {
        JourneyApp app;
        const QVariantMap second{{QStringLiteral("id"), 2},
                                 {QStringLiteral("name"), QStringLiteral("Cajera Dos")},
                                 {QStringLiteral("email"), QStringLiteral("cajera2@tienda-demo.test")},
                                 {QStringLiteral("establishment_id"), 1},
                                 {QStringLiteral("type"), QStringLiteral("seller")},
                                 {QStringLiteral("locked"), false},
                                 {QStringLiteral("status"), true}};
        JOURNEY_STEP(startAsShopServer(app, 0, {second}));
        JOURNEY_STEP(app.recordDesktopFiles());
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja"), QStringLiteral("cashesView")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("finalBalanceCell")) == QStringLiteral("S/ 100.00"); },
                                 QStringLiteral("the owner's session")));

        // A till opens the second cashier's session with S/ 20 and sells:
        // one milk for the owner's session, three for the second, one of
        // which is then annulled.
        const quint16 port = Container::find<LocalServerService>()->port();
        QNetworkAccessManager nam;
        const QString token = tillSignIn(nam, port, app);
        QVERIFY(!token.isEmpty());
        const qint64 ownerId = app.value(QStringLiteral("SELECT user_id FROM cash ORDER BY id LIMIT 1")).toLongLong();
        const QString series = app.value(QStringLiteral("SELECT number FROM series WHERE document_type_id = '03' "
                                                        "AND establishment_id = 1 ORDER BY id LIMIT 1")).toString();
        const qint64 milkId = app.value(QStringLiteral("SELECT id FROM items WHERE remote_id = ?"), {MilkRemoteId}).toLongLong();
        Cash opening;
        opening.userId = 2;
        opening.dateOpening = DateTime::now();
        opening.timeOpening = Cash::currentTime();
        opening.beginningBalance = 20.0;
        opening.state = true;
        opening.referenceNumber = QStringLiteral("CAJA-T2");
        QVariantMap openingBody = opening.toMapForApiLocal();
        openingBody.remove(QStringLiteral("id"));
        const TillReply opened = tillPost(nam, port, QStringLiteral("/api/cash"), openingBody, token);
        QCOMPARE(opened.status, 200);
        const qint64 secondCash = opened.body.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        QVERIFY(secondCash > 0);
        QCOMPARE(tillPost(nam, port, QStringLiteral("/api/documents"), TillSale::milkSale(ownerId, series, milkId), token).status, 200);
        qint64 toAnnul = 0;
        for (int sale = 0; sale < 3; ++sale) {
            const TillReply sold = tillPost(nam, port, QStringLiteral("/api/documents"), TillSale::milkSale(2, series, milkId), token);
            QCOMPARE(sold.status, 200);
            toAnnul = sold.body.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        }
        const TillReply stored = tillSend(nam, port, "GET", QStringLiteral("/api/documents/%1").arg(toAnnul), token);
        QCOMPARE(stored.status, 200);
        QVariantMap annulled = stored.body.value(QStringLiteral("data")).toMap();
        annulled.insert(QStringLiteral("state_type_id"), QStringLiteral("11"));
        QCOMPARE(tillSend(nam, port, "PUT", QStringLiteral("/api/documents/%1").arg(toAnnul), token, annulled).status, 200);

        // The list follows: the second cashier's row (the newest) and the owner's.
        const auto balanceOfRow = [&](int index) {
            QQuickItem *row = app.find(QStringLiteral("cashRow_%1").arg(index));
            QQuickItem *cell = row ? app.findIn(row, QStringLiteral("finalBalanceCell")) : nullptr;
            return cell ? cell->property("text").toString() : QString();
        };
        JOURNEY_STEP(app.waitFor([&] { return balanceOfRow(0) == QStringLiteral("S/ 28.20"); },
                                 QStringLiteral("the second cashier's sales without the annulled one")));
        JOURNEY_STEP(app.waitFor([&] { return balanceOfRow(1) == QStringLiteral("S/ 104.10"); },
                                 QStringLiteral("the owner's sale")));

        // Each session's report says what its row says.
        const auto reportOfRow = [&](int index) {
            const int before = app.openedFiles().size();
            app.clickIn(app.find(QStringLiteral("cashRow_%1").arg(index)), QStringLiteral("rowReport"));
            app.click(QStringLiteral("reportOption_pdf"));
            app.waitFor([&] { return app.openedFiles().size() == before + 1; }, QStringLiteral("the report's PDF"));
            return app.openedFiles().isEmpty() ? QString()
                                               : JourneyApp::pdfText(app.openedFiles().last())
                                                     .replace(QRegularExpression(QStringLiteral("[ \\t]+")),
                                                              QStringLiteral(" "));
        };
        const QString secondReport = reportOfRow(0);
        QVERIFY2(secondReport.contains(QStringLiteral("Saldo Final (Estimado) : S/ 28.20")), qPrintable(secondReport));
        QVERIFY2(secondReport.contains(QStringLiteral("Total Ventas : S/ 8.20")), qPrintable(secondReport));
        QVERIFY2(secondReport.contains(QStringLiteral("RESUMEN DE DOCUMENTOS (3)")), qPrintable(secondReport));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the report dialog closed")));
        const QString ownerReport = reportOfRow(1);
        QVERIFY2(ownerReport.contains(QStringLiteral("Saldo Final (Estimado) : S/ 104.10")), qPrintable(ownerReport));
        QVERIFY2(ownerReport.contains(QStringLiteral("Total Ventas : S/ 4.10")), qPrintable(ownerReport));
        // The rows keep their figures once a report was made.
        QCOMPARE(balanceOfRow(0), QStringLiteral("S/ 28.20"));
        QCOMPARE(balanceOfRow(1), QStringLiteral("S/ 104.10"));

        // The till closes the second session: the closing stores what the
        // row showed, and the row shows the stored final balance.
        QVariantMap closing = tillSend(nam, port, "GET", QStringLiteral("/api/cash/%1").arg(secondCash), token)
                                  .body.value(QStringLiteral("data"))
                                  .toMap();
        closing.insert(QStringLiteral("state"), false);
        closing.insert(QStringLiteral("sync_status"), QStringLiteral("PENDING_CLOSED"));
        closing.insert(QStringLiteral("date_closed"), DateTime::now().toIsoString());
        closing.insert(QStringLiteral("time_closed"), Cash::durationToString(Cash::currentTime()));
        QCOMPARE(tillSend(nam, port, "PUT", QStringLiteral("/api/cash/%1").arg(secondCash), token, closing).status, 200);
        QCOMPARE(app.value(QStringLiteral("SELECT income FROM cash WHERE id = ?"), {secondCash}).toDouble(), 8.2);
        QCOMPARE(app.value(QStringLiteral("SELECT final_balance FROM cash WHERE id = ?"), {secondCash}).toDouble(), 28.2);
        JOURNEY_STEP(app.waitFor([&] {
            QQuickItem *row = app.find(QStringLiteral("cashRow_0"));
            QQuickItem *badge = row ? app.findIn(row, QStringLiteral("stateBadge")) : nullptr;
            return badge && badge->property("text").toString() == QStringLiteral("CERRADA");
        }, QStringLiteral("the second session closed")));
        QCOMPARE(balanceOfRow(0), QStringLiteral("S/ 28.20"));
        // The open session's count was never stored as its income.
        QCOMPARE(app.value(QStringLiteral("SELECT income FROM cash WHERE user_id = ?"), {ownerId}).toDouble(), 0.0);
        JOURNEY_STEP(app.settle());
    }

    // The desktop's cash list and products list were read before two till
    // sales; after them both show what is stored, without "Actualizar",
    // the products list with the search it had. Meanwhile the desktop's
    // cashier has a cart, a typed search and a highlighted row on the sale
    // screen: the tills' sales leave all of them, and the typing, in place.
    void theDesktopsListsFollowTheTillsSalesWhileItsCartStays()
    {
        JourneyApp app;
        JOURNEY_STEP(startAsShopServer(app));

        // The lists are read once before the tills sell.
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja"), QStringLiteral("cashesView")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("finalBalanceCell")) == QStringLiteral("S/ 100.00"); },
                                 QStringLiteral("the open session's balance")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Productos"), QStringLiteral("itemsView")));
        JOURNEY_STEP(app.click(QStringLiteral("itemsSearch")));
        JOURNEY_STEP(app.type(QStringLiteral("leche")));
        JOURNEY_STEP(app.waitFor([&] { return app.findAll(QStringLiteral("itemRow")).size() == 1 && listedMilkStock(app) == QStringLiteral("72.0"); },
                                 QStringLiteral("the milk found")));

        // The desktop's cashier: a yogurt in the cart, "le" typed on the
        // products tab, the highlight moved to the second row.
        JOURNEY_STEP(app.clickText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("POS"), QStringLiteral("posView")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 12"); },
                                 QStringLiteral("the twelve products in the table")));
        JOURNEY_STEP(app.scan(BackofficeDouble::sampleBarcode(12)));
        JOURNEY_STEP(app.waitFor([&] { return app.cartLines() == QStringList{QStringLiteral("Yogur de fresa 1 L")}; },
                                 QStringLiteral("the yogurt in the cart")));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field")));
        JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
        JOURNEY_STEP(app.type(QStringLiteral("le")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 2"); },
                                 QStringLiteral("the search for \"le\"")));
        JOURNEY_STEP(app.key(Qt::Key_Down));
        QQuickItem *table = app.find(QStringLiteral("productsPage"));
        QVERIFY(table);
        JOURNEY_STEP(app.waitFor([&] { return table->property("selectedIndex").toInt() == 1; },
                                 QStringLiteral("the second row highlighted")));
        const QString milkBefore = tableMilkStock(app);
        QCOMPARE(milkBefore, QStringLiteral("72.0"));

        // A till signs in to the desktop's server and sells two milks.
        const quint16 port = Container::find<LocalServerService>()->port();
        QNetworkAccessManager nam;
        const TillReply login = tillPost(nam, port, QStringLiteral("/api/auth/login"),
                                         {{QStringLiteral("username"), app.userEmail()},
                                          {QStringLiteral("password"), app.userPassword()}});
        QCOMPARE(login.status, 200);
        const QString token = login.body.value(QStringLiteral("token")).toString();
        const qint64 userId = app.value(QStringLiteral("SELECT user_id FROM cash ORDER BY id DESC LIMIT 1")).toLongLong();
        const QString series = app.value(QStringLiteral("SELECT number FROM series WHERE document_type_id = '03' "
                                                        "AND establishment_id = 1 ORDER BY id LIMIT 1")).toString();
        const qint64 milkId = app.value(QStringLiteral("SELECT id FROM items WHERE remote_id = ?"), {MilkRemoteId}).toLongLong();
        QVERIFY(!series.isEmpty());
        for (int sale = 0; sale < 2; ++sale)
            QCOMPARE(tillPost(nam, port, QStringLiteral("/api/documents"), TillSale::milkSale(userId, series, milkId), token).status, 200);
        const double stored = app.value(QStringLiteral("SELECT stock FROM item_warehouse WHERE item_id = ? AND warehouse_id = 1"),
                                        {milkId}).toDouble();
        QCOMPARE(stored, 70.0);

        // The sale screen shows the new stock, and nothing else moved.
        JOURNEY_STEP(app.waitFor([&] { return tableMilkStock(app) == QStringLiteral("70.0"); },
                                 QStringLiteral("the milk's new stock on the sale screen")));
        QCOMPARE(app.cartLines(), QStringList{QStringLiteral("Yogur de fresa 1 L")});
        QCOMPARE(app.textOf(QStringLiteral("posSearchField")), QStringLiteral("le"));
        QCOMPARE(app.textOf(QStringLiteral("tableTotal")), QStringLiteral("Total 2"));
        QCOMPARE(table->property("selectedIndex").toInt(), 1);
        QVERIFY(app.hasFocus(search));
        QVERIFY(!app.dialogOpen());
        // The typing goes on where it was.
        JOURNEY_STEP(app.type(QStringLiteral("c")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 1"); },
                                 QStringLiteral("the search for \"lec\"")));

        // The lists read before show what is stored now.
        JOURNEY_STEP(app.clickText(QStringLiteral("Caja"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(app.waitFor([&] { return !app.textOf(QStringLiteral("finalBalanceCell")).isEmpty(); },
                                 QStringLiteral("the cash list")));
        QCOMPARE(app.textOf(QStringLiteral("finalBalanceCell")), QStringLiteral("S/ 108.20"));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Productos"), QStringLiteral("itemsView")));
        QCOMPARE(app.textOf(QStringLiteral("itemsSearch")), QStringLiteral("leche"));
        JOURNEY_STEP(app.waitFor([&] { return !listedMilkStock(app).isEmpty(); }, QStringLiteral("the milk's row")));
        QCOMPARE(listedMilkStock(app), QStringLiteral("70.0"));
        QVERIFY(!app.shows(QStringLiteral("itemsSkeleton")));
    }

    // The desktop's cashier has the fourth product highlighted on the
    // products tab when a till deletes the first: the highlight stays on the
    // cashier's product, now a row higher, and Enter adds that product.
    void theSaleScreensHighlightStaysOnItsProductWhenATillDeletesOne()
    {
        JourneyApp app;
        JOURNEY_STEP(startAsShopServer(app));
        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 12"); },
                                 QStringLiteral("the twelve products in the table")));
        QQuickItem *search = app.find(QStringLiteral("posSearchField"));
        JOURNEY_STEP(app.waitFor([&] { return app.hasFocus(search); }, QStringLiteral("the search field")));
        QQuickItem *table = app.find(QStringLiteral("productsPage"));
        QVERIFY(table);
        for (int i = 0; i < 3; ++i)
            JOURNEY_STEP(app.key(Qt::Key_Down));
        JOURNEY_STEP(app.waitFor([&] { return table->property("selectedIndex").toInt() == 3; },
                                 QStringLiteral("the fourth row highlighted")));
        const auto nameOnRow = [&](int row) {
            QQuickItem *item = app.find(QStringLiteral("tableRow_%1").arg(row));
            QQuickItem *name = item ? app.findIn(item, QStringLiteral("rowName")) : nullptr;
            return name ? name->property("text").toString() : QString();
        };
        const QString chosen = nameOnRow(3);
        const QString first = nameOnRow(0);
        QVERIFY(!chosen.isEmpty() && !first.isEmpty());

        // A till deletes the first product.
        const qint64 firstId = app.value(QStringLiteral("SELECT id FROM items WHERE description = ?"), {first}).toLongLong();
        QVERIFY(firstId > 0);
        const quint16 port = Container::find<LocalServerService>()->port();
        QNetworkAccessManager nam;
        const QString token = tillSignIn(nam, port, app);
        QVERIFY(!token.isEmpty());
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/items/%2").arg(port).arg(firstId)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = nam.deleteResource(request);
        JOURNEY_STEP(app.waitFor([&] { return reply->isFinished(); }, QStringLiteral("the till's deletion")));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 11"); },
                                 QStringLiteral("the till's deletion in the table")));
        QCOMPARE(nameOnRow(2), chosen);
        QCOMPARE(table->property("selectedIndex").toInt(), 2);
        QVERIFY(app.hasFocus(search));

        // Enter adds the highlighted product (through its price chooser
        // when it has one).
        JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return !app.cartLines().isEmpty() || app.dialogOpen(); },
                                 QStringLiteral("the highlighted product added")));
        if (app.dialogOpen())
            JOURNEY_STEP(app.key(Qt::Key_Return));
        JOURNEY_STEP(app.waitFor([&] { return app.cartLines() == QStringList{chosen}; },
                                 QStringLiteral("the highlighted product in the cart")));
    }

    // The desktop's cashier on the "Categorías" tab has scrolled the grid
    // down to "Lácteos" and opens it while the tills sell milk and add a
    // category: the grid stays where it was scrolled, the category stays
    // open with the milk's new stock, and the categories' loading state
    // never shows.
    void theCategoriesTabKeepsItsPlaceWhileTheTillsSell()
    {
        JourneyApp app;
        JOURNEY_STEP(startAsShopServer(app, 60));
        JOURNEY_STEP(app.clickText(QStringLiteral("Categorías"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("categoryCard_Familia 01")); },
                                 QStringLiteral("the category grid")));
        QPointer<QQuickItem> grid = app.find(QStringLiteral("categoryGrid"));
        QVERIFY(grid);
        for (int notch = 0; notch < 40 && !app.shows(QStringLiteral("categoryCard_Lácteos")); ++notch) {
            JOURNEY_STEP(wheelDown(app, grid));
            JOURNEY_STEP(app.waitFor([&] { return grid && !grid->property("moving").toBool(); },
                                     QStringLiteral("the grid to stop")));
        }
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("categoryCard_Lácteos")); },
                                 QStringLiteral("\"Lácteos\" scrolled into the grid")));
        const qreal scrolledTo = grid->property("contentY").toReal();
        QVERIFY(scrolledTo > 0);
        QPointer<QQuickItem> veil = anyNamed(app.window()->contentItem(), QStringLiteral("posCategoriesLoading"));
        QVERIFY(veil && !veil->isVisible());
        bool veilSeen = false;
        QObject::connect(veil, &QQuickItem::visibleChanged, veil, [&] { veilSeen = veilSeen || veil->isVisible(); });

        // A till sells a milk; the cashier, on the grid as it was, opens
        // "Lácteos"; the till sells another.
        const quint16 port = Container::find<LocalServerService>()->port();
        QNetworkAccessManager nam;
        const QString token = tillSignIn(nam, port, app);
        QVERIFY(!token.isEmpty());
        const qint64 userId = app.value(QStringLiteral("SELECT user_id FROM cash ORDER BY id DESC LIMIT 1")).toLongLong();
        const QString series = app.value(QStringLiteral("SELECT number FROM series WHERE document_type_id = '03' "
                                                        "AND establishment_id = 1 ORDER BY id LIMIT 1")).toString();
        const qint64 milkId = app.value(QStringLiteral("SELECT id FROM items WHERE remote_id = ?"), {MilkRemoteId}).toLongLong();
        QCOMPARE(tillPost(nam, port, QStringLiteral("/api/documents"), TillSale::milkSale(userId, series, milkId), token).status, 200);
        // A category added on a till joins the grid (one more row), which
        // stays where it was.
        const int cells = grid->property("count").toInt();
        QCOMPARE(tillPost(nam, port, QStringLiteral("/api/categories"),
                          {{QStringLiteral("name"), QStringLiteral("Verduras")}, {QStringLiteral("status"), true}}, token)
                     .status,
                 200);
        JOURNEY_STEP(app.waitFor([&] { return grid && grid->property("count").toInt() == cells + 1; },
                                 QStringLiteral("the till's category in the grid")));
        QVERIFY(!veilSeen);
        QCOMPARE(grid->property("contentY").toReal(), scrolledTo);
        JOURNEY_STEP(app.click(QStringLiteral("categoryCard_Lácteos")));
        JOURNEY_STEP(app.waitFor([&] { return cardMilkStock(app) == QStringLiteral("Stock: 71"); },
                                 QStringLiteral("the milk in \"Lácteos\" after the first sale")));
        QCOMPARE(tillPost(nam, port, QStringLiteral("/api/documents"), TillSale::milkSale(userId, series, milkId), token).status, 200);

        // The second sale's reload has followed the first one's.
        JOURNEY_STEP(app.waitFor([&] { return cardMilkStock(app) == QStringLiteral("Stock: 70"); },
                                 QStringLiteral("the milk's new stock in \"Lácteos\"")));
        QCOMPARE(app.textOf(QStringLiteral("categoryChip")), QStringLiteral("Lácteos"));
        QVERIFY(!veilSeen);
        QVERIFY(grid);
        QCOMPARE(grid->property("contentY").toReal(), scrolledTo);
        QVERIFY(!app.dialogOpen());
    }

    // A product made on the desktop with its initial stock, sent with its
    // stock row by a full synchronisation, then renamed in its form: the
    // edit goes up and the products are pulled after it, and the product
    // keeps its stock row (the back office lists the row it was sent), its
    // place and stock in the products list and on the sale screen.
    void aProductMadeWithStockKeepsItThroughARename()
    {
        const QString name = QStringLiteral("Miel de abeja 250 g");
        const QString renamed = QStringLiteral("Miel de abeja pura 250 g");
        JourneyApp app;
        JOURNEY_STEP(startAsShopServer(app));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Productos"), QStringLiteral("itemsView")));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("itemsView")), QStringLiteral("addButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("formTitle")) == QStringLiteral("Nuevo Producto"); },
                                 QStringLiteral("the new product's form")));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("nameField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(name));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("salePriceField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(QStringLiteral("12.50")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Stock"), app.find(QStringLiteral("formTabs"))));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("stockField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(QStringLiteral("8")));
        JOURNEY_STEP(app.click(QStringLiteral("formSave")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("formTitle")); }, QStringLiteral("the form to close")));
        const QVariant id = app.value(QStringLiteral("SELECT id FROM items WHERE description = ?"), {name});
        QVERIFY2(id.isValid(), qPrintable(name));
        const QString stockRows = QStringLiteral("SELECT warehouse_id, stock, sync_status, remote_id FROM item_warehouse "
                                                 "WHERE item_id = ? ORDER BY id");
        // The product goes up by itself; its stock row waits for a full
        // synchronisation.
        JOURNEY_STEP(app.waitFor([&] {
            return app.value(QStringLiteral("SELECT remote_id FROM items WHERE id = ?"), {id}).toLongLong() > 0;
        }, QStringLiteral("the product sent")));
        JOURNEY_STEP(app.settle());
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("syncLabel")) == QStringLiteral("Sync"); },
                                 QStringLiteral("the sync button at rest"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.click(QStringLiteral("syncButton")));
        JOURNEY_STEP(app.click(QStringLiteral("confirmAccept"))); // "¿Desea sincronizar todos los datos?"
        JOURNEY_STEP(app.waitFor([&] {
            const QList<QVariantMap> rows = app.rows(stockRows, {id});
            return rows.size() == 1 && rows.first().value(QStringLiteral("sync_status")).toString() == QStringLiteral("SYNCED")
                   && !rows.first().value(QStringLiteral("remote_id")).isNull();
        }, QStringLiteral("the stock row sent"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.settle());
        const qint64 remoteId = app.value(QStringLiteral("SELECT remote_id FROM items WHERE id = ?"), {id}).toLongLong();
        QVERIFY(remoteId > 0);

        // Renamed in its form, opened from the products list.
        JOURNEY_STEP(app.waitFor([&] { return app.showsText(name); }, QStringLiteral("the product in the list")));
        JOURNEY_STEP(app.clickText(name));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("formTitle")) == QStringLiteral("Editar Producto"); },
                                 QStringLiteral("the product's form")));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("nameField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.key(Qt::Key_A, Qt::ControlModifier));
        JOURNEY_STEP(app.type(renamed));
        JOURNEY_STEP(app.click(QStringLiteral("formSave")));
        JOURNEY_STEP(app.waitFor([&] { return !app.shows(QStringLiteral("formTitle")); }, QStringLiteral("the form to close")));

        // The edit goes up by itself, and a pull of the products follows it.
        JOURNEY_STEP(app.waitFor([&] {
            quint64 pushed = 0;
            for (const auto &request : app.backoffice().requests(QStringLiteral("POST"), QStringLiteral("synchronizations/items")))
                if (request.jsonObject().value(QStringLiteral("description")).toString() == renamed)
                    pushed = request.sequence;
            const auto pulls = app.backoffice().requests(QStringLiteral("GET"), QStringLiteral("synchronizations/items"));
            return pushed > 0 && std::any_of(pulls.cbegin(), pulls.cend(), [&](const auto &request) {
                       return request.sequence > pushed && request.status == 200;
                   });
        }, QStringLiteral("the rename sent and the products pulled after it")));
        JOURNEY_STEP(app.settle());
        QCOMPARE(app.value(QStringLiteral("SELECT description FROM items WHERE id = ?"), {id}).toString(), renamed);
        const QList<QVariantMap> kept = app.rows(stockRows, {id});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().value(QStringLiteral("warehouse_id")).toLongLong(), 1);
        QCOMPARE(kept.first().value(QStringLiteral("stock")).toDouble(), 8.0);

        // In the products list, with its stock.
        const auto listedStock = [&]() -> QString {
            for (QQuickItem *row : app.findAll(QStringLiteral("itemRow"))) {
                QQuickItem *rowName = app.findIn(row, QStringLiteral("rowName"));
                QQuickItem *stock = app.findIn(row, QStringLiteral("rowStock"));
                if (rowName && stock && rowName->property("text").toString() == renamed)
                    return stock->property("text").toString();
            }
            return QString();
        };
        JOURNEY_STEP(app.waitFor([&] { return listedStock() == QStringLiteral("8.0"); },
                                 QStringLiteral("the renamed product listed with its stock")));

        // On the sale screen's products tab, with its stock.
        JOURNEY_STEP(app.clickText(QStringLiteral("Regresar"), app.find(QStringLiteral("sidebar"))));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("POS"), QStringLiteral("posView")));
        JOURNEY_STEP(app.clickText(QStringLiteral("Productos"), app.find(QStringLiteral("posTabBar"))));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 13"); },
                                 QStringLiteral("the thirteen products in the table")));
        JOURNEY_STEP(app.type(QStringLiteral("miel")));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("tableTotal")) == QStringLiteral("Total 1"); },
                                 QStringLiteral("the search for \"miel\"")));
        QQuickItem *row = app.find(QStringLiteral("tableRow_0"));
        QVERIFY(row);
        QCOMPARE(app.findIn(row, QStringLiteral("rowName"))->property("text").toString(), renamed);
        QCOMPARE(app.findIn(row, QStringLiteral("rowStock"))->property("text").toString(), QStringLiteral("8.0"));
    }

};

QTEST_MAIN(ShopDesktopJourneys)
#include "test_shop_desktop_journeys.moc"
