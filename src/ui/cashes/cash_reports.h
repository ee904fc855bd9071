#pragma once

#include "models/cash.h"
#include "printing/printer_device.h"
#include "shell/print_share_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class CashesController;
class FileOpener;
class FileSharer;

// A session's report: printed on the saved printer, written as a PDF to
// "cash_reports" and opened, or shared; the report options dialog that
// chooses between them. Owned by the CashesController and reached from QML
// as its `reports`.
class CashReports : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de CashesController")

    // A report is being printed, rendered or shared (the phone list's veil)
    // and the step in progress.
    Q_PROPERTY(bool isGeneratingReport READ isGeneratingReport NOTIFY reportStateChanged)
    Q_PROPERTY(QString reportStatusMessage READ reportStatusMessage NOTIFY reportStateChanged)
    // The report options dialog ("Opciones de Reporte") is asked for, for
    // the session reportOptionsCash (an entry as in the controller's `cashes`).
    Q_PROPERTY(bool reportOptionsOpen READ reportOptionsOpen NOTIFY reportOptionsChanged)
    Q_PROPERTY(QVariantMap reportOptionsCash READ reportOptionsCash NOTIFY reportOptionsChanged)

public:
    explicit CashReports(CashesController *owner);

    // Where report files go and how they leave the device; the platform's
    // layers unless a test sets doubles.
    void setFileOpener(std::shared_ptr<FileOpener> opener) { m_printShare.setFileOpener(std::move(opener)); }
    void setFileSharer(std::shared_ptr<FileSharer> sharer) { m_printShare.setFileSharer(std::move(sharer)); }

    bool isGeneratingReport() const { return m_isGeneratingReport; }
    QString reportStatusMessage() const { return m_reportStatusMessage; }
    bool reportOptionsOpen() const { return m_reportOptionsCash.has_value(); }
    QVariantMap reportOptionsCash() const;
    const std::optional<PrinterDevice> &selectedPrinter() const { return m_selectedPrinter; }

    // The report ticket on the saved printer; gives whether it was printed.
    QCoro::Task<bool> printCashReport(Cash cash);
    // The report PDF written to "cash_reports" and opened; gives the file's
    // path, empty on failure.
    QCoro::Task<QString> generatePdfReport(Cash cash);
    // The report PDF written to "cash_reports" and handed to the share
    // layer; gives the file's path, empty on failure.
    QCoro::Task<QString> shareCashReport(Cash cash);

    // The id is a session's local id among the loaded ones, or the summary
    // card's session.
    Q_INVOKABLE void requestPrintReport(const QVariant &cashId);
    Q_INVOKABLE void requestPdfReport(const QVariant &cashId);
    Q_INVOKABLE void requestShareReport(const QVariant &cashId);
    // The report options dialog: asked for, answered ("pdf" or "ticket";
    // the dialog closes first), dismissed.
    Q_INVOKABLE void showReportOptions(const QVariant &cashId);
    Q_INVOKABLE void chooseReportOption(const QString &option);
    Q_INVOKABLE void closeReportOptions();

    // Tests and the screen gallery only: the veil of a running report with
    // `message`, as a report shows it while it is made (a local report is
    // made faster than a picture can be taken).
    void showProgressForTesting(const QString &message) { setReportState(true, message); }

signals:
    void reportStateChanged();
    void reportOptionsChanged();

private:
    void setReportState(bool generating, const QString &message);
    // Inside a catch: what went wrong, logged after `logged` and shown after
    // `shown`.
    void showFailure(const QString &logged, const QString &shown);
    // A report action on `cash` under the busy veil: shows `status`, closes
    // the options dialog (`closesOptions`), then awaits `action` (a session
    // without an id fails) and gives its result; a failure is shown as
    // showFailure does and gives T(). The veil drops at the end.
    template<typename T>
    QCoro::Task<T> underReportVeil(QString status, Cash cash, bool closesOptions,
                                   std::function<QCoro::Task<T>()> action, QString logged, QString shown);
    void loadSelectedPrinter();
    // The report of `cash` (its id set), kept as the active report, rendered
    // and saved as a PDF; gives the file's path (empty when the controller
    // went meanwhile).
    QCoro::Task<QString> saveCashReportPdf(Cash cash, std::optional<qint64> establishmentId,
                                           std::optional<qint64> userId);
    bool viewPdfFile(const QString &path);
    void shareCashReportFile(const QString &path, const Cash &cash);

    CashesController *m_owner;
    std::optional<PrinterDevice> m_selectedPrinter;
    bool m_isGeneratingReport = false;
    QString m_reportStatusMessage;
    std::optional<Cash> m_reportOptionsCash;
    PrintShareService m_printShare;
};
