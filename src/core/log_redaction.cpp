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
// closing bracket.
const QRegularExpression &fieldPattern()
{
    static const QRegularExpression re(
        QStringLiteral("((?:\"|')?\\b(?:\\w*password\\w*|\\w*passwd\\w*|pwd|contraseña|clave|\\w*token|\\w*secret\\w*|"
                       "salt|api_?key|signing_?key|credentials?)(?:\"|')?\\s*[:=]\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*'|[^\\s,;&}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// "body: ..." / "cuerpo: ..." / "payload: ..." to the end of the line.
const QRegularExpression &bodyPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(\\b(?:request body|body|cuerpo|payload)\\s*[:=]\\s*)[^\\n]+"),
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
        result += QStringView(out).mid(last, match.capturedStart(2) - last);
        const QString value = match.captured(2);
        if (value == kHidden) {
            result += value;
        } else if (value.startsWith(QLatin1Char('"'))) {
            result += QLatin1Char('"') + kHidden + QLatin1Char('"');
        } else if (value.startsWith(QLatin1Char('\''))) {
            result += QLatin1Char('\'') + kHidden + QLatin1Char('\'');
        } else {
            result += kHidden;
        }
        last = match.capturedEnd(2);
    }
    result += QStringView(out).mid(last);
    return result;
}

} // namespace LogRedaction
