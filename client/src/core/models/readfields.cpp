#include "core/models/readfields.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "core/support/datetimetext.h"
#include "core/support/jsondocument.h"
#include "core/support/jsontext.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace ReadFields {

namespace {

QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

[[noreturn]] void fail(std::string_view key, const QString &problem)
{
    throw ModelReadError(keyText(key), problem);
}

// Longer texts are names, addresses and notes, seldom repeated.
constexpr std::size_t kLongestShared = 32;
constexpr std::size_t kSharedSlots = 1024;

quint64 load8(const char *bytes)
{
    quint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A quick hash of a text of at most kLongestShared bytes: four words cover them all.
std::size_t hashOf(std::string_view text)
{
    static_assert(kLongestShared <= 32);
    const std::size_t size = text.size();
    quint64 hash = quint64(size) * 0x9E3779B97F4A7C15ULL;
    if (size >= 8) {
        hash ^= load8(text.data()) * 0xFF51AFD7ED558CCDULL;
        hash ^= load8(text.data() + size - 8) * 0xC4CEB9FE1A85EC53ULL;
        if (size > 16) {
            hash ^= load8(text.data() + 8) * 0x94D049BB133111EBULL;
            hash ^= load8(text.data() + size - 16) * 0xBF58476D1CE4E5B9ULL;
        }
    } else {
        quint64 word = 0;
        for (std::size_t i = 0; i < size; ++i)
            word |= quint64(static_cast<unsigned char>(text[i])) << (8 * i);
        hash ^= word * 0xFF51AFD7ED558CCDULL;
    }
    return std::size_t(hash ^ hash >> 31);
}

// The texts shared while a SharedTexts lives: each slot keeps the last text
// whose bytes hashed to it (a copy of them, whatever document they came from).
struct TextTable
{
    struct Slot
    {
        std::size_t hash = 0;
        std::size_t size = 0;
        char bytes[kLongestShared];
        QString text;
    };

    std::unique_ptr<Slot[]> slots;
    int scopes = 0;

    QString text(std::string_view utf8)
    {
        if (!slots)
            slots = std::make_unique<Slot[]>(kSharedSlots);
        const std::size_t hash = hashOf(utf8);
        Slot &slot = slots[hash % kSharedSlots];
        if (slot.hash == hash && slot.size == utf8.size() && !slot.text.isNull()
            && std::memcmp(slot.bytes, utf8.data(), utf8.size()) == 0)
            return slot.text;
        slot.hash = hash;
        slot.size = utf8.size();
        std::memcpy(slot.bytes, utf8.data(), utf8.size());
        slot.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return slot.text;
    }

    void clear() { slots.reset(); }
};

TextTable &sharedTexts()
{
    thread_local TextTable table;
    return table;
}

// A text only looked at, never kept.
QString plainText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A text a model keeps: shared with its equals while a SharedTexts lives.
QString utf8Text(std::string_view text)
{
    TextTable &table = sharedTexts();
    if (table.scopes == 0 || text.size() > kLongestShared)
        return plainText(text);
    return table.text(text);
}

bool sameKey(const Key &key, const Key &other)
{
    return key.prefix == other.prefix && key.text.size() == other.text.size()
        && (key.text.size() <= 7 || std::memcmp(key.text.data() + 7, other.text.data() + 7, key.text.size() - 7) == 0);
}

simdjson::dom::element_type kindOf(const Element *value)
{
    return value ? value->type() : simdjson::dom::element_type::NULL_VALUE;
}

// A cheap sign of which keys an object may hold twice: only a key whose
// bucket was seen before is compared with the keys already there.
int bucketOf(quint64 prefix)
{
    return int((prefix * 0x9E3779B97F4A7C15ULL) >> 58);
}

} // namespace

Object::Object(const Element &value)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        throw ModelReadError(QString(), QStringLiteral("not an object"));
    for (const auto field : object)
        add(Key(field.key), field.value);
}

void Object::add(const Key &key, const Element &value)
{
    const quint64 bucket = quint64(1) << bucketOf(key.prefix);
    if (m_seenBuckets & bucket) {
        for (Member &member : m_members) {
            if (sameKey(member.key, key)) {
                member.value = value;
                return;
            }
        }
    }
    m_seenBuckets |= bucket;
    m_members.append(Member{key, value});
}

const Element *Object::find(const Key &key) const
{
    const qsizetype count = m_members.size();
    qsizetype at = m_next < count ? m_next : 0;
    for (qsizetype seen = 0; seen < count; ++seen, at = at + 1 == count ? 0 : at + 1) {
        const Member &member = m_members[at];
        if (sameKey(member.key, key)) {
            m_next = at + 1;
            return &member.value;
        }
    }
    return nullptr;
}

SharedTexts::SharedTexts()
{
    ++sharedTexts().scopes;
}

SharedTexts::~SharedTexts()
{
    TextTable &table = sharedTexts();
    if (--table.scopes == 0)
        table.clear();
}

bool isNull(const Element *value)
{
    return kindOf(value) == simdjson::dom::element_type::NULL_VALUE;
}

bool isObject(const Element *value)
{
    return kindOf(value) == simdjson::dom::element_type::OBJECT;
}

bool isArray(const Element *value)
{
    return kindOf(value) == simdjson::dom::element_type::ARRAY;
}

const Element *valueAt(const Object &object, const Key &key)
{
    return object.find(key);
}

bool isMissing(const Object &object, const Key &key)
{
    return isNull(object.find(key));
}

QString textForm(const Element *value)
{
    switch (kindOf(value)) {
    case simdjson::dom::element_type::STRING:
        return utf8Text(value->get_string().value_unsafe());
    case simdjson::dom::element_type::INT64:
        return QString::number(value->get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return QString::number(value->get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return plainNumberText(value->get_double().value_unsafe());
    case simdjson::dom::element_type::BOOL:
        return value->get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case simdjson::dom::element_type::OBJECT:
    case simdjson::dom::element_type::ARRAY:
        return jsonTextForm(toJsonTree(*value));
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return QStringLiteral("null");
}

QString textForm(const Object &object, const Key &key)
{
    return textForm(object.find(key));
}

std::optional<QString> textOrNone(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    if (isNull(value))
        return std::nullopt;
    if (value->type() != simdjson::dom::element_type::STRING)
        fail(key.text, QStringLiteral("not a text"));
    return utf8Text(value->get_string().value_unsafe());
}

QString textOrEmpty(const Object &object, const Key &key)
{
    return textOrNone(object, key).value_or(QString());
}

std::optional<qint64> integerOrNone(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    switch (kindOf(value)) {
    case simdjson::dom::element_type::NULL_VALUE:
        return std::nullopt;
    case simdjson::dom::element_type::INT64:
        return qint64(value->get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        // simdjson gives the unsigned kind only to whole numbers above the signed range.
        fail(key.text, QStringLiteral("integer out of range"));
    default:
        fail(key.text, QStringLiteral("not an integer"));
    }
}

namespace {

std::optional<double> numberOf(const Element *value)
{
    switch (kindOf(value)) {
    case simdjson::dom::element_type::INT64:
        return double(value->get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return double(value->get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return value->get_double().value_unsafe();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<double> numberOrNone(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    if (isNull(value))
        return std::nullopt;
    const auto number = numberOf(value);
    if (!number)
        fail(key.text, QStringLiteral("not a number"));
    return number;
}

double decimalOr(const Object &object, const Key &key, double fallback)
{
    if (isMissing(object, key))
        return fallback;
    return requiredDecimal(object, key);
}

double requiredDecimal(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    if (isNull(value))
        fail(key.text, QStringLiteral("missing"));
    if (const auto number = numberOf(value))
        return *number;
    std::optional<double> number;
    if (value->type() == simdjson::dom::element_type::STRING)
        number = parseDecimal(plainText(value->get_string().value_unsafe()));
    if (!number)
        fail(key.text, QStringLiteral("not a decimal number"));
    return *number;
}

void validateDecimal(const Object &object, const Key &key)
{
    const QString text = textForm(object, key);
    if (!isNullText(text) && !parseDecimal(text))
        fail(key.text, QStringLiteral("not a decimal number"));
}

std::optional<bool> flagOrNone(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    if (isNull(value))
        return std::nullopt;
    if (value->type() != simdjson::dom::element_type::BOOL)
        fail(key.text, QStringLiteral("not true or false"));
    return value->get_bool().value_unsafe();
}

QDateTime requiredDateTime(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    if (isNull(value))
        fail(key.text, QStringLiteral("missing"));
    if (value->type() != simdjson::dom::element_type::STRING)
        fail(key.text, QStringLiteral("not a text"));
    const auto parsed = parseIsoDateTime(plainText(value->get_string().value_unsafe()));
    if (!parsed)
        fail(key.text, QStringLiteral("not a date-time"));
    return *parsed;
}

std::optional<QDateTime> calendarDateOrNone(const Object &object, const Key &key)
{
    if (isMissing(object, key))
        return std::nullopt;
    const QString text = textForm(object, key);
    if (text.size() < 10)
        fail(key.text, QStringLiteral("shorter than a date"));
    auto date = parseLocalDate(text.left(10));
    if (!date)
        fail(key.text, QStringLiteral("not a date"));
    return date;
}

std::optional<Element> listUnder(const JsonDocument *body, const Key &key)
{
    if (!body || body->root().type() != simdjson::dom::element_type::OBJECT)
        return std::nullopt;
    const Object root(body->root());
    const Element *list = root.find(key);
    if (!isArray(list))
        return std::nullopt;
    return *list;
}

Json treeAt(const Object &object, const Key &key)
{
    const Element *value = object.find(key);
    return value ? toJsonTree(*value) : Json();
}

} // namespace ReadFields
