#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class ConnectivityService;
class Router;
class SyncService;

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

// The state of the frame around the main screens: the menu of the sidebar
// or bottom bar, the highlighted entry, the section, the signed-in user and
// the company, the clock, the connectivity and sync badges, and logout.
// Registered by the frame's binding ("layout") in the container group
// "session"; every main screen's controller calls setIndexFromRoute once its
// first frame is drawn.
class LayoutController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la navegación")

    Q_PROPERTY(QVariantList visibleMenuItems READ visibleMenuItems NOTIFY visibleMenuItemsChanged)
    Q_PROPERTY(QStringList userModules READ userModules NOTIFY userChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex WRITE setHoveredIndex NOTIFY hoveredIndexChanged)
    Q_PROPERTY(Module currentModule READ currentModule NOTIFY currentModuleChanged)
    Q_PROPERTY(bool isSidebarOpen READ isSidebarOpen NOTIFY isSidebarOpenChanged)
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY preferencesLoaded)
    Q_PROPERTY(QString establishmentName READ establishmentName NOTIFY preferencesLoaded)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userType READ userType NOTIFY userChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY companyChanged)
    Q_PROPERTY(QString companyLogo READ companyLogo NOTIFY companyChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(QString currentTime READ currentTime NOTIFY clockChanged)
    Q_PROPERTY(QString currentDate READ currentDate NOTIFY clockChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY clockChanged)
    Q_PROPERTY(QString fullGreeting READ fullGreeting NOTIFY greetingChanged)
    Q_PROPERTY(bool syncAvailable READ syncAvailable NOTIFY syncChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY syncChanged)
    Q_PROPERTY(double syncProgress READ syncProgress NOTIFY syncChanged)
    Q_PROPERTY(bool showSyncSuccess READ showSyncSuccess NOTIFY syncChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isLoggingOut READ isLoggingOut NOTIFY isLoggingOutChanged)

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
    // Loads the company's name and logo (three attempts). Never throws.
    QCoro::Task<void> fetchCompanyData();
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
    Q_INVOKABLE void triggerFullSync();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void showHelp();
    // The top bar's user menu: "profile", "update", "version" or "logout".
    Q_INVOKABLE void onUserMenuSelected(const QString &value);

    QList<LayoutItem> visibleItems() const { return m_visible; }
    QVariantList visibleMenuItems() const;
    QStringList userModules() const { return m_userModules; }
    int selectedIndex() const { return m_selectedIndex; }
    int hoveredIndex() const { return m_hoveredIndex; }
    void setHoveredIndex(int index);
    Module currentModule() const { return m_currentModule; }
    bool isSidebarOpen() const { return m_isSidebarOpen; }
    int selectedMode() const { return m_selectedMode; }
    QString establishmentName() const { return m_establishmentName; }
    QString userName() const { return m_userName; }
    QString userType() const { return m_userType; }
    QString companyName() const { return m_companyName; }
    QString companyLogo() const { return m_companyLogo; }
    QString appVersion() const { return m_appVersion; }
    QString currentTime() const { return m_currentTime; }
    // Today as dd/MM/yyyy, taken with the clock.
    QString currentDate() const { return m_currentDate; }
    QString greeting() const;
    QString fullGreeting() const;
    static QString greetingFor(int hour);
    static QString fullGreetingFor(int hour, const QString &userName);
    bool syncAvailable() const { return m_syncAvailable; }
    bool isSyncing() const { return m_isSyncing; }
    double syncProgress() const { return m_syncProgress; }
    bool showSyncSuccess() const { return m_showSyncSuccess; }
    bool isConnected() const;
    bool isLoggingOut() const { return m_isLoggingOut; }

    // Runs one clock tick now (tests, and the timer).
    void tick();

signals:
    void visibleMenuItemsChanged();
    void userChanged();
    void selectedIndexChanged();
    void hoveredIndexChanged();
    void currentModuleChanged();
    void isSidebarOpenChanged();
    void preferencesLoaded();
    void companyChanged();
    void appVersionChanged();
    void clockChanged();
    void greetingChanged();
    void syncChanged();
    void isConnectedChanged();
    void isLoggingOutChanged();
    // The section switch asks the view to take the keyboard focus away.
    void focusDropRequested();
    // The sale screen's controller resets its category choice (the "POS"
    // entry and "Regresar").
    void posResetRequested();
    // A documents screen that stays open switches its list ("C.P.E" and
    // "N. Ventas"); `mode` is empty when the entry has none.
    void documentsModeRequested(const QString &mode);
    // A synchronisation finished: the sale screen reloads the user's
    // permissions.
    void userPermissionsReloadRequested();
    // The top bar's version entry: the frame shows its help note.
    void helpRequested();

private:
    void startFrom(const LayoutController &previous);
    void showMenuOfFramedRoute();
    void initializeModules();
    void setVisible(const QList<LayoutItem> &items);
    void setSelectedIndex(int index);
    void setCurrentModule(Module module);
    void setLoggingOut(bool value);
    bool showsSubMenu() const;
    void initSyncListener();
    void initConnectivityListener();
    void onConnectivitySettled(bool connected);
    void raiseSyncSuccess();
    void setSyncState(bool syncing, double progress);
    void clearPosContextAfterFrame(Module module);
    QCoro::Task<void> runFullSync();
    QCoro::Task<void> runLogout();
    QCoro::Task<void> runUpdateCheck();

    Timings m_timings;
    QList<LayoutItem> m_visible;
    QStringList m_userModules;
    int m_selectedIndex = 0;
    int m_hoveredIndex = -1;
    Module m_currentModule = Module::pos;
    bool m_isSidebarOpen = false;
    int m_selectedMode = 1;
    QString m_establishmentName;
    QString m_userName;
    QString m_userType;
    QString m_companyName;
    QString m_companyLogo;
    QString m_appVersion = QStringLiteral("Zorvane POS");
    QString m_currentTime;
    QString m_currentDate;
    int m_currentHour = -1;
    bool m_syncAvailable = false;
    bool m_isSyncing = false;
    double m_syncProgress = 0;
    bool m_showSyncSuccess = false;
    bool m_isLoggingOut = false;
    std::optional<bool> m_lastConnectionStatus;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<SyncService> m_sync;
    QTimer m_clock;
    QTimer m_badge;
    bool m_started = false;
    bool m_seeded = false;
    QString m_framedRoute;
    QVariantMap m_framedArguments;
};
