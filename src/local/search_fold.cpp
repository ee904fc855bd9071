/*
 * Replaces SQLite's LIKE on a connection with one that ignores case beyond ASCII, and offers the
 * same matching to C++ code. Pattern and text are both folded code point by code point; the
 * pattern is compiled into tokens, and matchTokens runs them over the text. SQL calls enter
 * through sqlLike, which keeps the compiled pattern between rows, and C++ calls through like, so
 * both follow the same wildcard rules. Folding changes case but keeps accents: "Ñ" matches "ñ",
 * not "n".
 */
#include "search_fold.h"

#include "store_indexes.h"

#include "models/app_exception.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <vector>

namespace SearchFold {

namespace {

// Pattern tokens beside the folded code points (never valid code points).
constexpr char32_t kAnyRun = 0xFFFFFFFFu; // "%"
constexpr char32_t kAnyOne = 0xFFFFFFFEu; // "_"
// Also serves as a token that no text can match, since decoding yields at most 21 bits.
constexpr char32_t kNoEscape = 0xFFFFFFFDu;

// Decodes UTF-8 into folded code points; a malformed byte stands for itself.
void decodeFolded(const unsigned char *s, int bytes, std::vector<char32_t> &out)
{
    out.clear();
    out.reserve(size_t(bytes));
    int i = 0;
    while (i < bytes) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? char32_t(b + 32) : char32_t(b));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        // The lead byte gives the number of bytes that follow and the top bits of the code point.
        // "Ñ" is C3 91: 0x03 shifted by 6, joined with 0x11, gives 0xD1, which folds to 0xF1, "ñ".
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            out.push_back(b);
            ++i;
            continue;
        }
        // The last byte of the sequence would be at i + extra, so a text cut short is caught
        // before anything past its end is read.
        if (i + extra >= bytes) {
            out.push_back(b);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char n = s[i + k];
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is consumed; the next round starts at the byte after it, so a
            // valid character there is still decoded.
            out.push_back(b);
            ++i;
            continue;
        }
        out.push_back(foldCodePoint(c));
        i += extra + 1;
    }
}

void compilePattern(const std::vector<char32_t> &folded, char32_t escape, std::vector<char32_t> &tokens)
{
    tokens.clear();
    tokens.reserve(folded.size());
    for (size_t i = 0; i < folded.size(); ++i) {
        const char32_t c = folded[i];
        // Tested before the wildcards, so an escaped "%" or "_" goes in as an ordinary code point,
        // which differs from the wildcard tokens.
        if (escape != kNoEscape && c == escape) {
            if (i + 1 >= folded.size()) {
                // A pattern that ends in its escape character matches nothing.
                tokens.assign(1, kAnyOne);
                tokens.push_back(kNoEscape);
                return;
            }
            tokens.push_back(folded[++i]);
        } else if (c == U'%') {
            // A run of "%" matches the same as one, so it is kept as a single token.
            if (tokens.empty() || tokens.back() != kAnyRun)
                tokens.push_back(kAnyRun);
        } else if (c == U'_') {
            tokens.push_back(kAnyOne);
        } else {
            tokens.push_back(c);
        }
    }
}

// Wildcard match with one back-track point: the last "%" seen. `at(i)`
// gives the folded code point of the text at i.
template<typename At>
bool matchTokens(const char32_t *p, size_t pn, size_t tn, At at)
{
    // For "%ab" on "aab", the first "a" matches and "b" then fails on the second; the run takes in
    // one more character and the match succeeds from there. Returning to the last "%" is enough,
    // as earlier parts already matched as far left as they can.
    size_t pi = 0;
    size_t ti = 0;
    size_t runP = size_t(-1);
    size_t runT = 0;
    while (ti < tn) {
        if (pi < pn && p[pi] == kAnyRun) {
            runP = pi++;
            runT = ti;
        } else if (pi < pn && (p[pi] == kAnyOne || p[pi] == at(ti))) {
            ++pi;
            ++ti;
        } else if (runP != size_t(-1)) {
            pi = runP + 1;
            ti = ++runT;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be "%", which also matches
    // nothing.
    while (pi < pn && p[pi] == kAnyRun)
        ++pi;
    return pi == pn;
}

bool matchTokens(const char32_t *p, size_t pn, const char32_t *t, size_t tn)
{
    return matchTokens(p, pn, tn, [t](size_t i) { return t[i]; });
}

// Plain ASCII text (most product names and codes) is matched on its bytes,
// folded as they are read; any other text is decoded first.
bool matchUtf8(const char32_t *p, size_t pn, const unsigned char *text, int bytes, std::vector<char32_t> &buffer)
{
    bool ascii = true;
    for (int i = 0; i < bytes && ascii; ++i)
        ascii = text[i] < 0x80;
    if (ascii) {
        return matchTokens(p, pn, size_t(bytes), [text](size_t i) {
            const unsigned char b = text[i];
            return char32_t(b >= 'A' && b <= 'Z' ? b + 32 : b);
        });
    }
    decodeFolded(text, bytes, buffer);
    return matchTokens(p, pn, buffer.data(), buffer.size());
}

void toFolded(const QString &text, std::vector<char32_t> &out)
{
    out.clear();
    for (const char32_t c : text.toUcs4())
        out.push_back(foldCodePoint(c));
}

struct CompiledPattern {
    char32_t escape = kNoEscape;
    std::vector<char32_t> tokens;
};

void deletePattern(void *p)
{
    delete static_cast<CompiledPattern *>(p);
}

// The pattern is the first argument and the text the second. Returning without setting a result
// gives SQL NULL.
void sqlLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return; // NULL
    const unsigned char *text = sqlite3_value_text(argv[1]);
    // Asked for after the text, because reading the text may convert the value to UTF-8 and so
    // change its length.
    const int textBytes = sqlite3_value_bytes(argv[1]);
    if (!text)
        return;

    thread_local std::vector<char32_t> buffer;
    char32_t escape = kNoEscape;
    if (argc == 3) {
        const unsigned char *esc = sqlite3_value_text(argv[2]);
        if (!esc)
            return;
        decodeFolded(esc, sqlite3_value_bytes(argv[2]), buffer);
        if (buffer.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = buffer.front();
    }

    // The pattern is compiled once per statement run (a bound value keeps
    // its compiled form from row to row); its text is read only then, as a
    // value bound as UTF-16 would be converted at every read.
    auto *compiled = static_cast<CompiledPattern *>(sqlite3_get_auxdata(ctx, 0));
    CompiledPattern local;
    // The kept form belongs to the pattern argument alone, so a different escape on a later row
    // needs a new compile.
    if (!compiled || compiled->escape != escape) {
        const unsigned char *pattern = sqlite3_value_text(argv[0]);
        const int patternBytes = sqlite3_value_bytes(argv[0]);
        if (!pattern)
            return;
        if (patternBytes > 50000) {
            sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
            return;
        }
        auto fresh = new CompiledPattern;
        fresh->escape = escape;
        decodeFolded(pattern, patternBytes, buffer);
        compilePattern(buffer, escape, fresh->tokens);
        // Copied before the hand-over: from sqlite3_set_auxdata on, SQLite owns `fresh` and may
        // already have freed it.
        local.escape = escape;
        local.tokens = fresh->tokens;
        sqlite3_set_auxdata(ctx, 0, fresh, deletePattern);
        // SQLite may have dropped it at once (a pattern that changes per row).
        compiled = static_cast<CompiledPattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!compiled)
            compiled = &local;
    }
    sqlite3_result_int(ctx, matchUtf8(compiled->tokens.data(), compiled->tokens.size(), text, textBytes, buffer));
}

} // namespace

char32_t foldCodePoint(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

QString fold(const QString &text)
{
    QList<uint> points = text.toUcs4();
    for (uint &c : points)
        c = foldCodePoint(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

// Only the text is folded here, so the needle must already have gone through fold; an unfolded
// capital in it would never match.
bool containsFolded(const QString &text, const QString &foldedNeedle)
{
    return fold(text).contains(foldedNeedle);
}

// A null pattern or text gives false, where the SQL function gives NULL. A null `escape` means
// that the pattern has no escape character.
bool like(const QString &pattern, const QString &text, QChar escape)
{
    if (pattern.isNull() || text.isNull())
        return false;
    std::vector<char32_t> folded;
    toFolded(pattern, folded);
    std::vector<char32_t> tokens;
    compilePattern(folded, escape.isNull() ? kNoEscape : foldCodePoint(escape.unicode()), tokens);
    toFolded(text, folded);
    return matchTokens(tokens.data(), tokens.size(), folded.data(), folded.size());
}

// The function belongs to this one connection, so each connection that searches needs its own
// call.
void installLike(QSqlDatabase &db)
{
    sqlite3 *connection = StoreIndexes::connectionHandle(db);
    if (!connection)
        throw DatabaseException(QStringLiteral("La conexión no es de SQLite"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // LIKE calls the function with two arguments and LIKE with ESCAPE calls it with three; both
    // are replaced so that they fold alike.
    for (const int args : {2, 3}) {
        if (sqlite3_create_function_v2(connection, "like", args, flags, nullptr, sqlLike, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw DatabaseException(QStringLiteral("No se pudo instalar la búsqueda: ")
                                    + QString::fromUtf8(sqlite3_errmsg(connection)));
    }
}

} // namespace SearchFold
