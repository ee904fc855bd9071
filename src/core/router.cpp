/*
 * Keeps the route table, the stack of open pages and a count of users for each binding name.
 * Opening a page looks up its route, installs its bindings, builds its view properties, and only
 * then changes the stack and emits the signal for the view. Pages that leave are released after
 * that signal. A binding is installed when its count rises from 0 to 1 and removed when it falls
 * back to 0, so each install() needs one matching release().
 */
#include "router.h"

#include "logger.h"

namespace {

Router *installed = nullptr;

} // namespace

Router::Router(QObject *parent) : QObject(parent) {}

Router::~Router()
{
    // Keeps current() from handing out a destroyed router; another router installed since then
    // stays in place.
    if (installed == this)
        installed = nullptr;
}

void Router::addBinding(const QString &name, Binding binding)
{
    m_bindings[name] = std::move(binding);
}

void Router::addRoute(Route route)
{
    const QString name = route.name;
    m_routes[name] = std::move(route);
}

bool Router::hasRoute(const QString &name) const
{
    return m_routes.count(name) > 0;
}

QStringList Router::routeNames() const
{
    QStringList names;
    for (const auto &[name, route] : m_routes)
        names.append(name);
    return names;
}

// The pointer aims into the map and stays valid while other routes are added, as std::map does not
// move its elements.
const Router::Route *Router::route(const QString &name) const
{
    const auto found = m_routes.find(name);
    return found == m_routes.end() ? nullptr : &found->second;
}

const Router::Route *Router::lookUp(const QString &name)
{
    const Route *found = route(name);
    if (!found) {
        Logger::shared()->warning(QStringLiteral("Ruta desconocida: ") + name);
        emit unknownRoute(name);
    }
    return found;
}

void Router::install(const Route &route, const QVariantMap &arguments, const QList<Page> &leaving)
{
    for (const QString &name : route.bindings) {
        const auto found = m_bindings.find(name);
        int &users = m_bindingUsers[name];
        // The count already includes the new page after this test, which is why the comparison
        // below uses `users - 1`.
        if (users++ > 0) {
            if (found == m_bindings.end() || !found->second.renew)
                continue;
            // Renewed only when no page that stays uses it.
            int leavingUsers = 0;
            for (const Page &page : leaving) {
                const Route *owner = this->route(page.name);
                if (owner && owner->bindings.contains(name))
                    ++leavingUsers;
            }
            // Example: one open page uses the binding and is being replaced. The count is now 2
            // and leavingUsers is 1, so it is renewed, and release() later brings the count back
            // to 1. With a further user lower in the stack the count is 3, 1 differs from 2, and
            // the binding is shared as it is.
            if (leavingUsers == users - 1)
                found->second.renew(route.name, arguments);
            continue;
        }
        if (found != m_bindings.end() && found->second.install)
            found->second.install();
    }
}

Router::Page Router::open(const Route &route, const QVariantMap &arguments, const QList<Page> &leaving)
{
    install(route, arguments, leaving);
    // Ids only grow, so a closed page's id does not come to mean a later page; viewProperties()
    // gives an empty map for it.
    Page page{route.name, arguments, m_nextId++};
    QVariantMap properties;
    if (route.properties)
        properties = route.properties(arguments);
    m_properties[page.id] = properties;
    return page;
}

void Router::release(const QList<Page> &pages)
{
    // Latest page first, and each page's bindings in reverse order, so a
    // screen's controller goes before the frame's.
    for (auto page = pages.crbegin(); page != pages.crend(); ++page) {
        m_properties.erase(page->id);
        const Route *owner = route(page->name);
        if (!owner)
            continue;
        for (auto name = owner->bindings.crbegin(); name != owner->bindings.crend(); ++name) {
            int &users = m_bindingUsers[*name];
            // Goes on to the removal only when this page was the last user; the first test keeps
            // the count from dropping below 0.
            if (users <= 0 || --users > 0)
                continue;
            const auto found = m_bindings.find(*name);
            if (found != m_bindings.end() && found->second.remove)
                found->second.remove();
        }
    }
}

void Router::toNamed(const QString &name, const QVariantMap &arguments)
{
    const Route *target = lookUp(name);
    if (!target)
        return;
    // No leaving pages are passed, so a binding already in use is never renewed by a push.
    const Page page = open(*target, arguments);
    m_stack.append(page);
    emit pushed(page.id, target->view);
    emit currentRouteChanged();
}

void Router::offNamed(const QString &name, const QVariantMap &arguments)
{
    const Route *target = lookUp(name);
    if (!target)
        return;
    QList<Page> gone;
    if (!m_stack.isEmpty())
        gone.append(m_stack.last());
    // Opened before the old page is released, so the count of a binding both pages use goes 1, 2,
    // 1 and never reaches 0, which would remove it. On an empty stack nothing is released, but the
    // signal is still replaced().
    const Page page = open(*target, arguments, gone);
    if (!m_stack.isEmpty())
        m_stack.removeLast();
    m_stack.append(page);
    // The view drops the departing page first, then its controllers go.
    emit replaced(page.id, target->view);
    release(gone);
    emit currentRouteChanged();
}

void Router::offAllNamed(const QString &name, const QVariantMap &arguments)
{
    const Route *target = lookUp(name);
    if (!target)
        return;
    const Page page = open(*target, arguments, m_stack);
    // Must follow open(), which reads m_stack as the list of leaving pages. The exchange leaves
    // only the new page on the stack and hands over the old ones for release.
    const QList<Page> gone = std::exchange(m_stack, {page});
    emit cleared(page.id, target->view);
    release(gone);
    emit currentRouteChanged();
}

void Router::preload(const QString &name)
{
    // Uses route() and not lookUp(), so an unknown name is neither logged nor signalled.
    if (const Route *target = route(name); target && !target->view.isEmpty())
        emit preloadRequested(target->view);
}

void Router::back()
{
    if (m_stack.size() <= 1)
        return;
    const Page gone = m_stack.takeLast();
    emit popped();
    release({gone});
    emit currentRouteChanged();
}

QString Router::currentRoute() const
{
    return m_stack.isEmpty() ? QString() : m_stack.last().name;
}

int Router::depth() const
{
    return int(m_stack.size());
}

QVariantMap Router::arguments() const
{
    return m_stack.isEmpty() ? QVariantMap() : m_stack.last().arguments;
}

bool Router::isBindingInstalled(const QString &name) const
{
    const auto found = m_bindingUsers.find(name);
    return found != m_bindingUsers.end() && found->second > 0;
}

QVariantMap Router::viewProperties(quint64 pageId) const
{
    const auto found = m_properties.find(pageId);
    return found == m_properties.end() ? QVariantMap() : found->second;
}

Router &Router::current()
{
    if (installed)
        return *installed;
    // Stands in while no router is set: it has no routes, so navigating on it ends in
    // unknownRoute().
    static Router empty;
    return empty;
}

void Router::setCurrent(Router *router)
{
    installed = router;
}
