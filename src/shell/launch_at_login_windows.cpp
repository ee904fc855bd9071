/*
 * Keeps the login start entry as one QSettings value, named by setup() and written or removed by
 * enable() and disable(). Until setup() has given a name, all three queries and changes answer
 * false.
 */
#include "launch_at_login_windows.h"

#include <QDir>

WindowsLaunchAtLogin::WindowsLaunchAtLogin(const QString &settingsFile)
{
    // Without a file, on systems other than Windows, m_settings stays null and the other methods
    // test for that.
    if (!settingsFile.isEmpty())
        m_settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
#ifdef Q_OS_WIN
    else
        m_settings = std::make_unique<QSettings>(QString::fromLatin1(runKey), QSettings::NativeFormat);
#endif
}

void WindowsLaunchAtLogin::setup(const QString &appName, const QString &executablePath)
{
    m_appName = appName;
    m_executablePath = executablePath;
}

QString WindowsLaunchAtLogin::runValue() const
{
    return u'"' + QDir::toNativeSeparators(m_executablePath) + u'"';
}

bool WindowsLaunchAtLogin::isEnabled() const
{
    // Only the value's presence counts; the path stored in it is not compared.
    return m_settings && !m_appName.isEmpty() && m_settings->contains(m_appName);
}

bool WindowsLaunchAtLogin::enable()
{
    if (!m_settings || m_appName.isEmpty() || m_executablePath.isEmpty())
        return false;
    m_settings->setValue(m_appName, runValue());
    // Writes the change out now, so that status() reports on it.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool WindowsLaunchAtLogin::disable()
{
    if (!m_settings || m_appName.isEmpty())
        return false;
    m_settings->remove(m_appName);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
