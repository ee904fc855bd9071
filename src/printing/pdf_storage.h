#pragma once

#include "models/document.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The PDFs kept for viewing and sharing: the application documents folder +
// "/documents/" + a kind folder ("ticket" for receipts, "pdf" for A4), one
// file per document named series + "-" + number + ".pdf".
//
// The name comes from outside data, so it keeps only [A-Za-z0-9._-] (no
// separators, no ".." runs) and the file's canonical path must stay inside
// its folder. A stored file is used only while it is newer than the
// document's last change; an older one is rebuilt by the caller.
namespace PdfStorage {

// The kind folder ("/" separators).
QString folder(const QString &kind);

// The safe file name of a document's PDF, or none when nothing usable is
// left of its series and number.
std::optional<QString> fileName(const Document &document);
// `name` reduced to [A-Za-z0-9._-] with every ".." run made a single "."; none
// when the result is empty, "." or "..".
std::optional<QString> safeName(const QString &name);

// The full path of `name` in the kind folder, or none when the name is not
// safe or would land outside the folder.
std::optional<QString> pathFor(const QString &name, const QString &kind);

// The stored file of the document, when present, not empty and written
// after the document last changed; none otherwise.
std::optional<QString> existing(const Document &document, const QString &kind);

// Writes the bytes as the document's file (creating the folder, replacing an
// older file) and gives its path. Throws AppException with "No se pudo
// guardar el PDF: " + the cause.
QString save(const QByteArray &bytes, const Document &document, const QString &kind);

// The same for a file named by its caller (a quotation's prefix-number
// name): `name` goes through safeName first; `changedAt` is the record's
// last change (an older stored file counts as absent).
std::optional<QString> existingNamed(const QString &name, const QString &kind, const DateTime &changedAt);
// Throws AppException as save does.
QString saveNamed(const QByteArray &bytes, const QString &name, const QString &kind);
// Cash report files: the application documents folder + "/cash_reports".
QString cashReportsFolder();
// A cash report's file name: every character other than an ASCII letter or
// digit, "_", a blank, "." or "-" becomes "_" (so no separator, colon or
// accented letter survives); none when nothing is left or the name is "."
// or "..".
std::optional<QString> cashReportName(const QString &name);
// Writes a cash report (creating the folder, replacing a file of the same
// name) and gives its absolute path. Throws AppException "No se pudo crear
// el archivo" / "El archivo se creó pero está vacío" / the write's cause.
QString saveCashReport(const QByteArray &bytes, const QString &name);

// The path as the platform writes it (for messages and the share sheet).
QString nativePath(const QString &path);

} // namespace PdfStorage
