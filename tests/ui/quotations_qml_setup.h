#pragma once

// The quotation screens' Qt Quick tests: the sale screen's sample shop
// (PosFixture) with a company, a "COT" series and a few stored quotations,
// the real "/quotations" and "/quotation-form" routes and bindings. QML
// reaches it as the singleton QuotationsSupport (import
// Pos.Test.Quotations), made afresh for every engine.

#include "ui/quotations/quotation_form_controller.h"
#include "ui/quotations/quotations_binding.h"
#include "ui/quotations/quotations_controller.h"

#include "await_task.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "pos_fixture.h"
#include "remote/quotation_repository.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

class QuotationsTestSupport : public QObject
{
    Q_OBJECT

public:
    explicit QuotationsTestSupport(QObject *parent) : QObject(parent) {}
    ~QuotationsTestSupport() override { close(); }

    // The sample shop with `count` quotations of Ana Torres. Options:
    // "count" (3 by default), "keypad" (the preference showVirtualKeyboard,
    // true by default), "dropTable" (the quotations table is gone: the
    // first load fails), "totals" (the totals of the quotations, one
    // quotation each, in place of "count" quotations of S/ 5.00), "sample"
    // (the screen gallery's 45 quotations of several customers, totals,
    // states and sync states, the newest with three lines, in place of
    // "count"), "modifyPrices" (the cashier may change prices).
    Q_INVOKABLE void start(const QVariantMap &options)
    {
        close();
        if (!m_messages)
            m_messages = &UiMessages::current();
        m_fixture = std::make_unique<PosFixture>();
        UiMessages::setCurrent(m_messages);
        m_fixture->exec(QStringLiteral("INSERT INTO companies (remote_id, number, name, trade_name, created_at, "
                                       "updated_at) VALUES (1, '20123456789', 'Comercial Ñandú S.A.C.', 'Ñandú', "
                                       "datetime('now'), datetime('now'))"));
        m_fixture->exec(QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, correlative, "
                                       "created_at, updated_at) VALUES (1, 'COT', 'COT', 1, datetime('now'), "
                                       "datetime('now'))"));
        if (options.value(QStringLiteral("modifyPrices")).toBool()) {
            m_fixture->exec(QStringLiteral("INSERT INTO cat_permissions (id, name, permission_type) VALUES "
                                           "('sales.modify_prices', 'Modificar precios', 'sales')"));
            m_fixture->exec(QStringLiteral("INSERT INTO user_permissions (user_id, permission_id, created_at) "
                                           "VALUES (?, 'sales.modify_prices', datetime('now'))"),
                            {PosFixture::Sample::cashier});
        }
        Preferences::instance()->setBool(QStringLiteral("showVirtualKeyboard"),
                                         options.value(QStringLiteral("keypad"), true).toBool());
        const QVariantList totals = options.value(QStringLiteral("totals")).toList();
        const int count = options.value(QStringLiteral("count"), 3).toInt();
        if (options.value(QStringLiteral("sample")).toBool())
            storeSample();
        else if (!totals.isEmpty())
            for (const QVariant &total : totals)
                storeQuotation(total.toDouble());
        else
            for (int i = 0; i < count; ++i)
                storeQuotation();
        if (options.value(QStringLiteral("dropTable")).toBool()) {
            m_fixture->exec(QStringLiteral("DROP TABLE quotation_items"));
            m_fixture->exec(QStringLiteral("DROP TABLE quotations"));
        }
        QuotationsController::setDefaultTimings({std::chrono::milliseconds(0)});
        QuotationFormController::setDefaultTimings({std::chrono::milliseconds(0)});
        registerQuotationsBindings(m_fixture->router());
    }

    // Opens "/quotations" and gives its controller once the first load ended.
    Q_INVOKABLE QObject *openList()
    {
        auto controller = registerQuotationsController();
        controller->onInit();
        QDeadlineTimer deadline(10000);
        while (controller->isLoading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        return controller.get();
    }

    // "/quotations" before its first load: the list shows it loading.
    Q_INVOKABLE QObject *openListUnstarted()
    {
        auto controller = registerQuotationsController();
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        return controller.get();
    }

    // The list's second page appended, then a third asked for that does
    // not arrive: the list shows it loading more.
    Q_INVOKABLE void holdLoadingMore(QObject *list)
    {
        auto *controller = qobject_cast<QuotationsController *>(list);
        if (!controller)
            return;
        controller->loadMore();
        waitFor([controller] { return controller->lastLoadedPage() == 2 && !controller->isLoadingMore(); });
        controller->setTimings({std::chrono::hours(1)});
        controller->loadMore();
    }

    // The list's busy veil over an action on `document`.
    Q_INVOKABLE void showProcessing(QObject *list, const QString &message, const QString &document)
    {
        if (auto *controller = qobject_cast<QuotationsController *>(list))
            controller->setProcessing(true, message, document);
    }

    // A form controller as the route makes it, started with `arguments`.
    Q_INVOKABLE QObject *openForm(const QVariantMap &arguments)
    {
        m_form = std::make_unique<QuotationFormController>();
        QQmlEngine::setObjectOwnership(m_form.get(), QQmlEngine::CppOwnership);
        TestSupport::outcome(m_form->onInit());
        TestSupport::outcome(m_form->resolveCartInitialization(arguments));
        return m_form.get();
    }

    // The form of a stored quotation of Ana Torres (7 days
    // to deliver, an address) with three lines: 12 colas, 30 boxes of rice
    // and 6.5 kg of detergent.
    Q_INVOKABLE QObject *openEditForm()
    {
        openForm({{QStringLiteral("mode"), QStringLiteral("create")}});
        const qint64 id = storeWithLines(QStringLiteral("Ana Torres"));
        const std::optional<Quotation> stored =
            TestSupport::await(Container::find<QuotationRepository>()->getQuotationWithRelationsById(id));
        m_form.reset();
        if (!stored)
            return nullptr;
        return openForm({{QStringLiteral("mode"), QStringLiteral("edit")}, {QStringLiteral("quotation"), QVariant::fromValue(*stored)}});
    }

    // The form's save overlay.
    Q_INVOKABLE void showSaving()
    {
        if (m_form)
            m_form->setLoading(true);
    }

    // Adds `quantity` of the sample item `itemId` at its price to the form.
    Q_INVOKABLE void addLine(qint64 itemId, double quantity)
    {
        if (!m_form)
            return;
        const Item item = m_fixture->item(itemId);
        TestSupport::outcome(m_form->catalogue()->requestAddItemTask(item));
        m_form->catalogue()->confirmAdd(quantity, item.saleUnitPrice);
    }

    // Adds `quantity` of the sample item `itemId` at `price`.
    Q_INVOKABLE void addLineAt(qint64 itemId, double quantity, double price)
    {
        if (!m_form)
            return;
        TestSupport::outcome(m_form->catalogue()->requestAddItemTask(m_fixture->item(itemId)));
        m_form->catalogue()->confirmAdd(quantity, price);
    }

    // `count` quotations stored elsewhere (a till) and announced: the list
    // reads the pages it shows again.
    Q_INVOKABLE void storeElsewhere(int count)
    {
        for (int i = 0; i < count; ++i)
            storeQuotation();
        detached(DataChanges::instance().changed(DataChanges::Kind::quotations), QStringLiteral("announce"));
    }

    Q_INVOKABLE int storedQuotations() const
    {
        return m_fixture ? m_fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM quotations")).toInt() : -1;
    }

    Q_INVOKABLE void close()
    {
        m_form.reset();
        if (m_fixture) {
            m_fixture.reset();
            UiMessages::setCurrent(m_messages);
        }
    }

private:
    template <typename Done>
    static void waitFor(Done done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // With the form open: its lines, customer and header as the gallery
    // shows them, stored as a new quotation; gives its id.
    qint64 storeWithLines(const QString &customer)
    {
        addLine(PosFixture::Sample::cola, 12);
        addLineAt(PosFixture::Sample::rice, 30, 48);
        addLine(PosFixture::Sample::detergent, 6.5);
        // Fixed dates, so that the pictures do not change with the day.
        m_form->header()->setIssueDate(QDateTime(QDate(2026, 3, 7), QTime(14, 5)));
        m_form->header()->setValidityDate(QDateTime(QDate(2026, 3, 22), QTime(14, 5)));
        m_form->header()->setDeliveryDays(QStringLiteral("7"));
        m_form->header()->setShippingAddress(QStringLiteral("Av. Los Próceres 1234, San Juan de Lurigancho"));
        Quotation q = m_form->buildQuotation(PosFixture::Sample::cashier, 1);
        const Person ana = m_fixture->person(PosFixture::Sample::ana);
        q.customerId = *ana.id;
        q.customerRemoteId = ana.remoteId;
        q.customer = customer;
        q.customerName = customer;
        q.prefix = QStringLiteral("COT");
        q.stateTypeId = QStringLiteral("01");
        const std::optional<qint64> id = TestSupport::await(Container::find<QuotationRepository>()->createQuotation(q));
        return id.value_or(0);
    }

    // The gallery's list, oldest first: totals, customers, states and sync
    // states in turn; the newest has lines.
    void storeSample()
    {
        for (const auto &[id, description] : QList<std::pair<QString, QString>>{
                 {"01", "Registrado"}, {"05", "Aceptado"}, {"11", "Anulado"}})
            m_fixture->exec(QStringLiteral("INSERT OR IGNORE INTO state_types (id, description) VALUES (?, ?)"),
                            {id, description});
        const QList<double> totals{230.4, 59.9, 420.0, 12.0, 86.5, 1534.5};
        const QStringList customers{QStringLiteral("Minimarket El Sol"), QStringLiteral("Ana Torres"),
                                    QStringLiteral("Bodega Doña Pepa"),
                                    QStringLiteral("Luis Ñique Ramírez de la Cruz y Asociados E.I.R.L."),
                                    QStringLiteral("Ana Torres"), QStringLiteral("Comercial Andina S.A.C.")};
        const QStringList states{QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01"),
                                 QStringLiteral("11"), QStringLiteral("05"), QStringLiteral("01")};
        const QStringList syncs{QStringLiteral("SYNCED"), QStringLiteral("SYNCED"), QStringLiteral("PENDING_UPDATE"),
                                QStringLiteral("PENDING_DELETE"), QStringLiteral("PENDING_CREATE"),
                                QStringLiteral("SYNCED")};
        for (int i = 0; i < 44; ++i)
            storeQuotation(totals[i % 6], customers[i % 6], states[i % 6], syncs[i % 6]);
        openForm({{QStringLiteral("mode"), QStringLiteral("create")}});
        const qint64 newest = storeWithLines(QStringLiteral("Comercial Andina S.A.C."));
        m_form.reset();
        m_fixture->exec(QStringLiteral("UPDATE quotations SET sync_status = 'SYNCED' WHERE id = ?"), {newest});
    }

    void storeQuotation(double total = 5, const QString &customer = QString(), const QString &state = QString(),
                        const QString &sync = QString())
    {
        const Person ana = m_fixture->person(PosFixture::Sample::ana);
        Quotation q;
        q.userId = PosFixture::Sample::cashier;
        q.establishmentId = 1;
        q.prefix = QStringLiteral("COT");
        q.stateTypeId = QStringLiteral("01");
        q.timeOfIssue = QStringLiteral("09:30:00");
        q.customerId = *ana.id;
        q.customerRemoteId = ana.remoteId;
        q.customer = ana.name;
        q.customerName = ana.name;
        q.currencyTypeId = QStringLiteral("PEN");
        q.paymentMethodTypeId = QStringLiteral("01");
        q.total = total;
        q.totalTaxed = total / 1.18;
        q.syncStatus = QStringLiteral("PENDING_CREATE");
        if (!customer.isEmpty()) {
            // The gallery's: fixed dates, so that the pictures do not change with the day.
            q.dateOfIssue = DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 7), QTime(14, 5)));
            q.customer = customer;
            q.customerName = customer;
        }
        if (!state.isEmpty())
            q.stateTypeId = state;
        const std::optional<qint64> id = TestSupport::await(Container::find<QuotationRepository>()->createQuotation(q));
        if (id && !sync.isEmpty())
            m_fixture->exec(QStringLiteral("UPDATE quotations SET sync_status = ? WHERE id = ?"), {sync, *id});
    }

    UiMessages *m_messages = nullptr;
    std::unique_ptr<PosFixture> m_fixture;
    std::unique_ptr<QuotationFormController> m_form;
};

namespace QuotationsQmlSetup {

inline QObject *create(QQmlEngine *engine, QJSEngine *)
{
    auto *support = new QuotationsTestSupport(engine);
    QQmlEngine::setObjectOwnership(support, QQmlEngine::CppOwnership);
    return support;
}

inline void registerTypes()
{
    qmlRegisterSingletonType<QuotationsTestSupport>("Pos.Test.Quotations", 1, 0, "QuotationsSupport", create);
}

} // namespace QuotationsQmlSetup
