/*
 * Turns an action name chosen on a listed quotation into work done by the controller's parts or by
 * the coroutines below. The controller supplies the list, the repository, the files and the
 * dialog, and is reached through m_owner throughout. Coroutines that touch this object after a
 * wait hold a QPointer to it and stop if it is gone. Creating and editing meet in openForm, and
 * finishForm passes the form's result to the same RouteAnswer.
 */
#include "quotation_row_actions.h"

#include "quotation_files.h"
#include "quotation_items_detail.h"
#include "quotations_controller.h"

#include "ui/widgets/route_answer.h"
#include "ui/widgets/screen_support.h"

#include "core/logger.h"
#include "models/app_exception.h"
#include "remote/quotation_repository.h"
#include "remote/sync_service.h"

#include <QPointer>


QuotationRowActions::QuotationRowActions(QuotationsController *owner)
    : QObject(owner), m_owner(owner), m_form(new RouteAnswer(QuotationsController::FormRoute, this))
{
}

void QuotationRowActions::handleQuotationAction(qint64 quotationId, const QString &action)
{
    for (const Quotation &quotation : m_owner->filteredQuotations()) {
        // The id is optional; a quotation without one compares unequal to any number and is never
        // matched.
        if (quotation.id == quotationId) {
            handleQuotationAction(quotation, action);
            return;
        }
    }
    Logger::shared()->warning(QStringLiteral("Acción \"%1\" sobre una cotización que ya no está en la lista (%2)").arg(action).arg(quotationId));
}

// Dispatches on the action name and awaits nothing: the coroutines are handed to detached with a
// shared error context. A name that matches no branch does nothing.
void QuotationRowActions::handleQuotationAction(const Quotation &quotation, const QString &action)
{
    const QString context = QStringLiteral("Error en la acción de cotización");
    QuotationFiles *files = m_owner->files();
    const QString prefix = quotation.prefix.value_or(QString());
    const QString number = quotation.number.value_or(QString());
    if (action == QStringLiteral("view_items")) {
        detached(m_owner->itemsDetail()->showQuotationItems(quotation), context);
    } else if (action == QStringLiteral("edit")) {
        // Upper-casing makes "Anulado" and "ANULADO" block the edit alike. A missing description
        // becomes an empty text and lets the edit go on.
        const QString state = quotation.stateTypeDescription.value_or(QString()).toUpper();
        if (state == QStringLiteral("ANULADO") || state == QStringLiteral("POR ANULAR"))
            showSnackbarNow(QStringLiteral("No se puede editar una cotización anulada"), SnackbarType::warning);
        else
            detached(editQuotation(quotation), context);
    } else if (action == QStringLiteral("pdf") || action == QStringLiteral("ticket")) {
        // Viewing and sharing name the file alike (see PrintShareService::quotationFileName).
        const QString format = action == QStringLiteral("ticket") ? QStringLiteral("ticket") : QStringLiteral("a4");
        detached(files->generatePdf(quotation.id.value_or(0), prefix, number, format, true), context);
    } else if (action == QStringLiteral("share") || action == QStringLiteral("share_ticket")) {
        // The id is dereferenced below, so a quotation without one has to stop here.
        if (!quotation.id) {
            showSnackbarNow(QStringLiteral("Error: ID de cotización no válido"), SnackbarType::error);
            return;
        }
        const QString format =
            action == QStringLiteral("share_ticket") ? QStringLiteral("ticket") : QStringLiteral("a4");
        detached(files->shareQuotation(*quotation.id, prefix, number, format), context);
    } else if (action == QStringLiteral("print")) {
        detached(files->printQuotation(quotation), context);
    } else if (action == QStringLiteral("anular")) {
        if (quotation.id)
            detached(anularQuotation(*quotation.id), context);
    }
}

QCoro::Task<void> QuotationRowActions::anularQuotation(qint64 id)
{
    // The confirmation stays open as long as the user likes, and this object may be destroyed
    // meanwhile. The same check is repeated after the delete and after the refresh, since m_owner
    // is read again after both.
    QPointer<QuotationRowActions> self(this);
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Anular Cotización"),
                                                        QStringLiteral("¿Estás seguro de anular esta cotización?"),
                                                        {}, QStringLiteral("Sí, Anular"));
    if (!self || !confirmed)
        co_return;
    try {
        // In client mode the shop server's refusal arrives as an exception
        // and is shown instead of the success message.
        co_await m_owner->repository()->deleteQuotation(id);
        if (!self)
            co_return;
        showSnackbarNow(QStringLiteral("Cotización anulada"), SnackbarType::success);
        // The list is read again before any sync starts, so it does not wait for the cloud to
        // reflect the annulment.
        co_await m_owner->refreshData();
        if (!self)
            co_return;
        // The service may be null, and offline no sync is started; the annulment has already gone
        // through the repository in both cases. The sync is limited to quotations and is not
        // awaited.
        const std::shared_ptr<SyncService> &sync = m_owner->syncService();
        if (sync && connectivityOnline())
            detached(sync->startFullBackgroundSync(SyncService::Options::forModel(SyncService::Model::Quotation)),
                     QStringLiteral("Error sincronizando cotizaciones"));
    } catch (...) {
        const QString error = currentErrorText(QStringLiteral("error desconocido"));
        if (self)
            showSnackbarNow(error, SnackbarType::error);
    }
}

QCoro::Task<void> QuotationRowActions::openForm(QVariantMap arguments)
{
    // Suspends until the form has answered. The lambda gives the RouteAnswer the list reload to
    // run, and uses this object's m_owner to do so.
    co_await m_form->ask(std::move(arguments), [this] { return m_owner->refreshData(); });
}

void QuotationRowActions::finishForm(bool result)
{
    m_form->finish(result);
}

// The listed copy serves only for its id: the form receives the quotation read back with its
// relations. A read that finds nothing and a read that throws end in different messages.
QCoro::Task<void> QuotationRowActions::editQuotation(Quotation quotation)
{
    QPointer<QuotationRowActions> self(this);
    try {
        // Caught by the handler of this same function, so a missing id is logged and shown as a
        // loading error instead of reaching the caller.
        if (!quotation.id)
            throw AppException(QStringLiteral("Cotización sin id"));
        const std::optional<Quotation> stored =
            co_await m_owner->repository()->getQuotationWithRelationsById(*quotation.id);
        if (!self)
            co_return;
        if (!stored) {
            showSnackbarNow(QStringLiteral("No se pudo cargar la cotización completa"), SnackbarType::error);
            co_return;
        }
        QVariantMap arguments;
        arguments.insert(QStringLiteral("mode"), QStringLiteral("edit"));
        arguments.insert(QStringLiteral("quotation"), QVariant::fromValue(*stored));
        co_await openForm(arguments);
    } catch (...) {
        const QString error = currentErrorText(QStringLiteral("error desconocido"));
        if (!self)
            co_return;
        Logger::shared()->error(QStringLiteral("Error preparando edición de cotización: ") + error);
        showSnackbarNow(QStringLiteral("Error al cargar datos"), SnackbarType::error);
    }
}

// QML calls this plain method; the coroutine behind it is started without waiting for the form to
// close.
void QuotationRowActions::goToCreateQuotation()
{
    detached(goToCreateQuotationTask(), QStringLiteral("Error al abrir la cotización"));
}

QCoro::Task<void> QuotationRowActions::goToCreateQuotationTask()
{
    // Built before the await: GCC 12 cannot keep a braced map of string
    // literals in a coroutine frame.
    QVariantMap arguments;
    arguments.insert(QStringLiteral("mode"), QStringLiteral("create"));
    co_await openForm(arguments);
}
