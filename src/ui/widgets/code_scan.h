#pragma once

#include "ui/widgets/first_answer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Router;

// How a screen asks for one scanned code without knowing the scanner screen.
//
// CodeScan::ask() opens the kind's scanner route with a CodeScanRequest as
// the route's "request" argument and completes when the request is
// answered: with the code's text, or with nothing when the user went back.
// The scanner screen takes the request when its page opens, starts when the
// request says its page is open and answers it when it closes. A page that
// leaves the stack with its request unanswered answers it with nothing.
namespace CodeScan {

enum class Kind { Barcode = 0, ServerQr = 1 };

// The barcode scanner of the sale, item and quotation screens.
inline const QString BarcodeRoute = QStringLiteral("/barcode-scanner");
// The shop-server QR scanner of the sign-in screen.
inline const QString QrRoute = QStringLiteral("/qr-scanner");

QString routeOf(Kind kind);

// Opens the kind's scanner and waits for its answer. Nothing when the route
// is not in the table of Router::current() or its page did not open.
QCoro::Task<std::optional<QString>> ask(Kind kind);

} // namespace CodeScan

// One pending ask: what the scanner screen is given and answers.
class CodeScanRequest : public QObject
{
    Q_OBJECT

public:
    explicit CodeScanRequest(CodeScan::Kind kind, QObject *parent = nullptr);
    ~CodeScanRequest() override;

    CodeScan::Kind kind() const { return m_kind; }
    // The page opened for the request (null and 0 before opened()).
    Router *router() const { return m_router.data(); }
    quint64 pageId() const { return m_pageId; }

    bool isAnswered() const { return m_code.isGiven(); }
    std::optional<QString> code() const { return m_code.value(); }

    // The scanner's answer; only the first one counts.
    void answer(std::optional<QString> code);

    // The request's page `pageId` is open on `router`: emits opened(), then
    // answers nothing when the page leaves the stack unanswered.
    void markOpened(Router *router, quint64 pageId);

    // The request a scanner page was opened with (its "request" argument);
    // null when there is none.
    static CodeScanRequest *fromArguments(const QVariantMap &arguments);

signals:
    void opened();
    void answered();

private:
    CodeScan::Kind m_kind;
    QPointer<Router> m_router;
    quint64 m_pageId = 0;
    FirstAnswer<std::optional<QString>> m_code;
};
