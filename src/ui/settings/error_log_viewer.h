#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Logger;

// The error-log viewer ("/error-logs") the settings screen opens: the log's
// text, and saving, sharing or copying it. Owned by the
// ConfigurationsController and reached from QML as its `errorLog`.
class ErrorLogViewer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ConfigurationsController")

    Q_PROPERTY(QString errorLogs READ errorLogs NOTIFY errorLogsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    static inline const QString NoLogsText = QStringLiteral("No se encontraron logs de errores.");

    explicit ErrorLogViewer(QObject *parent = nullptr);

    QString errorLogs() const { return m_errorLogs; }
    bool isLoading() const { return m_isLoading; }

    // Reads the log and opens the viewer.
    Q_INVOKABLE void showErrorLogs();
    QCoro::Task<void> showErrorLogsAsync();
    Q_INVOKABLE void downloadErrorLogs();
    QCoro::Task<void> downloadErrorLogsAsync();
    Q_INVOKABLE void shareErrorLogs();
    QCoro::Task<void> shareErrorLogsAsync();
    Q_INVOKABLE void copyErrorLogs();
    // The viewer's back button: returns to the settings screen.
    Q_INVOKABLE void closeErrorLogs();

    // Tests and the screen gallery only: the spinner of a log being read (a
    // local log is read faster than a picture can be taken).
    void showLoadingForTesting() { setLoading(true); }

signals:
    void errorLogsChanged();
    void isLoadingChanged();

private:
    void setLoading(bool value);
    void setErrorLogs(const QString &text);

    std::shared_ptr<Logger> m_logger;
    QString m_errorLogs;
    bool m_isLoading = false;
};
