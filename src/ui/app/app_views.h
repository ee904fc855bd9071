#pragma once

#include <QList>
#include <QString>

class Router;

// The route table: every screen of the application by its route name.
//
// registerAppRoutes adds all fourteen routes. A screen that is not built
// yet shows a placeholder page with its title; each screen's own
// register<Area>Bindings, called at the end, replaces its route with the
// real view and bindings. Framed routes list the frame's binding ("layout")
// first: it registers the layout controller in the "session" group, so
// logout drops it with the rest of the signed-in session.
struct AppRoute {
    QString name;
    // The screen's Spanish title (shown by its placeholder).
    QString title;
    // Drawn inside the frame of the main screens.
    bool framed = false;
};

// In the table's order.
const QList<AppRoute> &appRoutes();

void registerAppRoutes(Router &router);

// The view URLs of the placeholder pages (alone, and inside the frame).
QString placeholderView();
QString framedPlaceholderView();
