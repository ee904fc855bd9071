#pragma once

#include <QSqlDatabase>
#include <QString>

// The case fold of every search: each letter's case folds alike on both
// sides (Ñ/ñ, É/é as well as A/a), accents are kept (é is not e). The store's
// LIKE and the screens' in-memory re-filters use this one fold, so a product
// a page lists is the product the screen keeps when it filters again.
namespace SearchFold {

// The simple Unicode case fold of one code point.
char32_t foldCodePoint(char32_t c);
// The text with every code point folded (its length in code points is kept).
QString fold(const QString &text);
// True when the folded text holds the folded needle.
bool containsFolded(const QString &text, const QString &foldedNeedle);

// SQL LIKE with that fold: "%" any run of characters, "_" exactly one, an
// optional ESCAPE character. Gives false for a NULL argument.
bool like(const QString &pattern, const QString &text, QChar escape = QChar());

// Installs the fold as the LIKE operator (with and without ESCAPE) of an
// open SQLite connection. Throws DatabaseException when it cannot.
void installLike(QSqlDatabase &db);

} // namespace SearchFold
