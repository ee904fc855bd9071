// From the cart to the sale: the check before the payment screen opens, and
// the unsaved sales document of the current cart.

#include "pos_controller.h"

#include "sale/sale_document.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "core/router.h"

#include <QCoroSignal>
#include <QPointer>


void PosController::goToPayment()
{
    detached(goToPaymentTask(), QStringLiteral("Error al abrir el pago"));
}

QCoro::Task<void> PosController::goToPaymentTask()
{
    if (m_paymentOpen)
        co_return; // the payment screen is already open
    for (const CartItem &line : currentCart().items) {
        // A line restored without box texts gets them from its values.
        initializeControllersForItem(line);
        const LineTexts &texts = m_lineTexts.at(lineKey(line));
        if (texts.quantity.isEmpty() || line.quantity <= 0 || texts.price.isEmpty() || unitPrice(line) <= 0) {
            m_invalidCartMessageOpen = true;
            emit invalidCartMessageChanged();
            co_return;
        }
    }
    // A cart mended since a refusal leaves its message behind.
    if (m_invalidCartMessageOpen) {
        m_invalidCartMessageOpen = false;
        emit invalidCartMessageChanged();
    }
    QPointer<PosController> self(this);
    Router &router = Router::current();
    m_paymentOpen = true;
    // The route leaving the stack without an answer counts as "cancelled".
    QPointer<Router> watched(&router);
    m_paymentRouteWatch = connect(&router, &Router::currentRouteChanged, this, [this, watched] {
        if (watched && !isRouteOpen(*watched, QStringLiteral("/payment")))
            finishPayment(false);
    });
    auto answer = qCoro(this, &PosController::paymentFinished);
    router.toNamed(QStringLiteral("/payment"), {{QStringLiteral("total"), total()}});
    if (!isRouteOpen(router, QStringLiteral("/payment")))
        finishPayment(false);
    const bool result = co_await answer;
    if (!self)
        co_return;
    if (result)
        co_await resetCurrentCartItemsTask();
}

bool PosController::isRouteOpen(const Router &router, const QString &name)
{
    for (const Router::Page &page : router.stack())
        if (page.name == name)
            return true;
    return false;
}

void PosController::finishPayment(bool result)
{
    if (!m_paymentOpen)
        return;
    m_paymentOpen = false;
    m_paymentResult = result;
    disconnect(m_paymentRouteWatch);
    emit paymentFinished(result);
}

void PosController::dismissInvalidCartMessage()
{
    if (!m_invalidCartMessageOpen)
        return;
    m_invalidCartMessageOpen = false;
    emit invalidCartMessageChanged();
}

QCoro::Task<Document> PosController::generateDocumentFromCurrentCart(QString documentType, QString series,
                                                                     QVariantList payments)
{
    m_remoteUserId = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
    co_return SaleDocument::forCashier(currentCart(), m_igvRate, m_establishmentId, documentType, series, payments);
}

QMetaObject::Connection PosController::watchCustomer(QObject *context, std::function<void()> onChange)
{
    return connect(this, &PosController::customerChanged, context, std::move(onChange));
}
