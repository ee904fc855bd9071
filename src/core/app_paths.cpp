/*
 * Builds the paths of the application's files and creates their folders on the way. The folder
 * getters hand a sub-folder name and a platform location to one helper, which reads the root
 * override again at each call, so a new root applies from the next call while paths already handed
 * out stay as they were. The file getters add a fixed name to a folder getter's result.
 */
#include "app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString &rootSetting()
{
    static QString value;
    return value;
}

QString ensured(const QString &path)
{
    // mkpath also makes missing parents and leaves an existing folder alone, so repeated calls are
    // harmless.
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

// A folder of the application: <root>/<sub> with an override, else the
// platform's location followed by the application's folder name.
QString folder(const char *sub, QStandardPaths::StandardLocation location, bool appendFolderName = true)
{
    const QString overrideRoot = AppPaths::root();
    // With root /tmp/t, "downloads" gives /tmp/t/downloads: appendFolderName counts only without
    // an override.
    if (!overrideRoot.isEmpty())
        return ensured(overrideRoot + QLatin1Char('/') + QLatin1String(sub));
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return {};
    return ensured(appendFolderName ? base + QLatin1Char('/') + QLatin1String(AppPaths::folderName) : base);
}

} // namespace

QString AppPaths::root()
{
    QString value = rootSetting();
    if (value.isEmpty())
        value = qEnvironmentVariable(rootEnvironmentVariable);
    if (value.isEmpty())
        return {};
    // A relative override is resolved against the current directory at each call.
    return QDir::cleanPath(QDir(value).absolutePath());
}

void AppPaths::setRoot(const QString &root)
{
    // An empty root has the same effect as resetRoot().
    rootSetting() = root;
}

void AppPaths::resetRoot()
{
    rootSetting().clear();
}

QString AppPaths::documentsDir()
{
    return folder("documents", QStandardPaths::DocumentsLocation);
}

QString AppPaths::temporaryDir()
{
    return folder("tmp", QStandardPaths::TempLocation);
}

QString AppPaths::downloadsDir()
{
    // Downloads go to the user's own downloads folder, not a sub-folder.
    return folder("downloads", QStandardPaths::DownloadLocation, false);
}

QString AppPaths::dataDir()
{
    return folder("data", QStandardPaths::GenericDataLocation);
}

QString AppPaths::errorLogFile()
{
    return documentsDir() + QLatin1String("/app_errors.log");
}

QString AppPaths::databaseFile()
{
    return documentsDir() + QLatin1String("/master.db");
}

QString AppPaths::preferencesFile()
{
    return dataDir() + QLatin1String("/preferences.ini");
}

QString AppPaths::installationSettingsFile()
{
    return dataDir() + QLatin1String("/installation_settings.json");
}

QString AppPaths::signingKeyFile()
{
    return dataDir() + QLatin1String("/server_signing_key");
}
