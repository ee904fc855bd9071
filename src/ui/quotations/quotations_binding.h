#pragma once

#include <memory>

class QuotationsController;
class Router;

// The quotations list "/quotations" (framed, binding "quotations": its
// controller registered permanently in the group "session", started once)
// and the quotation form "/quotation-form" (not framed, binding
// "quotation-form": a new form controller for every opening, started with
// the route arguments {"mode": "create"|"edit", "quotation": Quotation}).
void registerQuotationsBindings(Router &router);

// The registered list controller, registering (not starting) one when there
// is none.
std::shared_ptr<QuotationsController> registerQuotationsController();
