#pragma once

class Router;

// The route "/categories" (framed): its binding starts the process's one
// CategoriesController (permanent) and the view is CategoriesView.
void registerCategoriesBindings(Router &router);
