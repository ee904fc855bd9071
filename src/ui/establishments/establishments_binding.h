#pragma once

class Router;

// Adds the "/establishment-list" route and its binding.
void registerEstablishmentBindings(Router &router);
