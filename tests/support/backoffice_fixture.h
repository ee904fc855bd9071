#pragma once

// A client of the back office for repository and provider tests: a
// temporary application root, the back-office double on 127.0.0.1 with the
// address template pointing at it, and a shared in-memory credential store
// holding the double's valid token. Destroying it stops the double and
// undoes the rest: session hooks, the shared store, the sync marks, the
// database of the root and the root itself.
//
// Reset the repositories and providers that use it first.

#include "remote/api_client_base.h"
#include "backoffice_double.h"
#include "local/database_helper.h"
#include "memory_credentials.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/installation_settings.h"
#include "core/logger.h"

#include <QTemporaryDir>

#include <memory>

class BackofficeFixture
{
public:
    BackofficeFixture()
    {
        AppPaths::setRoot(m_dir.path());
        Logger::shared()->setConsoleEnabled(false);
        m_backoffice = std::make_unique<BackofficeDouble>();
        m_credentials = TestSupport::useMemoryCredentials();
        ApiClientBase::resetSessionHooks();
    }
    ~BackofficeFixture()
    {
        m_backoffice.reset();
        ApiClientBase::resetSessionHooks();
        CredentialStore::setShared(nullptr);
        InstallationSettings::instance()->clearSyncMarks();
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();
    }
    BackofficeFixture(const BackofficeFixture &) = delete;
    BackofficeFixture &operator=(const BackofficeFixture &) = delete;

    // Starts the double, points the address template at it and stores its
    // valid token; false when the folder or the listener failed.
    bool start()
    {
        if (!m_dir.isValid() || !m_backoffice->start())
            return false;
        BackofficeAddress::setTemplate(m_backoffice->baseUrl());
        m_credentials->setToken(m_backoffice->validToken());
        return true;
    }

    BackofficeDouble *backoffice() const { return m_backoffice.get(); }
    const std::shared_ptr<CredentialStore> &credentials() const { return m_credentials; }
    QString root() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<BackofficeDouble> m_backoffice;
    std::shared_ptr<CredentialStore> m_credentials;
};
