/*
 * Runs the three report actions of a cash session (ticket, PDF, share) and keeps the state the
 * views read meanwhile. A request looks the session up through the controller and starts a
 * detached coroutine. Each action passes through underReportVeil, which raises the veil, checks
 * the id, awaits the work and turns an exception into a log line and a message. The work itself
 * fetches the report from the controller's repository and makes it the active report before
 * printing or rendering it. After a wait, the coroutines check a QPointer before touching members,
 * since the object may be gone by then.
 */
#include "cash_reports.h"

#include "cashes_controller.h"

#include "ui/widgets/screen_support.h"

#include "remote/cash_repository.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "printing/pdf_storage.h"

#include <QPointer>

CashReports::CashReports(CashesController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void CashReports::setReportState(bool generating, const QString &message)
{
    // The flag and its text share one signal, so both are stored before it goes out and a handler
    // never reads a new flag with an old text. Setting the same pair again sends nothing.
    if (m_isGeneratingReport == generating && m_reportStatusMessage == message)
        return;
    m_isGeneratingReport = generating;
    m_reportStatusMessage = message;
    emit reportStateChanged();
}

QVariantMap CashReports::reportOptionsCash() const
{
    return m_reportOptionsCash ? m_owner->rowOf(*m_reportOptionsCash) : QVariantMap();
}

void CashReports::showReportOptions(const QVariant &cashId)
{
    const auto cash = m_owner->findCash(cashId);
    if (!cash)
        return;
    // The dialog keeps its own copy of the session, so the choice made later does not need another
    // lookup by id.
    m_reportOptionsCash = cash;
    emit reportOptionsChanged();
}

void CashReports::closeReportOptions()
{
    if (!m_reportOptionsCash)
        return;
    m_reportOptionsCash.reset();
    emit reportOptionsChanged();
}

void CashReports::chooseReportOption(const QString &option)
{
    if (!m_reportOptionsCash)
        return;
    // Copied out first, because closeReportOptions() destroys the stored session. The veil asks
    // for the close once more, which does nothing as no session is stored by then.
    const Cash cash = *m_reportOptionsCash;
    closeReportOptions();
    // An option other than these two just closes the dialog.
    if (option == QStringLiteral("pdf"))
        detached(generatePdfReport(cash), QStringLiteral("Error generando PDF de reporte"));
    else if (option == QStringLiteral("ticket"))
        detached(printCashReport(cash), QStringLiteral("Error imprimiendo reporte"));
}

void CashReports::requestPrintReport(const QVariant &cashId)
{
    if (const auto cash = m_owner->findCash(cashId))
        detached(printCashReport(*cash), QStringLiteral("Error imprimiendo reporte"));
}

void CashReports::requestPdfReport(const QVariant &cashId)
{
    if (const auto cash = m_owner->findCash(cashId))
        detached(generatePdfReport(*cash), QStringLiteral("Error generando PDF de reporte"));
}

void CashReports::requestShareReport(const QVariant &cashId)
{
    if (const auto cash = m_owner->findCash(cashId))
        detached(shareCashReport(*cash), QStringLiteral("Error compartiendo reporte de caja"));
}

void CashReports::loadSelectedPrinter()
{
    // Without a saved printer the current selection stays as it is.
    if (auto printer = PrintShareService::savedPrinter())
        m_selectedPrinter = printer;
}

QCoro::Task<bool> CashReports::printCashReport(Cash cash)
{
    return underReportVeil<bool>(
        QStringLiteral("Preparando impresión..."), cash, true,
        [this, cash]() -> QCoro::Task<bool> {
            QPointer<CashReports> self(this);
            // Dereferencing the id is allowed here: underReportVeil throws for a session without
            // one before it calls the action.
            CashReport report = co_await m_owner->repository()->getCashReport(*cash.id);
            if (!self)
                co_return false;
            m_owner->setActiveCashReport(report);
            // The saved printer is read only while none is held; later prints go on with the one
            // kept in m_selectedPrinter.
            if (!m_selectedPrinter)
                loadSelectedPrinter();
            if (!m_selectedPrinter)
                throw AppException(QStringLiteral("No hay impresora seleccionada"));
            // The waits work on a local copy, and it becomes the selection only once reach() has
            // returned without throwing.
            PrinterDevice printer = *m_selectedPrinter;
            co_await PrintShareService::reach(printer, QStringLiteral("No se pudo conectar a la impresora"));
            if (!self)
                co_return false;
            m_selectedPrinter = printer;
            setReportState(true, QStringLiteral("Imprimiendo reporte..."));
            co_await PrintShareService::printCashReport(printer, report);
            if (!self)
                co_return false;
            m_owner->showMessage(QStringLiteral("Reporte impreso exitosamente"), SnackbarType::success);
            co_return true;
        },
        QStringLiteral("Error imprimiendo reporte: "), QStringLiteral("Error al imprimir: "));
}

// The parameters are taken by value so that they live in this coroutine's frame. That matters most
// for `action`: the lambda's captures (this, cash) belong to the function object, not to the
// lambda's own coroutine, and must outlast its waits.
template<typename T>
QCoro::Task<T> CashReports::underReportVeil(QString status, Cash cash, bool closesOptions,
                                            std::function<QCoro::Task<T>()> action, QString logged, QString shown)
{
    QPointer<CashReports> self(this);
    setReportState(true, status);
    if (closesOptions)
        closeReportOptions();
    // What the caller gets when the action throws: false for a print, an empty path for a PDF or a
    // share.
    T result{};
    try {
        if (!cash.id)
            throw AppException(QStringLiteral("La caja no tiene identificador"));
        result = co_await action();
    } catch (...) {
        if (self)
            showFailure(logged, shown);
    }
    if (self)
        setReportState(false, QString());
    co_return result;
}

void CashReports::showFailure(const QString &logged, const QString &shown)
{
    const QString error = currentErrorText();
    Logger::shared()->error(logged + error);
    m_owner->showMessage(shown + error, SnackbarType::error);
}

// Failures end here as a message and false, exceptions included. The file is already written at
// this point, so generatePdfReport can still give its path.
bool CashReports::viewPdfFile(const QString &path)
{
    try {
        if (m_printShare.open(path))
            return true;
        m_owner->showMessage(QStringLiteral("No se pudo abrir el archivo. Causa: no hay una aplicación para abrir ")
                             + PdfStorage::nativePath(path),
                         SnackbarType::error);
        return false;
    } catch (...) {
        showFailure(QStringLiteral("Error abriendo PDF: "), QStringLiteral("Error inesperado al intentar abrir el PDF: "));
        return false;
    }
}

QCoro::Task<QString> CashReports::saveCashReportPdf(Cash cash, std::optional<qint64> establishmentId,
                                                         std::optional<qint64> userId)
{
    QPointer<CashReports> self(this);
    // Both filters are optional: the PDF action passes the stored establishment and user, the
    // share action passes neither.
    CashReport report = co_await m_owner->repository()->getCashReport(*cash.id, establishmentId, userId);
    if (!self)
        co_return QString();
    m_owner->setActiveCashReport(report);
    const QString path =
        co_await PrintShareService::saveCashReportPdf(report, PrintShareService::cashReportFileName(cash, DateTime::now()));
    // The empty path only marks that the object is gone. Callers must test their own QPointer
    // after this wait before they use the result.
    if (!self)
        co_return QString();
    co_return path;
}

QCoro::Task<QString> CashReports::generatePdfReport(Cash cash)
{
    return underReportVeil<QString>(
        QStringLiteral("Generando reporte PDF..."), cash, true,
        [this, cash]() -> QCoro::Task<QString> {
            QPointer<CashReports> self(this);
            const auto preferences = Preferences::instance();
            const QString userText = preferences->getStringOr(QStringLiteral("remoteUserId"), QStringLiteral("1"));
            // The user id is stored as text, "1" when absent. Text that is not an integer stops
            // the action before anything is requested.
            const auto userId = NumberText::parseInteger(userText);
            if (!userId)
                throw AppException(QStringLiteral("Identificador de usuario no válido: ") + userText);
            // Stays empty when no establishment is stored, so the request carries none.
            std::optional<qint64> establishmentId;
            if (const auto stored = preferences->getInt(QStringLiteral("establishmentId")))
                establishmentId = *stored;
            const QString path = co_await saveCashReportPdf(cash, establishmentId, *userId);
            if (!self)
                co_return QString();
            // Success is announced only if the file opened; otherwise viewPdfFile has already
            // shown its error, and the path is still returned.
            if (viewPdfFile(path))
                m_owner->showMessage(QStringLiteral("PDF generado y abierto exitosamente"), SnackbarType::success);
            co_return path;
        },
        QStringLiteral("Error generando PDF de reporte: "), QStringLiteral("Error al generar PDF: "));
}

void CashReports::shareCashReportFile(const QString &path, const Cash &cash)
{
    try {
        // Runs before the share layer is involved, so a problem it throws is reported by the catch
        // below like a refused share.
        PrintShareService::checkWritten(path);
        const QString reference = cash.referenceNumber.value_or(QString());
        const QString text = PrintShareService::greeting(DateTime::now().toQDateTime().toLocalTime())
                             + QStringLiteral(", le adjuntamos el reporte de caja ") + reference
                             + QStringLiteral(", atte: Zorvane POS");
        // The desktop layer has no subject line: the text carries the reference.
        if (!m_printShare.share(path, text))
            throw AppException(QStringLiteral("No se pudo mostrar el archivo para compartir"));
    } catch (...) {
        const QString error = currentErrorText();
        Logger::shared()->error(QStringLiteral("Error al compartir reporte: ") + error);
        // The cause is recognised by its text, in lower case: "Permission denied" contains
        // "permission" and gives the permissions message. Text matching no case is shown in full.
        const QString lower = error.toLower();
        if (lower.contains(QStringLiteral("permission")) || lower.contains(QStringLiteral("permiso")))
            m_owner->showMessage(QStringLiteral("Error de permisos al acceder al archivo"), SnackbarType::error);
        else if (lower.contains(QStringLiteral("no app available")) || lower.contains(QStringLiteral("no application")))
            m_owner->showMessage(QStringLiteral("No hay aplicaciones disponibles para compartir"), SnackbarType::warning);
        else
            m_owner->showMessage(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
        // Rethrown so that shareCashReport skips its success message and underReportVeil ends with
        // an empty path.
        throw;
    }
}

QCoro::Task<QString> CashReports::shareCashReport(Cash cash)
{
    return underReportVeil<QString>(
        QStringLiteral("Generando reporte para compartir..."), cash, false,
        [this, cash]() -> QCoro::Task<QString> {
            QPointer<CashReports> self(this);
            // The options dialog is left alone on this route (closesOptions is false), as sharing
            // is not one of its choices.
            const QString path = co_await saveCashReportPdf(cash, std::nullopt, std::nullopt);
            if (!self)
                co_return QString();
            shareCashReportFile(path, cash);
            m_owner->showMessage(QStringLiteral("Reporte listo para compartir"), SnackbarType::success);
            co_return path;
        },
        QStringLiteral("Error compartiendo reporte de caja: "), QStringLiteral("Error al compartir reporte: "));
}
