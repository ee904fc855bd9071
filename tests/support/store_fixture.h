#pragma once

// A temporary application root for store tests: the database file of the
// stores lives under it, and a quiet logger writes to a file beside it.
// Destroying the fixture resets the clock, deletes the database and restores
// the root. Reset the stores that use it first.

#include "local/database_helper.h"
#include "log_text.h"

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/logger.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class StoreFixture
{
public:
    explicit StoreFixture(const QString &logName = QStringLiteral("t.log"))
    {
        AppPaths::setRoot(m_dir.path());
        m_logger = std::make_shared<Logger>(m_dir.filePath(logName));
        m_logger->setConsoleEnabled(false);
    }
    ~StoreFixture()
    {
        DateTime::resetClock();
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();
    }
    StoreFixture(const StoreFixture &) = delete;
    StoreFixture &operator=(const StoreFixture &) = delete;

    const std::shared_ptr<Logger> &logger() const { return m_logger; }
    // What the logger has written so far.
    QString logText() const
    {
        return TestSupport::fileText(m_logger->filePath());
    }
    QSqlDatabase db() const { return DatabaseHelper::instance().database(); }
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<Logger> m_logger;
};
