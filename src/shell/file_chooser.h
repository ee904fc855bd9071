#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class QFileDialog;

// Awaits the user's answer to a file dialog without a nested event loop:
// opens `dialog` window-modally and gives the files chosen, or an empty list
// when the dialog was cancelled or went away unanswered. The answer is read
// when the dialog finishes, so a dialog that deletes itself on close (or is
// deleted by its parent) cannot lose it or leave the caller waiting; the
// dialog is deleted afterwards. Every file dialog of the application is
// awaited through this.
QCoro::Task<QStringList> awaitFileDialog(QFileDialog *dialog);

// The user's choice of one existing file (the gallery of a product picture).
// The application's chooser is the desktop's file dialog; a test harness
// registers its own in the dependency container (Container::put<FileChooser>),
// where registeredFileChooser() looks first.
class FileChooser
{
public:
    struct Request {
        QString title;
        // "Imágenes (*.png *.jpg)"; empty: every file.
        QString nameFilter;
        // Where the dialog starts; empty: the system's default.
        QString directory;
    };
    // The dialog cannot be shown on this device (no widgets application).
    struct Unavailable : std::runtime_error {
        Unavailable() : std::runtime_error("no se puede abrir el selector de archivos en este dispositivo") {}
    };

    virtual ~FileChooser();
    // The chosen file's path, none when the user cancelled. Throws
    // FileChooser::Unavailable where no dialog can be shown.
    virtual QCoro::Task<std::optional<QString>> chooseExistingFile(Request request) = 0;

    // The desktop's file dialog.
    static std::shared_ptr<FileChooser> platform();
};

// The chooser registered in the container, else the platform's.
std::shared_ptr<FileChooser> registeredFileChooser();

// A chooser that answers from a script: the next path per choice (none:
// cancelled). Records every request.
class FileChooserDouble : public FileChooser
{
public:
    QList<std::optional<QString>> answers;
    QList<Request> requests;
    QCoro::Task<std::optional<QString>> chooseExistingFile(Request request) override;
};

namespace FileChooserDetail {
// Carries a dialog's answer to the awaiting coroutine (an object that lives
// as long as the wait, unlike the dialog).
class AnswerRelay : public QObject
{
    Q_OBJECT
signals:
    void answered();
};
} // namespace FileChooserDetail
