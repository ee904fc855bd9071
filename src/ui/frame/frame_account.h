#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <chrono>

// The frame's signed-in user and company: the user's name, type and grants,
// the company's name and logo, the operating mode, the branch, the version,
// and the top bar's user menu (profile, update check, version, logout).
class FrameAccount : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de LayoutController")

    Q_PROPERTY(QStringList userModules READ userModules NOTIFY userChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userType READ userType NOTIFY userChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY companyChanged)
    Q_PROPERTY(QString companyLogo READ companyLogo NOTIFY companyChanged)
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY preferencesLoaded)
    Q_PROPERTY(QString establishmentName READ establishmentName NOTIFY preferencesLoaded)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(bool isLoggingOut READ isLoggingOut NOTIFY isLoggingOutChanged)

public:
    explicit FrameAccount(QObject *parent = nullptr);

    // The wait between the company's attempts (tests shorten it).
    void setCompanyRetry(std::chrono::milliseconds wait) { m_companyRetry = wait; }
    // Starts with another frame's user, grants and company.
    void startFrom(const FrameAccount &previous);
    // The application's version and the preferences "selectedMode" and
    // "establishmentName".
    void loadVersion();
    void loadPreferences();

    // Loads the signed-in user (preference "remoteUserId") and the grants;
    // what is shown stays until they are in. Gives whether the user was
    // found. Never throws.
    QCoro::Task<bool> fetchUser();
    // Loads the company's name and logo (three attempts). Never throws.
    QCoro::Task<void> fetchCompanyData();

    Q_INVOKABLE void logout();
    Q_INVOKABLE void showHelp();
    // The top bar's user menu: "profile", "update", "version" or "logout".
    Q_INVOKABLE void onUserMenuSelected(const QString &value);

    QStringList userModules() const { return m_userModules; }
    QString userName() const { return m_userName; }
    QString userType() const { return m_userType; }
    QString companyName() const { return m_companyName; }
    QString companyLogo() const { return m_companyLogo; }
    int selectedMode() const { return m_selectedMode; }
    QString establishmentName() const { return m_establishmentName; }
    QString appVersion() const { return m_appVersion; }
    bool isLoggingOut() const { return m_isLoggingOut; }

signals:
    void userChanged();
    void companyChanged();
    void preferencesLoaded();
    void appVersionChanged();
    void isLoggingOutChanged();
    // The top bar's version entry: the frame shows its help note.
    void helpRequested();

private:
    void setLoggingOut(bool value);
    QCoro::Task<void> runLogout();
    QCoro::Task<void> runUpdateCheck();

    std::chrono::milliseconds m_companyRetry{2000};
    QStringList m_userModules;
    QString m_userName;
    QString m_userType;
    QString m_companyName;
    QString m_companyLogo;
    int m_selectedMode = 1;
    QString m_establishmentName;
    QString m_appVersion = QStringLiteral("Zorvane POS");
    bool m_isLoggingOut = false;
};
