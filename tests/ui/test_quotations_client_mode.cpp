// The quotations list of a client device (mode 1) through the shop server
// over real HTTP on 127.0.0.1: filters and paging answered by the server,
// and an annulment the server refuses shows its message instead of
// "Cotización anulada".
#include "quotations/quotations_controller.h"

#include "await_task.h"
#include "client_mode_fixture.h"
#include "ui_messages_double.h"

#include "core/container.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "local/database_helper.h"
#include "local/person_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"
#include "models/serie.h"
#include "quotation_repository.h"

#include <QtTest>

#include <memory>

using TestSupport::await;
using TestSupport::outcome;

class TestQuotationsClientMode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientModeFixture> m_server;
    std::shared_ptr<QuotationRepository> m_repo;
    UiMessagesDouble m_messages;
    Router m_router;
    qint64 m_rosa = 0;
    qint64 m_pedro = 0;

    qint64 personOnServer(const QString &name, const QString &number, qint64 remoteId)
    {
        Person person;
        person.name = name;
        person.number = number;
        person.identityDocumentTypeId = QStringLiteral("1");
        person.type = QStringLiteral("customers");
        person.remoteId = remoteId;
        person.createdAt = DateTime::now();
        person.updatedAt = DateTime::now();
        return Container::find<PersonLocalDataSource>()->insertItem(person);
    }

    qint64 create(qint64 customerId, const QString &state = QStringLiteral("01"))
    {
        Quotation q;
        q.userId = 1;
        q.establishmentId = 1;
        q.prefix = QStringLiteral("COT1");
        q.stateTypeId = state;
        q.timeOfIssue = QStringLiteral("09:00:00");
        q.customerId = customerId;
        q.currencyTypeId = QStringLiteral("PEN");
        q.paymentMethodTypeId = QStringLiteral("01");
        q.total = 23.6;
        return await(m_repo->createQuotation(q)).value_or(-1);
    }

    QStringList texts() const
    {
        QStringList all;
        for (const auto &message : m_messages.snackbars)
            all.append(message.message);
        return all;
    }

private slots:
    void init()
    {
        m_server = std::make_unique<ClientModeFixture>();
        QVERIFY(m_server->started());
        QVERIFY(m_server->signInAsClient());
        Serie serie;
        serie.establishmentId = 1;
        serie.documentTypeId = QStringLiteral("COT");
        serie.number = QStringLiteral("COT1");
        serie.correlative = 1;
        serie.around = 1;
        Container::find<SerieLocalDataSource>()->insertItem(serie);
        // Back-office ids that are no ids of the shop server's rows.
        m_rosa = personOnServer(QStringLiteral("Rosa Huamán"), QStringLiteral("44556677"), 901);
        m_pedro = personOnServer(QStringLiteral("Pedro Ñahui"), QStringLiteral("41112233"), 902);
        m_repo = std::make_shared<QuotationRepository>(m_server->clientProvider<QuotationApiProvider>(), nullptr);
        Container::put<QuotationRepository>(m_repo);
        UiMessages::setCurrent(&m_messages);
        Router::setCurrent(&m_router);
        QuotationsController::setDefaultTimings({std::chrono::milliseconds(0)});
    }

    void cleanup()
    {
        Router::setCurrent(nullptr);
        UiMessages::setCurrent(nullptr);
        m_messages.snackbars.clear();
        m_repo.reset();
        m_server.reset();
    }

    void filtersAndPagesFromTheServer()
    {
        for (int i = 0; i < 22; ++i)
            create(m_rosa);
        create(m_pedro);
        create(m_pedro, QStringLiteral("05"));
        QuotationsController list;
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
        QCOMPARE(list.totalCount(), 24);
        QCOMPARE(list.totalPages(), 2);
        QCOMPARE(list.filteredQuotations().size(), 20);
        QCOMPARE(outcome(list.loadMoreTask()), QStringLiteral("ok"));
        QCOMPARE(list.quotations().size(), 24);

        // The customer as the shop server knows it.
        Person pedro;
        pedro.id = m_pedro;
        pedro.remoteId = 902;
        pedro.name = QStringLiteral("Pedro Ñahui");
        list.setSelectedCustomer(std::optional<Person>(pedro));
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
        QCOMPARE(list.totalCount(), 2);
        QCOMPARE(list.filteredQuotations().size(), 2);

        list.setSelectedStateTypeId(QStringLiteral("05"));
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));
        QCOMPARE(list.totalCount(), 1);
        QCOMPARE(list.filteredQuotations().first().stateTypeId, QStringLiteral("05"));
    }

    void annulmentAnsweredByTheServer()
    {
        const qint64 id = create(m_rosa);
        QuotationsController list;
        QCOMPARE(outcome(list.refreshData()), QStringLiteral("ok"));

        m_messages.confirmAnswers = {true};
        QCOMPARE(outcome(list.anularQuotation(id)), QStringLiteral("ok"));
        QVERIFY2(texts().contains(QStringLiteral("Cotización anulada")), qPrintable(texts().join(" | ")));
        QSqlDatabase db = DatabaseHelper::instance().database();
        const QVariantMap row = Sql::selectOne(db, QStringLiteral("SELECT state_type_id FROM quotations WHERE id = ?"), {id})
                                    .value_or(QVariantMap());
        QCOMPARE(row.value(QStringLiteral("state_type_id")).toString(), QStringLiteral("11"));

        // Refused by the server (its store fails): the server's message, and
        // no success message.
        m_messages.snackbars.clear();
        Sql::exec(db, QStringLiteral("ALTER TABLE quotations RENAME TO quotations_gone"));
        m_messages.confirmAnswers = {true};
        QCOMPARE(outcome(list.anularQuotation(id)), QStringLiteral("ok"));
        QVERIFY(!texts().contains(QStringLiteral("Cotización anulada")));
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts().first().contains(QStringLiteral("cotizaci"), Qt::CaseInsensitive), qPrintable(texts().first()));
    }
};

QTEST_MAIN(TestQuotationsClientMode)
#include "test_quotations_client_mode.moc"
