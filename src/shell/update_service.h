#pragma once

#include <QCoroTask>
#include <QObject>

// Asks the update host of the installation settings for a newer version
// and runs the whole update dialogue (question, download with progress,
// install). An empty update host means no update check.
class UpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit UpdateService(QObject *parent = nullptr);
    ~UpdateService() override;

    double progress() const { return m_progress; }

    // True: the caller goes on (no update, "Más tarde", or the check
    // failed). False: an update was started and the application will end.
    QCoro::Task<bool> checkForUpdates();

signals:
    void progressChanged();

private:
    double m_progress = 0;
};
