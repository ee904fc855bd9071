#pragma once

class Router;

// Adds the "/splash" route (argument "shouldInitialize") and its binding,
// which registers one SplashController for the route's life.
void registerSplashBindings(Router &router);
