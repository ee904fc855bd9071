#include "log_redaction.h"

#include <QRegularExpression>

namespace LogRedaction {

namespace {

const QString kHidden = QString::fromLatin1(Hidden);

// "Bearer abc.def", "Basic dXNlcjpwYXNz".
const QRegularExpression &bearerPattern()
{
    static const QRegularExpression re(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9\\-._~+/]+=*"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A signed token in any context (header.payload.signature, base64url).
const QRegularExpression &jwtPattern()
{
    static const QRegularExpression re(QStringLiteral("\\beyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    return re;
}

// A secret-like field name followed by ":" or "=" and its value: a quoted
// text, or everything up to a blank, a comma, a semicolon, "&" or a
// closing bracket. Group 2 is the name, group 4 the value.
const QRegularExpression &fieldPattern()
{
    static const QRegularExpression re(
        QStringLiteral("((?:\"|')?\\b(\\w*password\\w*|\\w*passwd\\w*|pwd|contraseña|clave|\\w*token|\\w*secret\\w*|"
                       "salt|api_?key|signing_?key|credentials?)(?:\"|')?\\s*([:=])\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*'|[^\\s,;&}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Whether an unquoted value after "token:" is a token rather than the next
// word of a sentence ("Error al refrescar token: Error HTTP 401").
bool looksLikeToken(const QString &value)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    return value.size() >= 16 || value.contains(digit);
}

// "body: {...}" / "cuerpo: [...]" / "payload: \"...\"" to the end of the
// line: a body's content (a description such as "Map (12 bytes)" stays).
const QRegularExpression &bodyPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(\\b(?:request body|body|cuerpo|payload)\\s*[:=]\\s*)[\\[{\"'][^\\n]*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

QString redact(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    out.replace(bodyPattern(), QStringLiteral("\\1") + kHidden);
    out.replace(bearerPattern(), QStringLiteral("\\1 ") + kHidden);
    out.replace(jwtPattern(), kHidden);

    // Field values keep their quotes, so JSON stays JSON.
    QString result;
    result.reserve(out.size());
    qsizetype last = 0;
    auto it = fieldPattern().globalMatch(out);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(out).mid(last, match.capturedStart(4) - last);
        const QString value = match.captured(4);
        const bool tokenName = match.captured(2).endsWith(QLatin1String("token"), Qt::CaseInsensitive);
        const bool quoted = value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''));
        if (tokenName && !quoted && match.captured(3) == QLatin1String(":") && !looksLikeToken(value)) {
            result += value;
        } else if (value == kHidden) {
            result += value;
        } else if (value.startsWith(QLatin1Char('"'))) {
            result += QLatin1Char('"') + kHidden + QLatin1Char('"');
        } else if (value.startsWith(QLatin1Char('\''))) {
            result += QLatin1Char('\'') + kHidden + QLatin1Char('\'');
        } else {
            result += kHidden;
        }
        last = match.capturedEnd(4);
    }
    result += QStringView(out).mid(last);
    return result;
}

} // namespace LogRedaction
