#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>

// The application's named routes and the stack of open pages.
//
// A route names a screen: the QML view that draws it, the bindings that
// register its controllers when it opens, and a function that gives the
// view its properties (its controllers, looked up in the container) from
// the route's arguments. A binding is shared by name: it is installed when
// the first open page needs it and removed when the last page that needs it
// leaves the stack. Bindings of a new page are installed before those of the
// pages it replaces are removed. A binding with a `renew` step is made anew
// when a page that needs it replaces every page that used it (the frame
// gives each main screen a fresh controller of its own); a page pushed on
// top shares the one below.
//
// The QML root follows the stack through the signals (a StackView that
// pushes, replaces and pops); controllers and tests navigate through the
// Router alone. A signal that takes pages away is emitted before their
// bindings are removed, so the view can drop a page while its controller
// still exists. One instance per process, set by the start-up wiring.
class Router : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)

public:
    struct Binding {
        using Renew = std::function<void(const QString &route, const QVariantMap &arguments)>;
        Binding() = default;
        Binding(std::function<void()> install, std::function<void()> remove, Renew renew = {})
            : install(std::move(install)), remove(std::move(remove)), renew(std::move(renew))
        {
        }

        std::function<void()> install;
        std::function<void()> remove;
        // Optional: runs instead of nothing when the binding is installed
        // already and every page that uses it is being replaced; it is given
        // the route and arguments of the page that replaces them.
        Renew renew;
    };

    struct Route {
        QString name;
        // The view as a URL the QML engine loads ("qrc:/Pos/Ui/...qml").
        QString view;
        // Binding names, installed in this order.
        QStringList bindings;
        // The view's initial properties, built after the bindings ran.
        std::function<QVariantMap(const QVariantMap &arguments)> properties;
    };

    // One open page.
    struct Page {
        QString name;
        QVariantMap arguments;
        quint64 id = 0;
    };

    explicit Router(QObject *parent = nullptr);
    ~Router() override;

    void addBinding(const QString &name, Binding binding);
    void addRoute(Route route);
    bool hasRoute(const QString &name) const;
    QStringList routeNames() const;
    const Route *route(const QString &name) const;

    // Pushes a page on top of the current one.
    Q_INVOKABLE void toNamed(const QString &name, const QVariantMap &arguments = {});
    // Replaces the current page.
    Q_INVOKABLE void offNamed(const QString &name, const QVariantMap &arguments = {});
    // Replaces every open page.
    Q_INVOKABLE void offAllNamed(const QString &name, const QVariantMap &arguments = {});
    // Closes the current page; does nothing on the last one.
    Q_INVOKABLE void back();
    // Asks the view to load the route's view ahead (it is compiled in the
    // background while the current page keeps running), so that opening the
    // route later only builds the page. Nothing is opened, installed or
    // registered; an unknown name does nothing.
    Q_INVOKABLE void preload(const QString &name);

    QString currentRoute() const;
    int depth() const;
    QList<Page> stack() const { return m_stack; }
    // The arguments of the current page (empty when none).
    Q_INVOKABLE QVariantMap arguments() const;
    // Whether a binding is installed now.
    bool isBindingInstalled(const QString &name) const;

    // The view properties of an open page (called by the QML root when it
    // builds the page).
    Q_INVOKABLE QVariantMap viewProperties(quint64 pageId) const;

    static Router &current();
    // Not owned; nullptr restores a router with no routes.
    static void setCurrent(Router *router);

signals:
    // The QML root's instructions. `view` is the route's view URL.
    void pushed(quint64 pageId, const QString &view);
    void replaced(quint64 pageId, const QString &view);
    void cleared(quint64 pageId, const QString &view);
    void popped();
    void currentRouteChanged();
    // A name missing from the route table was asked for (nothing changes).
    void unknownRoute(const QString &name);
    // The view is asked to load `view` ahead of its first use.
    void preloadRequested(const QString &view);

private:
    // Null, after signalling unknownRoute, when the name has no route.
    const Route *lookUp(const QString &name);
    // `leaving`: the pages the new one replaces.
    Page open(const Route &route, const QVariantMap &arguments, const QList<Page> &leaving = {});
    void release(const QList<Page> &pages);
    void install(const Route &route, const QVariantMap &arguments, const QList<Page> &leaving);

    std::map<QString, Route> m_routes;
    std::map<QString, Binding> m_bindings;
    std::map<QString, int> m_bindingUsers;
    QList<Page> m_stack;
    std::map<quint64, QVariantMap> m_properties;
    quint64 m_nextId = 1;
};
