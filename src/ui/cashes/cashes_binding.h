#pragma once

class Router;

// Adds the route "/cashes" (in the frame of the main screens; view
// CashesView.qml with the properties "controller" (CashesController) and
// "layout") and its binding "cashes": the cash controller shared with the
// sale screen (made when the sale screen has not made it yet) and the PDF
// service when none is registered.
void registerCashesBindings(Router &router);
