#pragma once

#include <QString>

#include <memory>

// Where the application keeps its files. Every folder lives under one root
// when a root override is set (the POS_APP_ROOT environment variable, or
// setRoot() which takes precedence): tests and sandbox programs point it at
// a temporary folder so they never touch the real database, preferences or
// log. Without an override the folders come from QStandardPaths.
//
// The folder getters create the folder when it is missing; a getter gives an
// empty text only where the platform has no such folder (downloads).
class AppPaths
{
public:
    static constexpr const char *rootEnvironmentVariable = "POS_APP_ROOT";
    // The sub-folder of the platform's folders that holds this application's files.
    static constexpr const char *folderName = "ZorvanePos";

    // The active root override: the setter's value, else the environment
    // variable, else empty (no override).
    static QString root();
    static void setRoot(const QString &root);
    // Drops the setter's value; the environment variable applies again.
    static void resetRoot();

    // The application documents folder: the database, the error log, PDFs
    // and cached images live here.
    static QString documentsDir();
    static QString temporaryDir();
    // Empty when the platform offers no downloads folder.
    static QString downloadsDir();
    // Settings and other state that is not the user's documents.
    static QString dataDir();

    // <documents>/app_errors.log
    static QString errorLogFile();
    // <documents>/master.db
    static QString databaseFile();
    // <data>/preferences.ini
    static QString preferencesFile();
    // <data>/installation_settings.json
    static QString installationSettingsFile();
    // <data>/server_signing_key
    static QString signingKeyFile();

    // The process-wide object `shared` of a file under the root: made anew
    // for `path` whenever it names another file than the one `shared` holds
    // (a test that moves the root gets its own).
    template<typename T>
    static const std::shared_ptr<T> &sharedFor(std::shared_ptr<T> &shared, const QString &path)
    {
        if (!shared || shared->filePath() != path)
            shared = std::make_shared<T>(path);
        return shared;
    }
};
