// The entry point: one running copy, the start-up of the stored operating
// mode, then the window at the first route.

#include "app/app_views.h"
#include "app/app_window.h"
#include "dialogs/dialog_service.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/router.h"
#include "printing/qr_cache_service.h"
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
    Router router;
    DialogService dialogs{nullptr};
    AppWindow window;
    SingleInstance *instance = nullptr;
    // --exit-after-first-frame: prints the time to the first frame and ends
    // (the start-up benchmark).
    bool exitAfterFirstFrame = false;
    QElapsedTimer sinceStart;
};

QCoro::Task<void> start(Application &app)
{
    const QString route = co_await StartupSequence::run();

    if (!app.window.load(app.router)) {
        QCoreApplication::exit(1);
        co_return;
    }
    QQuickWindow *window = app.window.window();
    QObject::connect(app.instance, &SingleInstance::showRequested, window,
                     [window] { SingleInstance::bringToFront(window); });
    co_await app.window.attachDesktopServices();
    // The receipt QR placeholders are only needed to print: cached once the
    // first frame is on screen, not before it.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        QTimer::singleShot(0, [] { QrCacheService::cacheQrImages(); });
    }, Qt::SingleShotConnection);
    if (app.exitAfterFirstFrame) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&app] {
            QTextStream(stdout) << "first frame " << app.sinceStart.elapsed() << " ms" << Qt::endl;
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
    }
    app.router.offAllNamed(route);
    window->showMaximized();
    window->requestActivate();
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
    Router::setCurrent(&app->router);
    DialogService::setQmlInstance(&app->dialogs);
    UiMessages::setCurrent(&app->dialogs);
    registerAppRoutes(app->router);

    QTimer::singleShot(0, [app] { detached(start(*app), QStringLiteral("Error fatal en inicialización")); });
    const int code = qtApp.exec();

    UiMessages::setCurrent(nullptr);
    DialogService::setQmlInstance(nullptr);
    Router::setCurrent(nullptr);
    delete app;
    Container::reset();
    return code;
}
