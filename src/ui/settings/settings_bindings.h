#pragma once

class Router;

// The settings screen and the error-log viewer: the binding
// "configurations" (the settings controller, re-created on each visit, with
// the printer services it needs) and the routes "/configurations" (framed)
// and "/error-logs" (full screen, same controller).
void registerSettingsBindings(Router &router);
