/*
 * Runs two dialogs as coroutines that last as long as the dialog is open. Each show method
 * completes the document from the repository if its payments or lines are missing, builds a map of
 * display texts, and stores it in the property the view reads. showUntilClosed then announces the
 * map and suspends until the matching close method empties it and emits the same signal. Failures
 * on the way are logged and shown as a snackbar instead of reaching the caller.
 */
#include "document_dialogs.h"

#include "document_display.h"
#include "documents_controller.h"

#include "ui/widgets/screen_support.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/money.h"
#include "remote/document_repository.h"

#include <QPointer>

#include <QCoroSignal>

namespace {

// Inside a catch: the failure logged under `logged` and said in `shown`.
void reportDialogFailure(const QString &logged, const QString &shown)
{
    Logger::shared()->error(logged + currentErrorText(QStringLiteral("error desconocido")));
    showSnackbarNow(shown, SnackbarType::error);
}

} // namespace

DocumentDialogs::DocumentDialogs(std::shared_ptr<DocumentRepository> repository, QObject *parent)
    : QObject(parent), m_documentRepository(std::move(repository))
{
}

QCoro::Task<void> DocumentDialogs::showPaymentSummary(Document document)
{
    QPointer<DocumentDialogs> self(this);
    try {
        Document full = document;
        // An empty list may only mean that the payments were not loaded, so the stored document is
        // asked. If that one has no payments either, the dialog still opens, with no rows and the
        // whole total pending.
        if (full.documentPayments.isEmpty()) {
            const std::optional<Document> stored =
                co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
            // The dialogs object can be destroyed during the query; nothing of this object may be
            // touched after that.
            if (!self)
                co_return;
            if (!stored) {
                showSnackbarNow(QStringLiteral("No se pudo cargar la información de pagos."), SnackbarType::warning);
                co_return;
            }
            full = *stored;
        }
        double paid = 0.0;
        QVariantList rows;
        int position = 0;
        for (const DocumentPayment &payment : full.documentPayments) {
            // Counted from 1 and used only for payments without an id: the second row, if it has
            // none, reads "PAGO - 2".
            ++position;
            paid += payment.payment;
            rows.append(QVariantMap{
                {QStringLiteral("label"),
                 QStringLiteral("PAGO - ") + QString::number(payment.id ? *payment.id : qint64(position))},
                {QStringLiteral("date"), DocumentDisplay::formatDate(payment.dateOfPayment)},
                {QStringLiteral("method"), DocumentDisplay::paymentMethodName(payment.paymentMethodTypeId)},
                {QStringLiteral("reference"), payment.reference.value_or(QString())},
                {QStringLiteral("amount"), Money::text(payment.payment)}});
        }
        // Cents, so that 0.1 + 0.2 against 0.3 leaves nothing pending.
        const qint64 pendingCents = Money::cents(full.total) - Money::cents(paid);
        // The pending amount never shows below zero. A total of 50 with 30 paid leaves 2000 cents,
        // shown as 20 and due; with 60 paid the result is -1000 cents, shown as 0 and not due.
        m_paymentSummary = {{QStringLiteral("open"), true},
                            {QStringLiteral("label"), DocumentsController::documentLabel(full)},
                            {QStringLiteral("rows"), rows},
                            {QStringLiteral("total"), Money::text(full.total)},
                            {QStringLiteral("paid"), Money::text(paid)},
                            {QStringLiteral("pending"), Money::text(std::max<qint64>(pendingCents, 0) / 100.0)},
                            {QStringLiteral("pendingDue"), pendingCents > 0}};
        // The map is complete before this call, because the view reads it as soon as the signal
        // arrives. Staying inside the try keeps the error report in force until the dialog closes.
        co_await showUntilClosed(&DocumentDialogs::paymentSummaryChanged);
    } catch (...) {
        reportDialogFailure(QStringLiteral("Error al mostrar resumen de pagos: "),
                            QStringLiteral("Error al cargar pagos."));
    }
}

void DocumentDialogs::closePaymentSummary()
{
    closeDialog(m_paymentSummary, &DocumentDialogs::paymentSummaryChanged);
}

QCoro::Task<void> DocumentDialogs::showDocumentItems(Document document)
{
    QPointer<DocumentDialogs> self(this);
    try {
        Document full = document;
        if (full.documentItems.isEmpty()) {
            const std::optional<Document> stored =
                co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
            if (!self)
                co_return;
            // Stricter than the payments dialog: a stored document without lines gives a warning
            // and opens nothing, as there would be no rows to list.
            if (!stored || stored->documentItems.isEmpty()) {
                showSnackbarNow(QStringLiteral("No hay items para mostrar o no se pudo cargar la información."),
                                SnackbarType::warning);
                co_return;
            }
            full = *stored;
        }
        QVariantList rows;
        int position = 0;
        for (const DocumentItem &line : full.documentItems) {
            // Numbers the lines from 1 in the order in which the document holds them.
            ++position;
            rows.append(QVariantMap{
                {QStringLiteral("position"), position},
                {QStringLiteral("name"), DocumentDisplay::lineName(line)},
                {QStringLiteral("quantity"), QString::number(line.quantity, 'f', 2) + QStringLiteral(" unid.")},
                {QStringLiteral("unitPrice"), QStringLiteral("x  ") + Money::text(line.unitPrice)},
                {QStringLiteral("total"), Money::text(line.total)}});
        }
        // Picks the singular or plural word: one line reads "1 item", three read "3 items".
        const int count = int(full.documentItems.size());
        m_documentItems = {{QStringLiteral("open"), true},
                           {QStringLiteral("label"), DocumentsController::documentLabel(full)},
                           {QStringLiteral("countText"),
                            QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))},
                           {QStringLiteral("rows"), rows},
                           {QStringLiteral("total"), Money::text(full.total)}};
        co_await showUntilClosed(&DocumentDialogs::documentItemsChanged);
    } catch (...) {
        reportDialogFailure(QStringLiteral("Error showing document items: "),
                            QStringLiteral("Error al mostrar items"));
    }
}

void DocumentDialogs::closeDocumentItems()
{
    closeDialog(m_documentItems, &DocumentDialogs::documentItemsChanged);
}

QCoro::Task<void> DocumentDialogs::showUntilClosed(Changed changed)
{
    // One signal announces both opening and closing, so the wait has to start after this emission
    // or the opening itself would end it. The next emission resumes the coroutine, whatever caused
    // it; the map is not checked again.
    emit (this->*changed)();
    co_await qCoro(this, changed);
}

void DocumentDialogs::closeDialog(QVariantMap &dialog, Changed changed)
{
    // An empty map has no "open" entry and reads as false, so closing twice, or closing a dialog
    // that was never opened, emits nothing. The map is cleared before the signal, so the view
    // already finds it closed.
    if (!dialog.value(QStringLiteral("open")).toBool())
        return;
    dialog.clear();
    emit (this->*changed)();
}
