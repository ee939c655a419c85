#pragma once

#include <QDateTime>
#include <QString>
#include <QVarLengthArray>

#include <array>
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

// The value under one key of an object (none when absent), with the key it
// was found under for the errors. Two words: passed in registers.
struct Field
{
    const Element *value = nullptr;
    const Key *key = nullptr;
};

// A key of a KeyList as words to compare a document's key with: its size,
// its first eight bytes (those past a shorter key's end masked off) and its
// last eight.
struct KeyWords
{
    static constexpr quint64 wordAt(std::string_view text, std::size_t at, std::size_t count)
    {
        quint64 word = 0;
        for (std::size_t i = 0; i < count; ++i)
            word |= quint64(static_cast<unsigned char>(text[at + i])) << (8 * i);
        return word;
    }

    constexpr KeyWords() = default;
    constexpr KeyWords(std::string_view text)
        : size(text.size())
        , mask(text.size() >= 8 ? ~quint64(0) : (quint64(1) << (8 * text.size())) - 1)
        , head(wordAt(text, 0, text.size() >= 8 ? 8 : text.size()))
        , tail(text.size() >= 8 ? wordAt(text, text.size() - 8, 8) : 0)
    {}

    std::size_t size = 0;
    quint64 mask = 0;
    quint64 head = 0;
    quint64 tail = 0;
};

// What readMembers reads a record's keys with (a KeyList's tables).
struct KeyTable
{
    const Key *keys;
    const KeyWords *words;
    const quint8 *buckets;
    const quint8 *otherAfter;
    std::size_t count;
};

// The keys one reader reads, in the order the service writes them, with a
// small table from a key's length and first bytes to its place, worked out
// where the list is written. A second order some writer keeps (a product
// inside a held order's line) may be given as the places in it: an object
// in either order is matched key after key.
template<std::size_t N>
class KeyList
{
public:
    static_assert(N <= 64, "a record keeps at most 64 keys");
    static constexpr std::size_t kSize = N;
    static constexpr std::size_t kBuckets = 128;

    constexpr KeyList(const std::array<Key, N> &keys)
        : m_keys(keys)
    {
        for (std::size_t slot = 0; slot < N; ++slot)
            m_words[slot] = KeyWords(m_keys[slot].text);
        for (std::size_t slot = 0; slot < N; ++slot) {
            std::size_t bucket = bucketOf(m_keys[slot].prefix);
            while (m_buckets[bucket] != 0)
                bucket = (bucket + 1) % kBuckets;
            m_buckets[bucket] = quint8(slot + 1);
        }
        for (auto &after : m_otherAfter)
            after = quint8(N);
    }

    template<std::size_t M>
    constexpr KeyList(const std::array<Key, N> &keys, const std::array<std::size_t, M> &otherOrder)
        : KeyList(keys)
    {
        std::size_t previous = N;
        for (const std::size_t slot : otherOrder) {
            m_otherAfter[previous == N ? 0 : previous + 1] = quint8(slot);
            previous = slot;
        }
    }

    static constexpr std::size_t bucketOf(quint64 prefix)
    {
        return std::size_t((prefix * 0x9E3779B97F4A7C15ULL) >> 57);
    }

    const Key *keys() const { return m_keys.data(); }
    KeyTable table() const { return KeyTable{m_keys.data(), m_words.data(), m_buckets.data(), m_otherAfter.data(), N}; }

private:
    std::array<Key, N> m_keys;
    std::array<KeyWords, N> m_words{};
    std::array<quint8, kBuckets> m_buckets{};
    // The place that follows, in the second order, the one before it (at 0 the
    // first place); N for none.
    std::array<quint8, N + 1> m_otherAfter{};
};

// The walk of a record's members behind Record: stores each known key's
// value at its place and marks it present.
void readMembers(const Element &value, const KeyTable &keys, Element *values, quint64 &present);

// One object read against a reader's KeyList: one walk of its members, each
// compared first with the key after the one met last (one comparison while
// the object keeps the service's order) and otherwise found through the
// list's table. Keys the list does not name are passed over; a repeated key
// takes its last value, as the wire tree keeps it. Throws ModelReadError for
// anything but an object.
template<std::size_t N>
class Record
{
public:
    Record(const Element &value, const KeyList<N> &keys)
        : m_keys(keys.keys())
    {
        readMembers(value, keys.table(), m_slots.values, m_present);
    }

    // The value at the key's place in the list (JSON null included), or none when absent.
    Field operator[](std::size_t slot) const
    {
        return Field{(m_present >> slot & 1) != 0 ? &m_slots.values[slot] : nullptr, &m_keys[slot]};
    }

private:
    // Only the places marked present are ever written and read.
    union Slots {
        Slots() {}
        Element values[N];
    };

    const Key *m_keys;
    quint64 m_present = 0;
    Slots m_slots;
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

// While one lives, the short texts read on this thread (tax amounts and rates,
// codes) come from one table of unchanging texts, and each calendar day's local
// midnight is worked out once: a list repeats them on every entry. The
// outermost lets its days go.
class SharedTexts
{
public:
    SharedTexts();
    ~SharedTexts();
    SharedTexts(const SharedTexts &) = delete;
    SharedTexts &operator=(const SharedTexts &) = delete;
};

// The value's kind; JSON null for an absent one.
inline simdjson::dom::element_type kindOf(const Element *value)
{
    return value ? value->type() : simdjson::dom::element_type::NULL_VALUE;
}

// Absent (no value at all) or JSON null.
inline bool isNull(const Element *value)
{
    return kindOf(value) == simdjson::dom::element_type::NULL_VALUE;
}

inline bool isObject(const Element *value)
{
    return kindOf(value) == simdjson::dom::element_type::OBJECT;
}

inline bool isArray(const Element *value)
{
    return kindOf(value) == simdjson::dom::element_type::ARRAY;
}

// The value under `key`, or none when absent.
const Element *valueAt(const Object &object, const Key &key);
Field fieldAt(const Object &object, const Key &key);

// Absent or JSON null.
bool isMissing(const Object &object, const Key &key);
bool isMissing(Field field);

// The text form is "null": absent, JSON null or the text "null".
bool isNullTextForm(Field field);

// Text form: a text unchanged, a number as its decimal text (a fraction in
// its shortest form, "120.0"), "true"/"false", an object or list as
// "{key: value, ...}" and "[a, b]", and "null" for an absent key or JSON null.
QString textForm(const Element *value);
QString textForm(const Object &object, const Key &key);
QString textForm(Field field);

// Must be a text, null or absent.
std::optional<QString> textOrNone(const Object &object, const Key &key);
std::optional<QString> textOrNone(Field field);

// textOrNone, textForm and textOrEmpty made straight into the model's field, which they
// set whatever it held: the text is built once, where it is kept.
void readTextOrNone(Field field, std::optional<QString> &into);
void readTextForm(Field field, std::optional<QString> &into);
void readTextForm(Field field, QString &into);
void readTextOrEmpty(Field field, std::optional<QString> &into);

// Absent or null gives the empty text; otherwise must be a text.
QString textOrEmpty(const Object &object, const Key &key);
QString textOrEmpty(Field field);

// Must be a JSON integer within the signed 64-bit range, null or absent.
std::optional<qint64> integerOrNone(const Object &object, const Key &key);
std::optional<qint64> integerOrNone(Field field);

// Must be a JSON number (integer or fraction), null or absent.
std::optional<double> numberOrNone(const Object &object, const Key &key);
std::optional<double> numberOrNone(Field field);

// Absent or null gives `fallback`; otherwise must be a number or a text that
// reads as a decimal number.
double decimalOr(const Object &object, const Key &key, double fallback);
double decimalOr(Field field, double fallback);

// Must be a number or a text that reads as a decimal number; absent or null fails.
double requiredDecimal(const Object &object, const Key &key);
double requiredDecimal(Field field);

// When present and not "null", the text form must read as a decimal number.
void validateDecimal(const Object &object, const Key &key);
void validateDecimal(Field field);

// Must be true, false, null or absent.
std::optional<bool> flagOrNone(const Object &object, const Key &key);
std::optional<bool> flagOrNone(Field field);

// Must be a text holding an ISO-8601 date-time.
QDateTime requiredDateTime(const Object &object, const Key &key);
QDateTime requiredDateTime(Field field);

// A text that starts with a calendar date ("2025-03-31..."), null or absent.
// Only the date counts: the time and zone after it are ignored.
std::optional<QDateTime> calendarDateOrNone(const Object &object, const Key &key);
std::optional<QDateTime> calendarDateOrNone(Field field);

// The value as the wire tree holds it (null when absent), for the few values
// kept as sent: key order and number kinds as they came.
Json treeAt(const Object &object, const Key &key);
Json treeAt(Field field);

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

// The same for models read into their place in the list with
// `readInto(model, entry)`, each made there first: no model is moved.
template<typename Model, typename ReadInto>
QList<Model> readEntriesInPlace(const Element &list, const QString &listKey, ReadInto &&readInto)
{
    const SharedTexts texts;
    QList<Model> models;
    models.reserve(entryCount(list));
    forEachEntry(list, [&](std::size_t index, const Element &entry) {
        Model &model = models.emplaceBack();
        nestedAt(listKey, index, [&] { readInto(model, entry); });
    });
    return models;
}

} // namespace ReadFields
