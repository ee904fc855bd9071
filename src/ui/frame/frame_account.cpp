/*
 * Reads the signed-in user, the company and the operating mode into members that QML binds to, and
 * carries out the actions of the user menu. fetchUser() and fetchCompanyData() are independent
 * coroutines: each waits for its repository, then fills its members and emits one signal for the
 * group. Both look their repository up in the container when they run, so a missing registration
 * is handled like a failed read. Signing out is order-sensitive: settings worth keeping are read
 * first, then the stored session is wiped, the pages are replaced and the session's objects are
 * removed.
 */
#include "frame_account.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "remote/company_repository.h"
#include "remote/credential_store.h"
#include "remote/user_repository.h"
#include "shell/update_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFileInfo>
#include <QPointer>

FrameAccount::FrameAccount(QObject *parent) : QObject(parent) {}

// Copies the values without emitting a signal, so bindings already evaluated are not told. The
// mode, the branch name and the version are not copied; they come from loadPreferences() and
// loadVersion().
void FrameAccount::startFrom(const FrameAccount &previous)
{
    m_userName = previous.m_userName;
    m_userType = previous.m_userType;
    m_userModules = previous.m_userModules;
    m_companyName = previous.m_companyName;
    m_companyLogo = previous.m_companyLogo;
}

void FrameAccount::loadVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version keeps the text the member was initialised with, and an
    // unchanged version emits nothing.
    if (!version.isEmpty() && version != m_appVersion) {
        m_appVersion = version;
        emit appVersionChanged();
    }
}

void FrameAccount::loadPreferences()
{
    auto prefs = Preferences::instance();
    // A missing mode is read as 1, the same value the member starts with.
    m_selectedMode = int(prefs->getIntOr(QStringLiteral("selectedMode"), 1));
    m_establishmentName = prefs->getStringOr(QStringLiteral("establishmentName"), QString());
    emit preferencesLoaded();
}

// ---- user and company --------------------------------------------------------------

QCoro::Task<bool> FrameAccount::fetchUser()
{
    QPointer<FrameAccount> self(this);
    // What is shown stays until the answer is in: the menu is never drawn
    // empty while the user is read again.
    QString name;
    QString type;
    QStringList modules;
    // Set once both the user and the grants have been read, so a failure while reading the grants
    // still gives false.
    bool found = false;
    try {
        const QString remoteUserId = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
        // No stored id is not an error: nothing is logged, and the code below publishes empty
        // values and gives false.
        if (!remoteUserId.isEmpty()) {
            bool ok = false;
            const qint64 id = remoteUserId.toLongLong(&ok);
            // Text such as "12a" fails the conversion as a whole. The throw goes to the catch
            // below, where it is logged with the other failures.
            if (!ok)
                throw std::runtime_error("remoteUserId no es un número: " + remoteUserId.toStdString());
            auto users = Container::findOrNull<UserRepository>();
            if (!users)
                throw std::runtime_error("UserRepository no está registrado");
            const auto user = co_await users->getUserWithRelationsById(id);
            if (!self)
                co_return false;
            if (user) {
                name = user->name;
                type = user->type;
                modules = co_await users->getUserModuleValues(user->id.value_or(0));
                if (!self)
                    co_return false;
                found = true;
            }
        }
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al obtener datos del usuario: ") + Logger::describeCurrentException());
    }
    // The awaited call may have thrown after this object was destroyed, so the check is needed
    // again before the members are written.
    if (!self)
        co_return false;
    // Also reached when no user was found or a read failed. The local list of modules is then
    // empty, so the grants of an earlier user do not remain in the menu.
    m_userName = name;
    m_userType = type;
    m_userModules = modules;
    emit userChanged();
    co_return found;
}

QCoro::Task<void> FrameAccount::fetchCompanyData()
{
    QPointer<FrameAccount> self(this);
    // An exception, a missing repository and an empty answer each use up one attempt. The wait
    // follows every failed attempt, the last included: with the default of 2000 ms, the fallback
    // name appears after about 6 seconds plus the time of the reads.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            auto companies = Container::findOrNull<CompanyRepository>();
            if (!companies)
                throw std::runtime_error("CompanyRepository no está registrado");
            const auto company = co_await companies->getCompanyWithLocalLogo();
            if (!self)
                co_return;
            if (company) {
                const QString store = company->logoStore.value_or(QString());
                // The stored logo is used when it is a path to a file that exists on this device.
                // If it is empty, begins with "http" or names a file that is gone, the company's
                // own logo value is taken instead.
                if (!store.isEmpty() && !store.startsWith(QStringLiteral("http")) && QFileInfo::exists(store))
                    m_companyLogo = store;
                else
                    m_companyLogo = company->logo.value_or(QString());
                m_companyName = company->name;
                emit companyChanged();
                co_return;
            }
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error al obtener datos de la compañía: ")
                                    + Logger::describeCurrentException());
        }
        // The wait stands outside the handler because C++ does not allow co_await inside a catch
        // block.
        co_await QCoro::sleepFor(m_companyRetry);
        if (!self)
            co_return;
    }
    // After three failed attempts the generic name replaces whatever was shown, including values
    // taken over by startFrom(), and the logo is cleared with it so the two still match.
    m_companyLogo.clear();
    m_companyName = QStringLiteral("Mi Empresa");
    emit companyChanged();
}

// ---- user menu, help and logout ---------------------------------------------------------

void FrameAccount::onUserMenuSelected(const QString &value)
{
    if (value == QStringLiteral("profile"))
        showSnackbarNow(QStringLiteral("Accediendo al perfil de usuario..."), SnackbarType::info);
    else if (value == QStringLiteral("update"))
        detached(runUpdateCheck(), QStringLiteral("checkForUpdates"));
    else if (value == QStringLiteral("version"))
        showHelp();
    else if (value == QStringLiteral("logout"))
        logout();
}

QCoro::Task<void> FrameAccount::runUpdateCheck()
{
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone at
    // the end of this statement, while the coroutine may still be suspended. What it needs it
    // looks up itself.
    return awaitReportingFailure(
        []() -> QCoro::Task<void> {
            auto updates = Container::findOrNull<UpdateService>();
            if (!updates)
                throw std::runtime_error("UpdateService no está registrado");
            co_await updates->checkForUpdates();
        }(),
        QStringLiteral("Error al verificar actualizaciones: "), QStringLiteral("Error al verificar actualizaciones."));
}

void FrameAccount::showHelp()
{
    // The frame draws it ("Ayuda" / "Centro de ayuda abierto"), outside the
    // message queue: it is not dropped while another message shows.
    emit helpRequested();
}

void FrameAccount::setLoggingOut(bool value)
{
    updateProperty(this, m_isLoggingOut, value, &FrameAccount::isLoggingOutChanged);
}

void FrameAccount::logout()
{
    detached(runLogout(), QStringLiteral("logout"));
}

QCoro::Task<void> FrameAccount::runLogout()
{
    QPointer<FrameAccount> self(this);
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Cerrar Sesión"),
                                                        QStringLiteral("¿Está seguro de que desea cerrar sesión?"), {},
                                                        QStringLiteral("Cerrar Sesión"), QStringLiteral("#F44336"));
    // A refusal ends here, before the flag is raised or anything stored is touched.
    if (!confirmed || !self)
        co_return;
    setLoggingOut(true);
    try {
        auto prefs = Preferences::instance();
        // The mode and the subdomain must be read before clear(), which empties the preferences.
        // They are written back so that the sign-in page still has them; a missing mode is written
        // as 2, and an empty subdomain is not written.
        const qint64 mode = prefs->getIntOr(QStringLiteral("selectedMode"), 2);
        const QString subdomain = prefs->getStringOr(QStringLiteral("subdomain"), QString());
        prefs->clear();
        prefs->setInt(QStringLiteral("selectedMode"), mode);
        if (!subdomain.isEmpty())
            prefs->setString(QStringLiteral("subdomain"), subdomain);
        // A sign-out signs out: the token, the silent re-login and the
        // remembered password go with the rest of the session.
        auto credentials = CredentialStore::shared();
        credentials->clearSession();
        credentials->clearSavedPassword();
        // The pages go first, then the session's controllers: a page still
        // on screen would read a controller that is gone.
        Router::current().offAllNamed(QStringLiteral("/sign-in"));
        Container::removeGroup(SessionGroup, true);
    } catch (...) {
        // A failure on the way still leads to the sign-in page, so the user is not left on a page
        // of a session that is half removed.
        Logger::shared()->error(QStringLiteral("Error durante logout"), Logger::describeCurrentException());
        Router::current().offAllNamed(QStringLiteral("/sign-in"));
    }
    // Replacing the pages and removing the session's group may have destroyed this object, so the
    // flag is lowered only if it still exists.
    if (self)
        setLoggingOut(false);
}
