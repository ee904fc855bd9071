// The entry point: one running copy, the start-up of the stored operating
// mode, then the window at the first route.

#include "ui/app/app_shell.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/process_memory.h"
#include "shell/single_instance.h"
#include "shell/startup_sequence.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

struct Application {
    AppShell shell;
    SingleInstance *instance = nullptr;
    // --exit-after-first-frame: prints the time to the first frame and ends
    // (the start-up benchmark).
    bool exitAfterFirstFrame = false;
    QElapsedTimer sinceStart;
};

QCoro::Task<void> start(Application &app)
{
    const auto started = co_await app.shell.start();
    if (!started) {
        QCoreApplication::exit(1);
        co_return;
    }
    // The window is shown; its first frame comes from the event loop.
    QQuickWindow *window = app.shell.window();
    QObject::connect(app.instance, &SingleInstance::showRequested, window,
                     [window] { SingleInstance::bringToFront(window); });
    if (app.exitAfterFirstFrame) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&app] {
            QTextStream(stdout) << "first frame " << app.sinceStart.elapsed() << " ms" << Qt::endl;
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
    }
}

// Whether or not the running copy answered, this one ends with code 0.
QCoro::Task<void> handOver(quint16 port)
{
    co_await SingleInstance::sendShow(port);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    ProcessMemory::keepFreedMemory();
    Application *app = nullptr;
    QElapsedTimer sinceStart;
    sinceStart.start();

    QApplication qtApp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane POS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(POS_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // Another copy runs: bring it to the front and end here.
    SingleInstance instance;
    if (!instance.listen()) {
        QTimer::singleShot(0, [port = instance.port()] {
            detached(handOver(port), QStringLiteral("Error al avisar a la copia en ejecución"));
        });
        qtApp.exec();
        return 0;
    }

    StartupSequence::installLogging();

    // Qt's own dialog texts in Spanish.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QTranslator qtSpanish;
    if (qtSpanish.load(QStringLiteral("qt_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qtApp.installTranslator(&qtSpanish);

    app = new Application;
    app->sinceStart = sinceStart;
    app->instance = &instance;
    app->exitAfterFirstFrame = qtApp.arguments().contains(QStringLiteral("--exit-after-first-frame"));

    QTimer::singleShot(0, [app] { detached(start(*app), QStringLiteral("Error fatal en inicialización")); });
    const int code = qtApp.exec();

    delete app;
    Container::reset();
    return code;
}
