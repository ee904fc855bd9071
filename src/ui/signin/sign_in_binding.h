#pragma once

class Router;

// Adds the "/sign-in" route and its binding (the controller, built at its
// first look-up, removed when the route leaves).
void registerSignInBindings(Router &router);
