/*
 * Turns a file dialog's signals into an awaitable answer and builds the choosing of one file on
 * top of it. The platform chooser sets up a dialog, hands it to awaitFileDialog() and maps an
 * empty list to no choice. Callers get their chooser from registeredFileChooser(), which lets a
 * scripted one take the dialog's place.
 */
#include "file_chooser.h"

#include "core/container.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

QCoro::Task<QStringList> awaitFileDialog(QFileDialog *dialog)
{
    QStringList files;
    if (!dialog)
        co_return files;
    QPointer<QFileDialog> guard(dialog);
    FileChooserDetail::AnswerRelay relay;
    bool answered = false;
    // Both handlers run while the dialog still exists and only note the
    // answer; the coroutine resumes through the relay, which outlives the
    // dialog.
    QObject::connect(dialog, &QDialog::finished, &relay, [&files, &answered, &relay, dialog](int result) {
        // Finishing may be followed by destruction; the flag lets only the first of the two
        // signals count.
        if (answered)
            return;
        answered = true;
        if (result == QDialog::Accepted)
            files = dialog->selectedFiles();
        emit relay.answered();
    });
    // Covers a dialog destroyed without finishing: the list stays empty, which callers read as
    // cancelled.
    QObject::connect(dialog, &QObject::destroyed, &relay, [&answered, &relay] {
        if (answered)
            return;
        answered = true;
        emit relay.answered();
    });
    dialog->open();
    // An answer given during open() has already emitted its signal, and waiting for it now would
    // never end.
    if (!answered)
        co_await qCoro(&relay, &FileChooserDetail::AnswerRelay::answered);
    // The guard is null if the dialog is already gone. Deletion is deferred because this code may
    // be running inside the dialog's own signal.
    if (guard)
        guard->deleteLater();
    co_return files;
}

FileChooser::~FileChooser() = default;

namespace {

class PlatformFileChooser : public FileChooser
{
public:
    QCoro::Task<std::optional<QString>> chooseExistingFile(Request request) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw Unavailable{};
        auto *dialog = new QFileDialog(nullptr, request.title);
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (!request.nameFilter.isEmpty())
            dialog->setNameFilter(request.nameFilter);
        if (!request.directory.isEmpty())
            dialog->setDirectory(request.directory);
        const QStringList files = co_await awaitFileDialog(dialog);
        if (files.isEmpty())
            co_return std::nullopt;
        co_return files.first();
    }
};

} // namespace

std::shared_ptr<FileChooser> FileChooser::platform()
{
    return std::make_shared<PlatformFileChooser>();
}

std::shared_ptr<FileChooser> registeredFileChooser()
{
    if (auto chooser = Container::findOrNull<FileChooser>())
        return chooser;
    return FileChooser::platform();
}

QCoro::Task<std::optional<QString>> FileChooserDouble::chooseExistingFile(Request request)
{
    // Recorded before the script is consulted, so a request counts even when no answer is left.
    requests << request;
    if (answers.isEmpty())
        co_return std::nullopt;
    co_return answers.takeFirst();
}
