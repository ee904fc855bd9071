#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// The result of building a PDF: on success the file's path or name and the
// bytes; on failure why, and no bytes.
struct ResponseModel {
    bool success = false;
    QString message;
    std::optional<QByteArray> bytes;
};

Q_DECLARE_METATYPE(ResponseModel)
