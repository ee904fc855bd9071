#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Where the item form takes a product picture from: a file chosen in a file
// dialog (the "gallery") or one photograph from the device's camera. The
// product layer (platform()) asks the registered FileChooser (the desktop's
// file dialog) and takes the camera through Qt Multimedia; tests install a
// double with setCurrent().
class PictureSource
{
public:
    enum class Kind { Gallery = 0, Camera = 1 };
    enum class Permission { Granted, Denied, PermanentlyDenied };

    // What one pick gave: a picture file, nothing (the user cancelled), or
    // a failure with its text.
    struct Result {
        std::optional<QString> path;
        QString errorText; // non-empty on failure
        // The source does not exist on this device (no camera): errorText
        // is a message for the user, not a fault to log.
        bool unavailable = false;

        bool cancelled() const { return !path && errorText.isEmpty(); }
    };

    // Largest side of a picked picture and the quality it is written at
    // when it must be shrunk.
    static constexpr int maxSide = 1920;
    static constexpr int quality = 85;

    virtual ~PictureSource();

    // Asks for the right to use the source (a desktop always has it).
    virtual QCoro::Task<Permission> requestPermission(Kind kind);
    // Picks one picture; a picture larger than maxSide on a side is written
    // scaled down to a temporary JPEG and that file is given.
    virtual QCoro::Task<Result> pick(Kind kind) = 0;
    // Opens the system's settings page of the application (after a
    // permanent refusal); false where there is none.
    virtual bool openSettings();

    // The installed source (the platform's by default).
    static std::shared_ptr<PictureSource> current();
    // Null restores the platform's.
    static void setCurrent(std::shared_ptr<PictureSource> source);
    static std::shared_ptr<PictureSource> platform();

    // The message a device without camera shows.
    static QString noCameraText();
    // Shrinks `path` to maxSide when larger (to a new JPEG file in the
    // temporary folder); gives the file to use, or throws on an unreadable
    // picture.
    static QString fitToMaxSide(const QString &path);
};

// A source that answers from a script: the next path (or a failure) per
// pick, and the permission each kind has. Records every call.
class PictureSourceDouble : public PictureSource
{
public:
    QList<Result> answers;                 // taken in order; empty answers "cancelled"
    Permission permission = Permission::Granted;
    QList<Kind> picked;
    int settingsOpened = 0;

    QCoro::Task<Permission> requestPermission(Kind kind) override;
    QCoro::Task<Result> pick(Kind kind) override;
    bool openSettings() override;
};
