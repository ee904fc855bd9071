#pragma once

// The application a test wires as main does (DependencyInjection::init) is
// online whatever the machine's network interfaces: a machine with only a
// loopback interface, where the platform reports no connection, runs the
// same sign-in, downloads and synchronisations. A test of what the
// application does offline gives its controllers a ScriptedConnectivitySource
// of its own instead.

#include "scripted_connectivity.h"

#include "shell/dependency_injection.h"

#include <memory>

namespace TestSupport {

inline void wireOnline()
{
    DependencyInjection::setConnectivitySource([] { return std::make_unique<ScriptedConnectivitySource>(true); });
}

// Back to the platform's connectivity, for whatever runs after the test.
inline void wirePlatformConnectivity()
{
    DependencyInjection::setConnectivitySource(nullptr);
}

} // namespace TestSupport
