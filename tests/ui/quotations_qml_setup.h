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
    // quotation each, in place of "count" quotations of S/ 5.00).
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
        Preferences::instance()->setBool(QStringLiteral("showVirtualKeyboard"),
                                         options.value(QStringLiteral("keypad"), true).toBool());
        const QVariantList totals = options.value(QStringLiteral("totals")).toList();
        const int count = options.value(QStringLiteral("count"), 3).toInt();
        if (!totals.isEmpty())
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

    // A form controller as the route makes it, started with `arguments`.
    Q_INVOKABLE QObject *openForm(const QVariantMap &arguments)
    {
        m_form = std::make_unique<QuotationFormController>();
        QQmlEngine::setObjectOwnership(m_form.get(), QQmlEngine::CppOwnership);
        TestSupport::outcome(m_form->onInit());
        TestSupport::outcome(m_form->resolveCartInitialization(arguments));
        return m_form.get();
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
    void storeQuotation(double total = 5)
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
        TestSupport::await(Container::find<QuotationRepository>()->createQuotation(q));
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
