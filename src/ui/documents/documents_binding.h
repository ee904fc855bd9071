#pragma once

#include <memory>

class DocumentsController;
class Router;

// The DocumentsController of the session: the registered one, else a new
// one registered as permanent in the group "session" (owned by C++).
std::shared_ptr<DocumentsController> registerDocumentsController();

// Adds the route "/documents" (framed; view DocumentsView.qml with the
// properties "controller" and "layout") and its binding "documents": the
// PDF and printer services when missing and the session's controller, kept
// between visits. The route's arguments {"mode": "all"|"electronic"|
// "notes"} start the controller on its first visit and set its mode on
// later ones; the frame's menu switches the mode while the screen is open.
void registerDocumentsBindings(Router &router);
