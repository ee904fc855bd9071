#pragma once

#include "models/establishment.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class EstablishmentRepository;
class Logger;
class Router;

// The branch selection screen ("/establishment-list"): the tenant's
// branches, reloaded by a pull; tapping one stores it on the device
// (preferences "establishmentId" and "establishmentName") and opens the
// first screen the user may use.
class EstablishmentsListController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /establishment-list")

    // Each entry: {"remoteId" (absent when none), "description", "address"}.
    Q_PROPERTY(QVariantList establishments READ establishmentsModel NOTIFY establishmentsChanged)
    Q_PROPERTY(int total READ total NOTIFY establishmentsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    struct Timings {
        int snackbarDelay = 500; // ms before a message is shown
    };

    static inline const QString Route = QStringLiteral("/establishment-list");

    explicit EstablishmentsListController(std::shared_ptr<EstablishmentRepository> repository,
                                          QObject *parent = nullptr);
    ~EstablishmentsListController() override;

    void setTimings(Timings timings) { m_timings = timings; }

    // The first load, started on the next turn of the event loop.
    void onInit();

    QList<Establishment> establishments() const { return m_establishments; }
    QVariantList establishmentsModel() const;
    int total() const { return int(m_establishments.size()); }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }

    // The id stored for a branch: its remote id, else in modes 0 and 2 (the
    // list comes from the back office itself) its id; none otherwise.
    static std::optional<qint64> backOfficeIdOf(const Establishment &branch, qint64 mode);

    QCoro::Task<void> loadEstablishments();
    QCoro::Task<void> refreshData();
    QCoro::Task<void> selectEstablishment(Establishment branch);

    // For the view.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void select(int index);

signals:
    void establishmentsChanged();
    void isLoadingChanged();
    void isRefreshingChanged();

private:
    void setLoading(bool on);
    void setRefreshing(bool on);
    void safeShowSnackbar(const QString &message, int type);

    Timings m_timings;
    std::shared_ptr<EstablishmentRepository> m_repository;
    std::shared_ptr<Logger> m_logger;
    QList<Establishment> m_establishments;
    bool m_isLoading = false;
    bool m_isRefreshing = false;
};
