#pragma once

// What the cash sessions screen's Qt Quick Tests (and the screen gallery)
// need from C++: a real CashesController over a database file in the
// runner's temporary folder, with three users and a chosen number of
// sessions, and a UiMessages double that answers the confirmations and
// records the messages. Nothing reaches the network: the back office is a
// closed port on 127.0.0.1 and the device is offline. QML reaches it as the
// singleton CashesSupport (import Pos.Tests.Cashes).

#include "ui/cashes/cashes_controller.h"

#include "remote/cash_api_provider.h"
#include "local/cash_local_data_source.h"
#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "core/container.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/user_api_provider.h"
#include "local/user_local_data_source.h"
#include "remote/user_repository.h"

#include "ui_messages_double.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>

class CashesSupport : public QObject
{
    Q_OBJECT

public:
    ~CashesSupport() override { reset(); }

    // A started cash controller for the signed-in user 7 ("Mario Soto"),
    // an administrator when `admin`. `sessions` sessions are stored, newest
    // first: for an administrator spread over the three users, the newest
    // open and the others closed; for a cashier all his own, the newest
    // open when `ownOpen`, else all closed.
    Q_INVOKABLE QObject *cashes(bool admin, int sessions, bool ownOpen = true)
    {
        prepare(admin, sessions, ownOpen);
        return start();
    }

    // The same sessions stored and the controller not started yet: start()
    // starts it (sales may be added in between).
    Q_INVOKABLE void prepare(bool admin, int sessions, bool ownOpen = true)
    {
        wire();
        const QStringList names{QStringLiteral("Ana Ríos"), QStringLiteral("Mario Soto"), QStringLiteral("Zoila Ñique")};
        const QList<qint64> ids{3, 7, 12};
        for (int i = 0; i < names.size(); ++i) {
            User user;
            user.remoteId = ids[i];
            user.name = names[i];
            user.type = (admin && ids[i] == 7) ? QStringLiteral("admin") : QStringLiteral("vendor");
            user.establishmentId = 1;
            m_users->insertItem(user);
        }
        // Stored oldest first: the list shows the newest id first.
        for (int n = sessions - 1; n >= 0; --n) {
            // Session n was opened n days before 2026-01-20 (n = 0 newest).
            const int who = admin ? n % 3 : 1;
            Cash cash;
            cash.userId = ids[who];
            cash.user = names[who];
            const QDate day = QDate(2026, 1, 20).addDays(-n);
            cash.dateOpening = *DateTime::local(day.year(), day.month(), day.day(), 8, 30);
            cash.timeOpening = Cash::Duration(8 * 3600 + 30 * 60);
            cash.beginningBalance = 100.0 + 10 * n;
            cash.state = n == 0 && (admin || ownOpen);
            if (!cash.state) {
                cash.dateClosed = *DateTime::local(day.year(), day.month(), day.day(), 20, 15);
                cash.timeClosed = Cash::Duration(20 * 3600 + 15 * 60);
                cash.income = n % 2 ? 250.5 * n : 0.0;
                cash.finalBalance = cash.beginningBalance + cash.income;
            }
            cash.referenceNumber = QStringLiteral("CAJA-%1").arg(100 + sessions - n, 3, 10, QLatin1Char('0'));
            cash.createdAt = cash.dateOpening;
            cash.updatedAt = cash.dateOpening;
            m_cashes->insertItem(cash);
        }
        // The reports name the company.
        Sql::insert(DatabaseHelper::instance().database(), QStringLiteral("companies"),
                    {{"name", "Bodega Ñandú SAC"}, {"trade_name", "Ñandú"}, {"number", "20123456789"},
                     {"created_at", "2026-01-05T08:00:00.000"}, {"updated_at", "2026-01-05T08:00:00.000"}});
        Container::put(std::make_shared<CashRepository>(std::make_shared<CashApiProvider>(deadApi()), m_cashes,
                                                        m_connectivity));
        Container::put(std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(deadApi()), m_users));
    }

    // Sales of the session `reference`, one sale paid in cash, one by Yape
    // and one by Plin (an amount of 0 adds no sale): its report and the
    // summary card show them.
    Q_INVOKABLE void addSales(const QString &reference, double cash, double yape, double plin)
    {
        auto db = DatabaseHelper::instance().database();
        for (const auto &[id, description] : QList<std::pair<QString, QString>>{
                 {"01", "Efectivo"}, {"05", "Yape"}, {"06", "Plin"}})
            Sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO payment_method_types (id, description) VALUES (?, ?)"),
                      {id, description});
        const QVariant cashId = Sql::scalar(db, QStringLiteral("SELECT id FROM cash WHERE reference_number = ?"),
                                            {reference});
        const QList<std::pair<QString, double>> sales{{"01", cash}, {"05", yape}, {"06", plin}};
        for (const auto &[method, amount] : sales) {
            if (amount <= 0)
                continue;
            ++m_saleNumber;
            Sql::exec(db,
                      QStringLiteral("INSERT INTO documents (user_id, establishment_id, state_type_id, document_type_id, "
                                     "series, number, date_of_issue, time_of_issue, customer_id, customer, currency_type_id, "
                                     "payment_method_type_id, total_taxed, total_igv, total, created_at, updated_at) "
                                     "VALUES (7, 1, '01', '80', 'NV01', ?, '2026-01-20T10:00:00.000', '10:00:00', "
                                     "1, 'Clientes varios', 'PEN', ?, ?, ?, ?, '2026-01-20T10:00:00.000', "
                                     "'2026-01-20T10:00:00.000')"),
                      {m_saleNumber, method, amount / 1.18, amount - amount / 1.18, amount});
            const qint64 document = Sql::scalar(db, QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
            Sql::exec(db,
                      QStringLiteral("INSERT INTO document_payments (document_id, date_of_payment, "
                                     "payment_method_type_id, payment) VALUES (?, '2026-01-20T10:00:00.000', ?, ?)"),
                      {document, method, amount});
            Sql::exec(db, QStringLiteral("INSERT INTO cash_documents (cash_id, document_id) VALUES (?, ?)"),
                      {cashId, document});
        }
    }

    // Starts the controller over what prepare() stored.
    Q_INVOKABLE QObject *start()
    {
        auto controller = ensureCashesController();
        controller->setTimings({0, 0, 0});
        return controller.get();
    }

    // A cash controller over what prepare() stored that is not started: the
    // screen waits for its first page.
    Q_INVOKABLE QObject *waitingForFirstPage()
    {
        m_waiting = std::make_unique<CashesController>();
        QQmlEngine::setObjectOwnership(m_waiting.get(), QQmlEngine::CppOwnership);
        return m_waiting.get();
    }

    // The veil of a report being made with `message` (a local report is
    // made faster than a test can look at it).
    Q_INVOKABLE void showReportProgress(QObject *controller, const QString &message)
    {
        if (auto *cashes = qobject_cast<CashesController *>(controller))
            cashes->reports()->showProgressForTesting(message);
    }

    // The confirmations answer "yes" (true) or "no" from now on.
    Q_INVOKABLE void answerConfirmations(bool yes) { m_answer = yes; refillAnswers(); }
    Q_INVOKABLE QStringList confirmations() const
    {
        QStringList out;
        for (const auto &c : m_messages.confirms)
            out << c.message;
        return out;
    }
    Q_INVOKABLE QStringList messages() const { return m_messages.texts(); }
    // The stored state of a session by reference: "open", "closed",
    // "deleted" (pending deletion) or "" when none.
    Q_INVOKABLE QString storedState(const QString &reference) const
    {
        if (!m_cashes)
            return {};
        for (const Cash &cash : m_cashes->getAllItems()) {
            if (cash.referenceNumber == reference) {
                if (cash.syncStatus == QStringLiteral("PENDING_DELETE"))
                    return QStringLiteral("deleted");
                return cash.state ? QStringLiteral("open") : QStringLiteral("closed");
            }
        }
        return {};
    }

    Q_INVOKABLE void reset()
    {
        m_waiting.reset();
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_cashes.reset();
        m_users.reset();
        m_connectivity.reset();
        if (m_wired) {
            DatabaseHelper::deleteDatabase();
            UiMessages::setCurrent(m_previousMessages);
        }
        m_wired = false;
    }

private:
    static QString deadApi() { return QStringLiteral("http://127.0.0.1:9/api/"); }

    void refillAnswers()
    {
        m_messages.confirmAnswers.clear();
        for (int i = 0; i < 50; ++i)
            m_messages.confirmAnswers.append(m_answer);
    }

    void wire()
    {
        reset();
        m_wired = true;
        m_saleNumber = 0;
        m_previousMessages = &UiMessages::current();
        m_messages = UiMessagesDouble();
        refillAnswers();
        UiMessages::setCurrent(&m_messages);
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        m_connectivity = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>(false));
        m_connectivity->onInit();
        Container::put(m_connectivity);
        m_cashes = std::make_shared<CashLocalDataSource>();
        m_users = std::make_shared<UserLocalDataSource>();
    }

    bool m_wired = false;
    int m_saleNumber = 0;
    std::unique_ptr<CashesController> m_waiting;
    bool m_answer = true;
    UiMessages *m_previousMessages = nullptr;
    UiMessagesDouble m_messages;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<CashLocalDataSource> m_cashes;
    std::shared_ptr<UserLocalDataSource> m_users;
};

inline const int cashesSupportRegistration = qmlRegisterSingletonType<CashesSupport>(
    "Pos.Tests.Cashes", 1, 0, "CashesSupport",
    [](QQmlEngine *, QJSEngine *) -> QObject * { return new CashesSupport; });
