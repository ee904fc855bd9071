#pragma once

#include "file_opener.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

// Shares a file with a message. A desktop has no share sheet: the file is
// shown in its folder (the user drags or attaches it from there) and the
// message is put on the clipboard (the file's path when there is none).
class FileSharer
{
public:
    virtual ~FileSharer();
    // False when the file does not exist or its folder could not be shown.
    virtual bool share(const QString &path, const QString &text) = 0;

    static std::shared_ptr<FileSharer> platform();
};

class DesktopFileSharer : public FileSharer
{
public:
    // Null: QDesktopServices::openUrl.
    explicit DesktopFileSharer(DesktopFileOpener::Launcher launcher = nullptr);
    bool share(const QString &path, const QString &text) override;

private:
    DesktopFileOpener::Launcher m_launcher;
};

// Records what would have been shared.
class FileSharerDouble : public FileSharer
{
public:
    QList<std::pair<QString, QString>> shared;
    bool answer = true;
    bool share(const QString &path, const QString &text) override
    {
        shared.append({path, text});
        return answer;
    }
};
