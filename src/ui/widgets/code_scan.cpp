#include "code_scan.h"

#include "core/router.h"

#include <QCoroSignal>
#include <QVariantMap>

#include <memory>

namespace {

const QString RequestArgument = QStringLiteral("request");

bool isOnStack(const Router &router, quint64 pageId)
{
    for (const Router::Page &page : router.stack()) {
        if (page.id == pageId)
            return true;
    }
    return false;
}

} // namespace

QString CodeScan::routeOf(Kind kind)
{
    return kind == Kind::ServerQr ? QrRoute : BarcodeRoute;
}

QCoro::Task<std::optional<QString>> CodeScan::ask(Kind kind)
{
    Router &router = Router::current();
    const QString route = routeOf(kind);
    if (!router.hasRoute(route))
        co_return std::nullopt;
    // Deleted later: the scanner's page may still draw what hangs on the
    // request during its exit transition.
    std::shared_ptr<CodeScanRequest> request(new CodeScanRequest(kind),
                                             [](CodeScanRequest *r) { r->deleteLater(); });
    router.toNamed(route, {{RequestArgument, QVariant::fromValue<QObject *>(request.get())}});
    if (router.stack().isEmpty() || router.currentRoute() != route)
        co_return std::nullopt;
    request->markOpened(&router, router.stack().last().id);
    if (!request->isAnswered())
        co_await qCoro(request.get(), &CodeScanRequest::answered);
    co_return request->code();
}

CodeScanRequest::CodeScanRequest(CodeScan::Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
}

CodeScanRequest::~CodeScanRequest() = default;

void CodeScanRequest::answer(std::optional<QString> code)
{
    if (m_code.give(std::move(code)))
        emit answered();
}

void CodeScanRequest::markOpened(Router *router, quint64 pageId)
{
    m_router = router;
    m_pageId = pageId;
    // The scanner connects to the router while it handles opened(): its
    // answer on leaving the page comes before this one, which only covers a
    // page that nobody answers from.
    emit opened();
    if (m_code.isGiven() || !router)
        return;
    connect(router, &Router::currentRouteChanged, this, [this] {
        if (m_router && !isOnStack(*m_router, m_pageId))
            answer(std::nullopt);
    });
}

CodeScanRequest *CodeScanRequest::fromArguments(const QVariantMap &arguments)
{
    return qobject_cast<CodeScanRequest *>(arguments.value(RequestArgument).value<QObject *>());
}
