#pragma once

class Router;

// The routes "/items" (the products list, framed) and "/item-form" (the item
// form, framed), with the binding that registers the items controller.
void registerItemsBindings(Router &router);
