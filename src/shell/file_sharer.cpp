/*
 * Puts a message on the clipboard and opens the folder that holds the file, through a replaceable
 * launcher.
 */
#include "file_sharer.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

FileSharer::~FileSharer() = default;

std::shared_ptr<FileSharer> FileSharer::platform()
{
    return std::make_shared<DesktopFileSharer>();
}

DesktopFileSharer::DesktopFileSharer(DesktopFileOpener::Launcher launcher)
    : m_launcher(launcher ? std::move(launcher)
                          : DesktopFileOpener::Launcher([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{
}

bool DesktopFileSharer::share(const QString &path, const QString &text)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    // Filled before the folder opens, so the clipboard is changed even if the launcher then fails.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text.isEmpty() ? info.absoluteFilePath() : text);
    // absolutePath() drops the file name: /tmp/a.pdf opens /tmp.
    return m_launcher(QUrl::fromLocalFile(info.absolutePath()));
}
