#pragma once

#include <QByteArray>
#include <QVariant>

#include <stdexcept>
#include <string>

// JSON text to and from QVariant. Integers stay qlonglong and doubles stay
// double (12 and 12.0 are different values); JSON null is an invalid QVariant.
//
// Every value read or written here is at most MaxDepth arrays and objects
// deep: deeper text fails to decode, and a deeper value fails to encode,
// both with ParseError, without recursing once per level of the input.
namespace Json {

inline constexpr int MaxDepth = 128;

class ParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws ParseError for text that is not JSON.
QVariant decode(const QByteArray &text);
// Empty QVariant when the text is not JSON.
QVariant tryDecode(const QByteArray &text, QString *error = nullptr);
// Compact JSON (no blanks). Invalid bytes in texts are replaced.
// DateTime and QDateTime values become ISO-8601 texts. Throws ParseError
// for a value nested deeper than MaxDepth.
QByteArray encode(const QVariant &value);
QString encodeToString(const QVariant &value);

// Writes a JSON object member by member, in the very bytes encode() gives
// for the map of the same members, without building the map. The members
// must come in the map's order (keys in QString order), each key once.
class ObjectWriter
{
public:
    ObjectWriter();
    // False when the member is not written as encode() writes it within a
    // map (a key beyond ASCII, a value encode() writes another way): the
    // writer is then of no further use, and the caller encodes the map.
    bool add(const QString &key, const QVariant &value);
    // The object's text: "{", the members, "}".
    QByteArray finish();

private:
    std::string m_out;
    bool m_failed = false;
};

} // namespace Json
