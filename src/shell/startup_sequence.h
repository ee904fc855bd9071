#pragma once

#include <QCoroTask>
#include <QString>

// The start-up of the application before its window shows a page: the
// steps of main that do not draw anything, so that tests and the entry
// point run the same sequence.
namespace StartupSequence {

// The logger registered in the container, Qt's own warnings and errors
// routed to it, and uncaught exceptions logged before the process ends.
void installLogging();

// Everything the first route needs, in order: the credential store loaded
// (the token is read synchronously afterwards), the installation settings'
// back-office address, the wiring of the stored mode, the start-up
// initialiser (registered and awaited), the shop server of mode 2 (started,
// "isServerRunning" stored). Gives the first route. Any failure is logged as "Error fatal en inicialización" and gives
// "/sign-in"; what was registered before it stays registered.
QCoro::Task<QString> run();

// "/splash" when the stored access token is valid and a mode is chosen,
// else "/sign-in".
QString firstRoute();

} // namespace StartupSequence
