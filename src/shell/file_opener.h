#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

// Opens a file (a PDF, an exported report) with the desktop's default
// viewer for its kind.
class FileOpener
{
public:
    virtual ~FileOpener();
    // False when the file does not exist or no viewer could be started.
    virtual bool open(const QString &path) = 0;

    // The layer of this system.
    static std::shared_ptr<FileOpener> platform();
};

// Hands a local file address to the desktop (QDesktopServices, which on
// Linux asks xdg-open). The launcher is replaceable so that tests see the
// address without starting a program.
class DesktopFileOpener : public FileOpener
{
public:
    using Launcher = std::function<bool(const QUrl &)>;
    // Null: QDesktopServices::openUrl.
    explicit DesktopFileOpener(Launcher launcher = nullptr);
    bool open(const QString &path) override;

private:
    Launcher m_launcher;
};

// Records what would have been opened.
class FileOpenerDouble : public FileOpener
{
public:
    QStringList opened;
    bool answer = true;
    bool open(const QString &path) override
    {
        opened << path;
        return answer;
    }
};
