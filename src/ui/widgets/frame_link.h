#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The frame around the main screens as the screens see it, without knowing
// its class. The frame owns one link and installs, through its wiring, how
// to reach the link of the frame registered now and how to find the first
// screen after sign-in. A screen tells the frame which route it shows; the
// frame asks, through its link, what a screen wired to it does (the sale
// screen's reset, the documents list's mode).
class FrameLink : public QObject
{
    Q_OBJECT

public:
    struct FirstRoute {
        QString route;
        QVariantMap arguments;
    };
    // What the frame's wiring hands over.
    struct Source {
        // The link of the frame registered now; null when none is.
        std::function<FrameLink *()> current;
        // Registers a frame when none is, loads the signed-in user and gives
        // the first route the user's menu opens.
        std::function<QCoro::Task<FirstRoute>()> firstRoute;
    };
    static void install(Source source);

    // `view`: the frame's object the framed views draw ("layout").
    explicit FrameLink(QObject *view);

    QObject *view() const { return m_view; }

    // The link of the frame registered now, and its view; null when none.
    static FrameLink *current();
    static QObject *currentView();
    // A main screen, once its first frame is drawn, tells the frame the
    // route it shows: the frame shows the route's menu and highlights its
    // entry. Nothing when no frame is registered.
    static void screenShown(const QString &route, const QVariantMap &arguments = {});
    // The first screen after sign-in or start-up: "/pos" (the failure
    // logged) when it cannot be determined.
    static QCoro::Task<FirstRoute> firstRoute();
    // Opens firstRoute() in place of the current page.
    static QCoro::Task<void> openFirstRoute();

signals:
    // To the frame: see screenShown.
    void routeShown(const QString &route, const QVariantMap &arguments);
    // From the frame: the sale screen resets its category choice (the "POS"
    // entry and "Regresar").
    void posResetRequested();
    // From the frame: a documents screen that stays open switches its list
    // ("C.P.E" and "N. Ventas"); `mode` is empty when the entry has none.
    void documentsModeRequested(const QString &mode);
    // From the frame: a synchronisation finished, the sale screen reloads
    // the user's permissions.
    void userPermissionsReloadRequested();

private:
    QObject *m_view;
};
