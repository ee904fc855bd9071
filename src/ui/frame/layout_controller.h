#pragma once

#include "frame_account.h"
#include "frame_clock.h"
#include "frame_sync_status.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>

class FrameLink;

// One menu entry of the frame's sidebar or bottom bar.
struct LayoutItem {
    QString icon;      // standard icon name, drawn when there is no svgIcon
    QString svgIcon;   // asset name ("pos.svg"); empty for none
    QString title;     // label; the section switch recognises entries by it
    QString route;     // a route, or "BACK_TO_HOME" / "SHOW_*_OPTIONS"
    QString moduleValue; // grant needed to see a main-menu entry; empty: none
    QVariantMap arguments;

    // {"icon", "svgIcon", "title", "route", "moduleValue", "arguments"}
    QVariantMap toVariantMap() const;
};

// The frame around the main screens: the menu of the sidebar or bottom bar,
// the highlighted entry and the section, with its parts: the clock and
// greeting (`clock`), the connectivity and sync badges (`syncStatus`), and
// the signed-in user and company with the user menu and logout (`account`).
// Registered by the frame's binding ("layout") in the container group
// "session"; the screens reach it through its FrameLink only.
class LayoutController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la navegación")

    Q_PROPERTY(QVariantList visibleMenuItems READ visibleMenuItems NOTIFY visibleMenuItemsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex WRITE setHoveredIndex NOTIFY hoveredIndexChanged)
    Q_PROPERTY(Module currentModule READ currentModule NOTIFY currentModuleChanged)
    Q_PROPERTY(bool isSidebarOpen READ isSidebarOpen NOTIFY isSidebarOpenChanged)
    Q_PROPERTY(FrameClock *clock READ clock CONSTANT)
    Q_PROPERTY(FrameSyncStatus *syncStatus READ syncStatus CONSTANT)
    Q_PROPERTY(FrameAccount *account READ account CONSTANT)

public:
    enum class Module { pos, documents, items, customers, categories, quotations };
    Q_ENUM(Module)

    // The waits of the frame (tests shorten them).
    struct Timings {
        std::chrono::milliseconds clockInterval{1000};
        std::chrono::milliseconds badgeDuration{3000};
        std::chrono::milliseconds badgeDelay{500};
        std::chrono::milliseconds companyRetry{2000};
    };

    static inline const QString BackToHome = QStringLiteral("BACK_TO_HOME");
    static inline const QString ShowDocuments = QStringLiteral("SHOW_DOCUMENTS_OPTIONS");
    static inline const QString ShowProducts = QStringLiteral("SHOW_PRODUCTS_OPTIONS");
    // The container group of a signed-in session's controllers.
    static inline const QString SessionGroup = QStringLiteral("session");

    explicit LayoutController(QObject *parent = nullptr);
    ~LayoutController() override;

    // The registered instance, registering (in the group "session") and
    // starting one when none is. `route` (with its arguments) is the page
    // the new controller frames, when it is not yet the router's current
    // one: its menu and highlight are set for it once the user is loaded.
    // A new controller that replaces `previous` starts with its user, grants
    // and company (its menu shows at once) and loads them anew.
    static std::shared_ptr<LayoutController> ensureRegistered(const QString &route = QString(),
                                                              const QVariantMap &arguments = {},
                                                              const LayoutController *previous = nullptr);
    // Hands the screens the way to the registered frame's link and to the
    // first route after sign-in (FrameLink); ensureRegistered does it too.
    static void installFrameLink();
    // Timings for the instances made from now on (and the current one).
    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings);

    // Starts the clock, the connectivity and sync listeners, the company and
    // the user; reads the preferences "selectedMode" and "establishmentName".
    void onInit();
    // Stops the clock and the badge timer.
    void onClose();

    // The three fixed menus.
    static QList<LayoutItem> menuItems();
    static QList<LayoutItem> documentsMenuItems();
    static QList<LayoutItem> productsMenuItems();

    // Loads the signed-in user (preference "remoteUserId"), the grants and
    // the menu; what is shown stays until they are in. Never throws.
    QCoro::Task<void> fetchUserData();
    // The first route to open after sign-in and its arguments: the action
    // words of the sub-menu entries are opened as the section switch opens
    // them ("/documents" with {"mode": "electronic"}, "/items").
    QString initialRoute() const;
    QVariantMap initialRouteArguments() const;
    // Shows the menu of the route's section and highlights its entry. Without
    // arguments, the current page's arguments are used when `route` is the
    // current route.
    Q_INVOKABLE void setIndexFromRoute(const QString &route, const QVariantMap &arguments = {});
    Q_INVOKABLE void showDocumentsSidebar();
    Q_INVOKABLE void showProductsSidebar();
    // The section switch of the sidebar and the bottom bar.
    Q_INVOKABLE void changeSection(int index);
    Q_INVOKABLE void closeSidebar();

    QList<LayoutItem> visibleItems() const { return m_visible; }
    QVariantList visibleMenuItems() const;
    int selectedIndex() const { return m_selectedIndex; }
    int hoveredIndex() const { return m_hoveredIndex; }
    void setHoveredIndex(int index);
    Module currentModule() const { return m_currentModule; }
    bool isSidebarOpen() const { return m_isSidebarOpen; }
    FrameClock *clock() const { return m_clock; }
    FrameSyncStatus *syncStatus() const { return m_syncStatus; }
    FrameAccount *account() const { return m_account; }
    // What the screens reach the frame through (and the frame them).
    FrameLink *link() const { return m_link; }

signals:
    void visibleMenuItemsChanged();
    void selectedIndexChanged();
    void hoveredIndexChanged();
    void currentModuleChanged();
    void isSidebarOpenChanged();
    // The section switch asks the view to take the keyboard focus away.
    void focusDropRequested();

private:
    void startFrom(const LayoutController &previous);
    void showMenuOfFramedRoute();
    void initializeModules();
    void setVisible(const QList<LayoutItem> &items);
    void setSelectedIndex(int index);
    void setCurrentModule(Module module);
    bool showsSubMenu() const;
    void clearPosContextAfterFrame(Module module);

    Timings m_timings;
    FrameLink *m_link;
    FrameClock *m_clock;
    FrameSyncStatus *m_syncStatus;
    FrameAccount *m_account;
    QList<LayoutItem> m_visible;
    int m_selectedIndex = 0;
    int m_hoveredIndex = -1;
    Module m_currentModule = Module::pos;
    bool m_isSidebarOpen = false;
    bool m_started = false;
    bool m_seeded = false;
    QString m_framedRoute;
    QVariantMap m_framedArguments;
};
