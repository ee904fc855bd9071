#pragma once

#include "core/property_update.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/router.h"
#include "core/ui_messages.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class FileOpener;
class FileSharer;

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What the screens' controllers and bindings share: how a controller is
// made, handed to QML and kept for the session, the print services a screen
// registers when the start-up wiring has not, and the text of a failure.

// The group of the container that logout empties.
inline const QString SessionGroup = QStringLiteral("session");

// Hands QML an object that C++ owns: QML never deletes it. Gives it back.
QObject *cppOwned(QObject *object);

// The text of an error: the message of our own errors, what() of any other.
QString exceptionText(const std::exception &error);

// The text of the exception being handled (call only inside a catch block):
// the message of our own errors, what() of any other std::exception, else
// `unknown`.
QString currentErrorText(const QString &unknown = QStringLiteral("Error desconocido"));

// A record id as a view passes it: none when absent, null or not a whole
// number.
std::optional<qint64> idValue(const QVariant &value);

// Shows a message at once, without waiting for it to close.
void showSnackbarNow(const QString &message, SnackbarType type);

// Shows a message after `delay`, unless `screen` has gone by then (the
// message would land on another screen) or `onlyWhile` (which may read the
// screen) says no.
void showSnackbarLater(QObject *screen, const QString &message, SnackbarType type, std::chrono::milliseconds delay,
                       std::function<bool()> onlyWhile = {});

// Awaits `task`; its failure is logged after `logged`, then shown as the
// error message `shown` (awaited).
QCoro::Task<void> awaitReportingFailure(QCoro::Task<void> task, QString logged, QString shown);

// Asks to confirm a deletion: `title` and `message` with a red
// "Eliminar" and "Cancelar"; gives whether it was confirmed.
QCoro::Task<bool> confirmDeletion(QString title, QString message);

// Whether the connectivity service (when registered) reports a connection.
bool connectivityOnline();

// The file opener and sharer registered in the container, else the
// platform's own.
std::shared_ptr<FileOpener> registeredFileOpener();
std::shared_ptr<FileSharer> registeredFileSharer();

// The PDF service kept for good and the printer service made again when
// dropped, each unless already registered.
void ensurePrintServices();

// A new screen controller owned by C++: on release it is closed, then
// deleted from the event loop (its page may still draw it while it leaves).
template<typename Controller>
std::shared_ptr<Controller> makeClosingController()
{
    std::shared_ptr<Controller> controller(new Controller, [](Controller *c) {
        c->onClose();
        c->deleteLater();
    });
    cppOwned(controller.get());
    return controller;
}

// A new screen controller owned by C++, deleted from the event loop (its
// page may still draw it while it leaves), and started with onInit.
template<typename Controller, typename... Args>
std::shared_ptr<Controller> makeStartedController(Args &&...args)
{
    std::shared_ptr<Controller> controller(new Controller(std::forward<Args>(args)...),
                                           [](Controller *c) { c->deleteLater(); });
    cppOwned(controller.get());
    controller->onInit();
    return controller;
}

// The session's one controller of a screen, under `tag`: made and
// registered (permanent unless `permanent` is false) in the session group
// the first time, and then started with onInit (its failure logged with
// `initFailure`). A controller already registered is given back as it is.
template<typename Controller>
std::shared_ptr<Controller> ensureSessionController(const QString &initFailure, const QString &tag = QString(),
                                                    bool permanent = true)
{
    if (auto existing = Container::findOrNull<Controller>(tag))
        return existing;
    auto controller = makeClosingController<Controller>();
    auto registered = permanent ? Container::putPermanent<Controller>(controller, tag)
                                : Container::put<Controller>(controller, tag);
    Container::addToGroup<Controller>(SessionGroup, tag);
    if (registered == controller)
        detached(controller->onInit(), initFailure);
    return registered;
}

// The session's one controller of a screen, made and registered for good in
// the session group unless one is registered already (a lazy registration
// is built then). It is not started here: its screen starts it.
template<typename Controller>
std::shared_ptr<Controller> registerSessionController()
{
    if (Container::isRegistered<Controller>())
        return Container::find<Controller>();
    auto controller = makeClosingController<Controller>();
    Container::putPermanent<Controller>(controller);
    Container::addToGroup<Controller>(SessionGroup);
    return controller;
}

// The properties of a framed screen's view: its controller and the frame's.
QVariantMap framedViewProperties(QObject *controller);

// The route of a framed screen: `view` under the frame's "layout" binding
// and the screen's own `binding`, given the Controller the container holds
// when the view opens.
template<typename Controller>
void addFramedRoute(Router &router, const QString &route, const QString &view, const QString &binding)
{
    router.addRoute({route, view, {QStringLiteral("layout"), binding}, [](const QVariantMap &) {
                         return framedViewProperties(Container::find<Controller>().get());
                     }});
}
