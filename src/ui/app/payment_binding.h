#pragma once

class Router;

// Adds the route "/payment" (no frame; view PaymentView.qml with the
// properties "controller" (PaymentController) and "pos" (PosController))
// and its binding "payment": a PaymentController made for each visit from
// the route's `total`, and the PDF and printer services when missing (the
// printer service is made again when looked up after removal).
void registerPaymentBindings(Router &router);
