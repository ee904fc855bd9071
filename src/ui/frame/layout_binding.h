#pragma once

class Router;

// Adds the binding "layout" that every framed route lists first: it
// registers the frame's LayoutController (group "session") when none is
// registered, registers a new one for each main screen that replaces the
// framed pages (a page pushed on top shares the one below), and removes it
// when the last framed page leaves. Hands the screens the way to the frame
// (FrameLink::install).
void registerLayoutBinding(Router &router);
