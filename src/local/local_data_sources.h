#pragma once

// Registers every local data source in the dependency container, each built
// at its first look-up on the shared database (modes 0 and 2). Registering
// again keeps what is registered.
void registerLocalDataSources();

// Drops the registrations made by registerLocalDataSources (tests, and the
// switch to client mode).
void removeLocalDataSources();
