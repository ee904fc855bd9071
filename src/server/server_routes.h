#pragma once

class RouteWrapper;

// Adds the routes of every resource (documents, cash, quotations, items,
// categories, persons, users, configuration, catalogues, identity look-ups,
// company, establishments, series) to `wrapper`, in mount order.
void registerServerRoutes(RouteWrapper &wrapper);

// Adds registerServerRoutes to every LocalServerService of the process.
// Called once by the start-up wiring of server mode; calling it again does
// nothing.
void installServerRoutes();
