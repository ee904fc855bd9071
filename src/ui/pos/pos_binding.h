#pragma once

class Router;

// The sale screen's route "/pos" (framed, view posview/PosView.qml) and its
// binding "pos": registers the sale screen's controller permanently (group
// "session") with its companions, once per session.
void registerPosBindings(Router &router);
