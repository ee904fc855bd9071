#pragma once

#include <memory>

class PosController;
class Router;

// The sale screen's route "/pos" (framed, view pos/PosView.qml) and its
// binding "pos". The binding registers the sale screen's controller
// permanently in the container group "session" (a sign-out drops it), so
// entering "/pos" again keeps the running controller with its carts, lists
// and tab; its start-up runs once, when it is first registered.
void registerPosBindings(Router &router);

// The registered sale screen controller, registering one when there is none
// (permanent, group "session", also as the SaleCart, owned by C++, deleted
// later) and connects it to the settings' announcements of the preferences
// it reads. Does not start it.
std::shared_ptr<PosController> registerPosController();
