#pragma once

#include <QDateTime>
#include <QString>
#include <QVarLengthArray>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include <simdjson.h>

#include "core/models/modelreaderror.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

// The reading rules shared by the model readers, on the values of a reply's
// document as simdjson parsed it, read in place. Each takes the object and a
// key and throws ModelReadError naming that key when the value is of the
// wrong kind, so a reader either reads a whole model or nothing.
namespace ReadFields {

using Element = simdjson::dom::element;

// A key a reader asks for: its text, and its length and first seven bytes in
// one word, worked out where the key is written. Most keys that differ are
// told apart by that one comparison.
struct Key
{
    constexpr Key() = default;
    constexpr Key(std::string_view key)
        : text(key)
        , prefix(prefixOf(key))
    {}
    constexpr Key(const char *key)
        : Key(std::string_view(key))
    {}

    static constexpr quint64 prefixOf(std::string_view key)
    {
        const quint64 size = quint64(key.size() & 0xFF);
        if (!std::is_constant_evaluated() && key.size() >= 8) {
            quint64 word;
            std::memcpy(&word, key.data(), sizeof word); // little-endian: byte i at bits 8i
            return word << 8 | size;
        }
        quint64 word = size;
        for (std::size_t i = 0; i < key.size() && i < 7; ++i)
            word |= quint64(static_cast<unsigned char>(key[i])) << (8 * (i + 1));
        return word;
    }

    std::string_view text;
    quint64 prefix = 0;
};

// The members of one object as a reader looks them up: each key once, at its
// first place with its last value, as the wire tree keeps a repeated key.
class Object
{
public:
    // Throws ModelReadError for anything but an object.
    explicit Object(const Element &value);

    // The value under `key` (JSON null included), or none when absent.
    // Readers mostly ask for an object's keys in the order the service sends
    // them: the search starts after the key found last.
    const Element *find(const Key &key) const;

private:
    struct Member
    {
        Key key;
        Element value;
    };

    void add(const Key &key, const Element &value);

    QVarLengthArray<Member, 32> m_members;
    quint64 m_seenBuckets = 0;
    mutable qsizetype m_next = 0;
};

// While one lives, the texts read on this thread are made once each and
// shared: a list repeats its sellers, tax texts, owners and ids many times,
// and a copy of a QString shares its characters. The outermost lets them go.
class SharedTexts
{
public:
    SharedTexts();
    ~SharedTexts();
    SharedTexts(const SharedTexts &) = delete;
    SharedTexts &operator=(const SharedTexts &) = delete;
};

// Absent (no value at all) or JSON null.
bool isNull(const Element *value);
bool isObject(const Element *value);
bool isArray(const Element *value);

// The value under `key`, or none when absent.
const Element *valueAt(const Object &object, const Key &key);

// Absent or JSON null.
bool isMissing(const Object &object, const Key &key);

// Text form: a text unchanged, a number as its decimal text (a fraction in
// its shortest form, "120.0"), "true"/"false", an object or list as
// "{key: value, ...}" and "[a, b]", and "null" for an absent key or JSON null.
QString textForm(const Element *value);
QString textForm(const Object &object, const Key &key);

// Must be a text, null or absent.
std::optional<QString> textOrNone(const Object &object, const Key &key);

// Absent or null gives the empty text; otherwise must be a text.
QString textOrEmpty(const Object &object, const Key &key);

// Must be a JSON integer within the signed 64-bit range, null or absent.
std::optional<qint64> integerOrNone(const Object &object, const Key &key);

// Must be a JSON number (integer or fraction), null or absent.
std::optional<double> numberOrNone(const Object &object, const Key &key);

// Absent or null gives `fallback`; otherwise must be a number or a text that
// reads as a decimal number.
double decimalOr(const Object &object, const Key &key, double fallback);

// Must be a number or a text that reads as a decimal number; absent or null fails.
double requiredDecimal(const Object &object, const Key &key);

// When present and not "null", the text form must read as a decimal number.
void validateDecimal(const Object &object, const Key &key);

// Must be true, false, null or absent.
std::optional<bool> flagOrNone(const Object &object, const Key &key);

// Must be a text holding an ISO-8601 date-time.
QDateTime requiredDateTime(const Object &object, const Key &key);

// A text that starts with a calendar date ("2025-03-31..."), null or absent.
// Only the date counts: the time and zone after it are ignored.
std::optional<QDateTime> calendarDateOrNone(const Object &object, const Key &key);

// The value as the wire tree holds it (null when absent), for the few values
// kept as sent: key order and number kinds as they came.
Json treeAt(const Object &object, const Key &key);

// The list's entries, each with its index; nothing for a value that is no list.
template<typename Visit>
void forEachEntry(const Element &list, Visit &&visit)
{
    simdjson::dom::array entries;
    if (list.get_array().get(entries) != simdjson::SUCCESS)
        return;
    std::size_t index = 0;
    for (const Element entry : entries)
        visit(index++, entry);
}

// The list under `key` of a reply's body; none when there is no body, or it
// is no object with a list there.
std::optional<Element> listUnder(const JsonDocument *body, const Key &key);

// How many entries a list holds (0 for a value that is no list), to reserve room for them.
inline qsizetype entryCount(const Element &list)
{
    simdjson::dom::array entries;
    return list.get_array().get(entries) == simdjson::SUCCESS ? qsizetype(entries.size()) : 0;
}

// Reads a nested value with `read`, naming this key in any error from inside.
template<typename Read>
auto nested(const QString &key, Read &&read) -> decltype(read())
{
    try {
        return read();
    } catch (const ModelReadError &error) {
        throw error.within(key);
    }
}

// The same for the entry at `index` of the list under `listKey`: the key text
// "listKey[index]" is only made when the read fails, not once per entry.
template<typename Read>
auto nestedAt(const QString &listKey, std::size_t index, Read &&read) -> decltype(read())
{
    try {
        return read();
    } catch (const ModelReadError &error) {
        throw error.within(listKey + QLatin1Char('[') + QString::number(index) + QLatin1Char(']'));
    }
}

// Every entry of a list read with `read`, whole or not at all: an error
// inside an entry names it "listKey[index]".
template<typename Read>
auto readEntries(const Element &list, const QString &listKey, Read &&read) -> QList<decltype(read(list))>
{
    const SharedTexts texts;
    QList<decltype(read(list))> models;
    models.reserve(entryCount(list));
    forEachEntry(list, [&](std::size_t index, const Element &entry) {
        models.append(nestedAt(listKey, index, [&] { return read(entry); }));
    });
    return models;
}

} // namespace ReadFields
