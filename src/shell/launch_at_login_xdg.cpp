/*
 * Writes, reads and removes the autostart entry that makes a desktop session start the
 * application. setup() comes first: its name selects the entry's file and its path fills the Exec
 * line. enable() writes the whole file, isEnabled() parses whatever is there, including edits made
 * by desktop tools, and disable() deletes it. No state is cached, so the file alone decides the
 * answer.
 */
#include "launch_at_login_xdg.h"

#include "launch_at_login_windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::shared_ptr<LaunchAtLogin> makePlatformLaunchAtLogin()
{
#ifdef Q_OS_WIN
    return std::make_shared<WindowsLaunchAtLogin>();
#else
    return std::make_shared<XdgLaunchAtLogin>();
#endif
}

void XdgLaunchAtLogin::setup(const QString &appName, const QString &executablePath)
{
    m_appName = appName;
    m_executablePath = executablePath;
}

QString XdgLaunchAtLogin::fileStem(const QString &appName)
{
    QString stem;
    for (const QChar ch : appName.toLower()) {
        // Only ASCII letters and digits pass; a run of other characters becomes a single '-'.
        // "Café & Té" first gives "caf-t-" and, once the end is trimmed, "caf-t".
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'_' || ch == u'-')
            stem += ch;
        else if (!stem.endsWith(u'-'))
            stem += u'-';
    }
    // A leading dot would make the entry a hidden file.
    while (stem.startsWith(u'-') || stem.startsWith(u'.'))
        stem.remove(0, 1);
    while (stem.endsWith(u'-'))
        stem.chop(1);
    return stem.isEmpty() ? QStringLiteral("zorvane-pos") : stem;
}

QString XdgLaunchAtLogin::entryPath() const
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + fileStem(m_appName) + QStringLiteral(".desktop");
}

QString XdgLaunchAtLogin::execValue(const QString &path)
{
    // Quoting rule of the Exec key: the argument in double quotes, with '"',
    // '`', '$' and '\' escaped by a backslash; '%' starts a field code, so a
    // literal one is doubled.
    QString quoted = QStringLiteral("\"");
    for (const QChar ch : path) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
            quoted += u'\\';
        if (ch == u'%')
            quoted += u'%';
        quoted += ch;
    }
    quoted += u'"';
    // Then the escapes of every string value: backslash and control
    // characters.
    QString value;
    // This second pass also doubles the backslashes added by the first. The path /opt/a$b becomes
    // "/opt/a\$b" and then "/opt/a\\$b"; a backslash in the path ends up as four.
    for (const QChar ch : quoted) {
        switch (ch.unicode()) {
        case '\\': value += QStringLiteral("\\\\"); break;
        case '\n': value += QStringLiteral("\\n"); break;
        case '\t': value += QStringLiteral("\\t"); break;
        case '\r': value += QStringLiteral("\\r"); break;
        default: value += ch;
        }
    }
    return value;
}

QString XdgLaunchAtLogin::entryText() const
{
    QString name = m_appName.isEmpty() ? QStringLiteral("Zorvane POS") : m_appName;
    // A line break would end the Name value and let the rest be read as another line of the entry.
    name.replace(u'\n', u' ');
    // Both values go into one arg() call, which replaces the markers in a single pass, so a "%2"
    // inside the name is left alone.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(name, execValue(m_executablePath));
}

bool XdgLaunchAtLogin::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    bool hidden = false;
    bool hasExec = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Keys count only within this group; another group header, such as one for an action
            // with its own Exec, switches them off.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no '=' or with nothing before it.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Hidden") || key == QLatin1String("X-GNOME-Autostart-enabled")) {
            const bool flag = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            // The two keys have opposite senses: Hidden=true disables the entry, and so does
            // X-GNOME-Autostart-enabled with a value other than true. Once set, the flag stays; a
            // missing key leaves the entry enabled.
            if (key == QLatin1String("Hidden") ? flag : !flag)
                hidden = true;
        } else if (key == QLatin1String("Exec")) {
            hasExec = !value.isEmpty();
        }
    }
    return hasExec && !hidden;
}

bool XdgLaunchAtLogin::enable()
{
    if (m_executablePath.isEmpty())
        return false;
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The entry is replaced only at commit(), so a failed write leaves the former one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText().toUtf8());
    return file.commit();
}

bool XdgLaunchAtLogin::disable()
{
    QFile file(entryPath());
    // An entry that is already absent counts as disabled, hence success.
    return !file.exists() || file.remove();
}
