// The cash controller on a client device (no database of its own) against
// the shop server it signed in to, over 127.0.0.1: the list
// comes from the server, a deletion the server accepts reads "Registro
// eliminado" and marks the server's row, and one the server refuses shows
// "Error al eliminar caja" and never the success text.

#include "ui/cashes/cashes_controller.h"

#include "await_task.h"
#include "client_mode_fixture.h"
#include "ui_messages_double.h"

#include "remote/cash_api_provider.h"
#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "core/container.h"
#include "core/preferences.h"
#include "local/cash_local_data_source.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/user_api_provider.h"
#include "remote/user_repository.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using TestSupport::await;

namespace {

QVariant scalar(const QString &sql, const QVariantList &args = {})
{
    return Sql::scalar(DatabaseHelper::instance().database(), sql, args);
}

} // namespace

class TestCashesClientMode : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> m_fx;
    UiMessagesDouble m_messages;

    QStringList texts(SnackbarType type) const { return m_messages.texts(type); }

private slots:
    void init()
    {
        m_fx = std::make_unique<ClientModeFixture>();
        QVERIFY(m_fx->started());
        QVERIFY(m_fx->signInAsClient(true));
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    void cleanup()
    {
        Container::remove<CashesController>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiMessages::setCurrent(nullptr);
        m_fx.reset();
    }

    void deletionFollowsTheServersReply()
    {
        // Two sessions stored on the server's side.
        auto serverCashes = Container::find<CashLocalDataSource>();
        for (const QString &reference : {QStringLiteral("CAJA-A"), QStringLiteral("CAJA-B")}) {
            Cash cash;
            cash.userId = 1;
            cash.dateOpening = *DateTime::local(2026, 12, 1, 8, 0);
            cash.timeOpening = Cash::Duration(8 * 3600);
            cash.dateClosed = *DateTime::local(2026, 12, 1, 20, 0);
            cash.timeClosed = Cash::Duration(20 * 3600);
            cash.beginningBalance = 50;
            cash.referenceNumber = reference;
            cash.createdAt = cash.dateOpening;
            cash.updatedAt = cash.dateOpening;
            serverCashes->insertItem(cash);
        }

        // The client's side: repositories without a database of their own.
        auto connectivity = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>());
        connectivity->onInit();
        QTRY_VERIFY(connectivity->isConnected());
        Container::put(connectivity);
        Container::put(std::make_shared<CashRepository>(m_fx->clientProvider<CashApiProvider>(), nullptr, connectivity));
        Container::put(std::make_shared<UserRepository>(m_fx->clientProvider<UserApiProvider>(), nullptr));
        auto cashes = ensureCashesController();
        cashes->setTimings({0, 0, 0});
        QTRY_VERIFY(!cashes->isLoading());
        QTRY_COMPARE(cashes->cashes().size(), 2);

        // Accepted: the success text, the server's row marked.
        const Cash first = cashes->cashes().first();
        m_messages.confirmAnswers = {true};
        QVERIFY(await(cashes->closing()->deleteCash(first)));
        QTRY_VERIFY(texts(SnackbarType::success).contains(QStringLiteral("Registro eliminado")));
        QCOMPARE(scalar(QStringLiteral("SELECT sync_status FROM cash WHERE id = ?"), {*first.id}).toString(),
                 QStringLiteral("PENDING_DELETE"));

        // Refused (the server cannot write its table): the error, no success.
        QVERIFY(DatabaseHelper::instance().database().exec(QStringLiteral("CREATE TRIGGER no_delete BEFORE UPDATE ON cash "
                                                                          "BEGIN SELECT RAISE(ABORT, 'bloqueada'); END"))
                    .lastError()
                    .type()
                == QSqlError::NoError);
        const Cash second = cashes->cashes().last();
        m_messages.confirmAnswers = {true};
        QVERIFY(!await(cashes->closing()->deleteCash(second)));
        QTRY_VERIFY(texts(SnackbarType::error).contains(QStringLiteral("Error al eliminar caja")));
        QCOMPARE(texts(SnackbarType::success).count(QStringLiteral("Registro eliminado")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT sync_status FROM cash WHERE id = ?"), {*second.id}).toString(),
                 QStringLiteral("SYNCED"));
    }
};

QTEST_MAIN(TestCashesClientMode)
#include "test_cashes_client_mode.moc"
