#pragma once

// The payment screen's Qt Quick tests and gallery pictures: the sale
// screen's sample shop (PosFixture) with a cart of two lines, the real
// "/payment" route and binding, a loopback receipt printer and a share
// sheet that keeps the files. QML reaches it as the singleton
// PaymentSupport (import Pos.Test.Payment), made afresh for every engine.

#include "ui/documents/documents_controller.h"
#include "ui/app/payment_binding.h"
#include "ui/payment/payment_controller.h"
#include "ui/pos/pos_controller.h"
#include "ui/pos/pos_carts.h"

#include "await_task.h"
#include "core/container.h"
#include "core/installation_settings.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "loopback_printer.h"
#include "pos_fixture.h"
#include "shell/file_sharer.h"

#include <QFile>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

// Keeps the files handed to the share sheet instead of showing them.
class RecordingFileSharer : public FileSharer
{
public:
    QStringList paths;
    bool share(const QString &path, const QString &) override
    {
        paths.append(path);
        return QFile::exists(path);
    }
};

class PaymentTestSupport : public QObject
{
    Q_OBJECT

public:
    explicit PaymentTestSupport(QObject *parent) : QObject(parent) {}
    ~PaymentTestSupport() override { close(); }

    // Opens "/payment" over the sample shop. Options: "total" (the route's
    // argument, the cart's total when absent), "printer" (direct printing to the
    // loopback printer of startPrinter()), "customer" (the local id of the
    // cart's customer), "mode" (the device's "selectedMode", 0 when absent),
    // "documentTypes" (false: the shop has none). Gives the view's
    // properties {controller, pos}.
    Q_INVOKABLE QVariantMap open(const QVariantMap &options)
    {
        close();
        // The fixture installs a messages double; the screen's messages and
        // keypad go to the window's dialog service instead.
        if (!m_messages)
            m_messages = &UiMessages::current();
        m_fixture = std::make_unique<PosFixture>();
        UiMessages::setCurrent(m_messages);
        const bool printer = options.value(QStringLiteral("printer")).toBool();
        auto prefs = Preferences::instance();
        if (options.contains(QStringLiteral("mode")))
            prefs->setInt(QStringLiteral("selectedMode"), options.value(QStringLiteral("mode")).toInt());
        if (!options.value(QStringLiteral("documentTypes"), true).toBool())
            m_fixture->exec(QStringLiteral("DELETE FROM cat_document_types"));
        prefs->setBool(QStringLiteral("directPrintEnabled"), printer);
        if (printer && m_printer) {
            prefs->setString(QStringLiteral("selectedPrinterName"), QStringLiteral("Ticketera de prueba"));
            prefs->setString(QStringLiteral("selectedPrinterAddress"), QStringLiteral("127.0.0.1"));
            prefs->setString(QStringLiteral("selectedPrinterType"), QStringLiteral("network"));
            InstallationSettings::instance()->setPrinterPort(m_printer->port());
        }
        m_sharer = std::make_shared<RecordingFileSharer>();
        Container::put<FileSharer>(m_sharer);

        // A cart of two lines: two colas and a box of rice.
        m_pos = m_fixture->makeController();
        const Item cola = m_fixture->item(PosFixture::Sample::cola);
        m_pos->lines()->addToCart(cola, TestSupport::await(m_pos->itemPicker()->prepareItemUnits(cola)).first(), 2);
        const Item rice = m_fixture->item(PosFixture::Sample::rice);
        m_pos->lines()->addToCart(rice, TestSupport::await(m_pos->itemPicker()->prepareItemUnits(rice)).first(), 1);
        if (options.contains(QStringLiteral("customer")))
            m_pos->parkedCarts()->selectCustomer(m_fixture->person(options.value(QStringLiteral("customer")).toLongLong()));

        Router &router = m_fixture->router();
        // Like the window's stack: the page leaves before its controller.
        connect(&router, &Router::popped, this, &PaymentTestSupport::paymentPageClosed);
        connect(&router, &Router::cleared, this, [this] { emit paymentPageClosed(); });
        registerPaymentBindings(router);
        router.offAllNamed(QStringLiteral("/pos"));
        quint64 page = 0;
        const auto connection = connect(&router, &Router::pushed, this, [&page](quint64 id, const QString &) { page = id; });
        const double total = options.contains(QStringLiteral("total")) ? options.value(QStringLiteral("total")).toDouble()
                                                                       : m_pos->total();
        router.toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), total}});
        disconnect(connection);
        if (auto payment = Container::findOrNull<PaymentController>())
            payment->setTimings(PaymentController::Timings{0});
        return router.viewProperties(page);
    }

    // A loopback receipt printer for the next open({printer: true}).
    Q_INVOKABLE bool startPrinter()
    {
        m_printer = std::make_unique<LoopbackPrinter>();
        return m_printer->listen();
    }
    Q_INVOKABLE int printedBytes() const { return m_printer ? int(m_printer->received().size()) : 0; }
    Q_INVOKABLE QStringList sharedFiles() const { return m_sharer ? m_sharer->paths : QStringList(); }

    Q_INVOKABLE QString currentRoute() const { return m_fixture ? m_fixture->router().currentRoute() : QString(); }
    Q_INVOKABLE bool paymentRegistered() const { return Container::hasInstance<PaymentController>(); }
    Q_INVOKABLE int storedDocuments() const
    {
        return m_fixture ? m_fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt() : -1;
    }

    // The screen as while its data loads, while a sale is stored and
    // printed, and while a ticket PDF is made (each passes too quickly
    // to be drawn on its own).
    Q_INVOKABLE void showLoading()
    {
        if (auto payment = Container::findOrNull<PaymentController>())
            payment->showLoadingState();
    }
    Q_INVOKABLE void showProcessing()
    {
        if (auto payment = Container::findOrNull<PaymentController>())
            payment->showProcessingState();
    }
    Q_INVOKABLE void showPdfProgress(const QString &label, const QString &status)
    {
        if (auto payment = Container::findOrNull<PaymentController>())
            payment->showPdfProgress(label, status);
    }

    Q_INVOKABLE void close()
    {
        m_pos.reset();
        m_sharer.reset();
        if (m_fixture) {
            InstallationSettings::instance()->setPrinterPort(std::nullopt);
            m_fixture.reset();
            UiMessages::setCurrent(m_messages);
        }
    }

signals:
    // The payment page left the stack ("Nueva venta", going back).
    void paymentPageClosed();

private:
    UiMessages *m_messages = nullptr;
    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<PosController> m_pos;
    std::shared_ptr<RecordingFileSharer> m_sharer;
    std::unique_ptr<LoopbackPrinter> m_printer;
};

namespace PaymentQmlSetup {

inline QObject *create(QQmlEngine *engine, QJSEngine *)
{
    auto *support = new PaymentTestSupport(engine);
    QQmlEngine::setObjectOwnership(support, QQmlEngine::CppOwnership);
    return support;
}

inline void registerTypes()
{
    qmlRegisterSingletonType<PaymentTestSupport>("Pos.Test.Payment", 1, 0, "PaymentSupport", create);
}

} // namespace PaymentQmlSetup
