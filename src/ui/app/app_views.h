#pragma once

#include <QList>
#include <QString>

class Router;

// The route table: every screen of the application by its route name.
//
// registerAppRoutes adds all fourteen routes. A screen that is not built
// yet shows a placeholder page with its title; each screen's own
// register<Area>Bindings, called afterwards, replaces its route with the
// real view and bindings. The frame's binding ("LayoutBinding") registers
// the layout controller in the "session" group, so logout drops it with the
// rest of the signed-in session.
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

// The view URL of the placeholder page.
QString placeholderView();
