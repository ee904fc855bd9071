#pragma once

#include "metadata.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Helpers shared by every ApiResponse<T>, kept out of the template.
namespace EnvelopeFormat {

// The text of the exception being handled (call only inside a catch block):
// the message of our own errors, what() of any other std::exception.
QString currentErrorText();

// The value under "data"; throws FormatException when the key is absent
// (a key present with null is accepted).
QVariant dataOf(const QVariantMap &json);

struct Header {
    std::optional<Metadata> meta;
    bool success = true;
    QString message;
};
// "meta", "success" and "message" of an answer; throws FormatException.
Header readHeader(const QVariantMap &json);
void writeHeader(QVariantMap &out, const std::optional<Metadata> &meta, bool success, const QString &message);

[[noreturn]] void rethrowAsApiResponseError();

} // namespace EnvelopeFormat

// The envelope of a back-office or local-server answer.
template<typename T>
struct ApiResponse {
    T data{};
    std::optional<Metadata> meta;
    bool success = false;
    QString message;
    // The HTTP status the answer came with, where the caller tells refusals
    // apart by it (a write); 0 when no answer arrived or none was read.
    int status = 0;

    // Reads an answer; "data" goes through the converter. Every failure,
    // the converter's included, becomes a FormatException whose message starts
    // with "Error parsing ApiResponse: ".
    static ApiResponse fromJson(const QVariantMap &json, const std::function<T(const QVariant &)> &convert)
    {
        try {
            ApiResponse r;
            r.data = convert(EnvelopeFormat::dataOf(json));
            EnvelopeFormat::Header h = EnvelopeFormat::readHeader(json);
            r.meta = std::move(h.meta);
            r.success = h.success;
            r.message = std::move(h.message);
            return r;
        } catch (...) {
            EnvelopeFormat::rethrowAsApiResponseError();
        }
    }

    // "data" (the converter applied to data), "meta" when set, "success", "message".
    QVariantMap toJson(const std::function<QVariant(const T &)> &convert) const
    {
        QVariantMap out;
        out.insert(QStringLiteral("data"), convert(data));
        EnvelopeFormat::writeHeader(out, meta, success, message);
        return out;
    }
};
