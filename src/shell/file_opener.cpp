/*
 * Checks that a path names an existing file and hands its absolute file URL to a launcher, whose
 * answer becomes the result.
 */
#include "file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>

FileOpener::~FileOpener() = default;

std::shared_ptr<FileOpener> FileOpener::platform()
{
    return std::make_shared<DesktopFileOpener>();
}

DesktopFileOpener::DesktopFileOpener(Launcher launcher)
    : m_launcher(launcher ? std::move(launcher) : Launcher([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{
}

bool DesktopFileOpener::open(const QString &path)
{
    const QFileInfo info(path);
    // A directory is refused too, since isFile() holds only for files.
    if (path.isEmpty() || !info.isFile())
        return false;
    return m_launcher(QUrl::fromLocalFile(info.absoluteFilePath()));
}
