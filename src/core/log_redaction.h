#pragma once

#include <QString>

// Hides secrets in text that goes into the error log or leaves it (the log
// viewer's copy, share and save): bearer and basic credentials, signed
// tokens, the values of password-, token-, secret- and key-like fields in
// JSON or key=value form, and request or reply bodies written after a
// "body:" label. What is hidden becomes "[oculto]"; the rest of the text is
// kept as it was.
namespace LogRedaction {

inline constexpr const char *Hidden = "[oculto]";

QString redact(const QString &text);

} // namespace LogRedaction
