/*
 * Links the screens to the frame through one process-wide Source, which install() fills and the
 * static methods read at each call. Until install() has run, current() gives null, screenShown()
 * emits nothing and firstRoute() falls back to "/pos". openFirstRoute() waits for firstRoute() and
 * then hands its route and arguments to the router.
 */
#include "frame_link.h"

#include "core/logger.h"
#include "core/router.h"

namespace {

FrameLink::Source &frameSource()
{
    static FrameLink::Source source;
    return source;
}

} // namespace

FrameLink::FrameLink(QObject *view) : QObject(view), m_view(view) {}

void FrameLink::install(Source source)
{
    frameSource() = std::move(source);
}

FrameLink *FrameLink::current()
{
    const auto &find = frameSource().current;
    return find ? find() : nullptr;
}

QObject *FrameLink::currentView()
{
    FrameLink *link = current();
    return link ? link->view() : nullptr;
}

void FrameLink::screenShown(const QString &route, const QVariantMap &arguments)
{
    if (FrameLink *link = current())
        emit link->routeShown(route, arguments);
}

QCoro::Task<FrameLink::FirstRoute> FrameLink::firstRoute()
{
    try {
        // Copied into the coroutine, so the function stays alive across the wait even if install()
        // replaces the source meanwhile.
        const auto find = frameSource().firstRoute;
        if (!find)
            throw std::runtime_error("el marco no está registrado");
        co_return co_await find();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al determinar la ruta inicial: ")
                                + Logger::describeCurrentException());
    }
    co_return FirstRoute{QStringLiteral("/pos"), {}};
}

QCoro::Task<void> FrameLink::openFirstRoute()
{
    const FirstRoute first = co_await firstRoute();
    Router::current().offNamed(first.route, first.arguments);
}
