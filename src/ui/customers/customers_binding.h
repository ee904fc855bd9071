#pragma once

#include <memory>

class CustomersController;
class Router;

// The customers screen's controller (untagged, permanent): made, registered
// and started on first use, then the same one every time.
std::shared_ptr<CustomersController> ensureCustomersController();

// The routes "/customers" (the list) and "/customer-form" (the form), both
// framed, over the one CustomersController.
void registerCustomersBindings(Router &router);
