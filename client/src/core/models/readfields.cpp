#include "core/models/readfields.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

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

quint64 load8(const char *bytes)
{
    quint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

bool isAscii(std::string_view text)
{
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        if ((load8(text.data() + at) & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
    }
    return true;
}

// Eight bytes, as four UTF-16 units from each half.
void widenWord(quint64 word, char16_t *to)
{
    const auto spread = [](quint64 half) {
        half = (half | half << 16) & 0x0000FFFF0000FFFFULL;
        return (half | half << 8) & 0x00FF00FF00FF00FFULL;
    };
    const quint64 low = spread(word & 0xFFFFFFFFULL);
    const quint64 high = spread(word >> 32);
    std::memcpy(to, &low, sizeof low);
    std::memcpy(to + 4, &high, sizeof high);
}

// The prefix word of a key of a document (Key::prefixOf). simdjson keeps a
// document's texts in one buffer, each followed by its NUL and the buffer by
// its padding, so the eight bytes at a key's start are always there to read:
// those past its end are masked off.
quint64 documentKeyPrefix(std::string_view key)
{
    const quint64 size = quint64(key.size() & 0xFF);
    const quint64 word = load8(key.data());
    const quint64 kept = key.size() >= 7 ? word : word & ((quint64(1) << (8 * key.size())) - 1);
    return kept << 8 | size;
}

// The bytes of two keys with the same prefix word past the first seven.
bool sameTail(std::string_view key, std::string_view other)
{
    const std::size_t size = key.size();
    if (size <= 7)
        return true;
    for (std::size_t at = 7; at + 8 < size; at += 8) {
        if (load8(key.data() + at) != load8(other.data() + at))
            return false;
    }
    return load8(key.data() + size - 8) == load8(other.data() + size - 8);
}

bool sameKey(const Key &key, const Key &other)
{
    return key.prefix == other.prefix && key.text.size() == other.text.size() && sameTail(key.text, other.text);
}

// The local midnights of the calendar days a list names.
constexpr std::size_t kDaySlots = 64;

// A quick hash of a calendar date's ten bytes.
std::size_t dateHash(std::string_view date)
{
    const quint64 hash = (load8(date.data()) ^ quint64(load8(date.data() + 2)) << 7) * 0x9E3779B97F4A7C15ULL;
    return std::size_t(hash >> 40);
}

// A text a model keeps, made from its UTF-8 bytes: ASCII, as most of a
// reply is, is widened byte by byte.
QString plainText(std::string_view text)
{
    if (!text.empty() && isAscii(text))
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The short ASCII texts of replies (tax amounts and rates, codes, small
// numbers as text), kept once for the whole run in a table of fixed size and
// handed out as texts of its own unchanging characters: copying or dropping
// one costs no reference count, and a list repeats them on every entry. The
// table only fills; a text that finds no room is made as any other. It is
// shared by every thread: a slot is claimed, written, then published.
class ShortTexts
{
public:
    static constexpr qsizetype kLongest = 7;

    static ShortTexts &instance()
    {
        // Never destroyed: texts handed out may outlive every other static.
        static ShortTexts *const texts = new ShortTexts();
        return *texts;
    }

    // The text of a document's UTF-8 bytes when they are at most kLongest
    // ASCII characters with room for them; a null text otherwise.
    QString text(std::string_view bytes)
    {
        const qsizetype size = qsizetype(bytes.size());
        if (size == 0 || size > kLongest)
            return QString();
        // simdjson keeps room after each of a document's texts: the word is there to read.
        const quint64 word = load8(bytes.data()) & ((quint64(1) << (8 * size)) - 1);
        if ((word & 0x8080808080808080ULL) != 0)
            return QString();
        const quint64 key = word << 8 | quint64(size);
        std::size_t at = std::size_t((key * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
        for (int probe = 0; probe < kProbes; ++probe, at = (at + 1) & (kSlots - 1)) {
            quint64 seen = m_keys[at].load(std::memory_order_acquire);
            if (seen == 0 && m_keys[at].compare_exchange_strong(seen, kClaimed, std::memory_order_acquire)) {
                widenWord(word, m_units[at]);
                m_units[at][size] = u'\0';
                m_keys[at].store(key, std::memory_order_release);
                seen = key;
            }
            if (seen == key)
                return QString::fromRawData(reinterpret_cast<const QChar *>(m_units[at]), size);
        }
        return QString();
    }

private:
    static constexpr int kSlotBits = 12;
    static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
    static constexpr int kProbes = 8;
    // No key has a size byte of 0xFF.
    static constexpr quint64 kClaimed = 0xFF;

    // Each slot's text as its bytes above its size (0 for a free slot), apart
    // from the characters: finding a text reads only the keys.
    std::atomic<quint64> m_keys[kSlots] = {};
    char16_t m_units[kSlots][8] = {};
};

// What a list's reading shares while a SharedTexts lives: in each day slot
// the local midnight of the last date put there.
struct SharedTable
{
    struct DaySlot
    {
        char date[10] = {};
        std::optional<QDateTime> midnight;
    };

    DaySlot days[kDaySlots];

    // `date` is ten bytes.
    std::optional<QDateTime> midnight(std::string_view date)
    {
        DaySlot &slot = days[dateHash(date) % kDaySlots];
        if (slot.midnight && std::memcmp(slot.date, date.data(), sizeof slot.date) == 0)
            return slot.midnight;
        auto midnight = parseLocalDate(date);
        if (midnight) {
            std::memcpy(slot.date, date.data(), sizeof slot.date);
            slot.midnight = midnight;
        }
        return midnight;
    }
};

// The thread's table while a SharedTexts lives; trivially destroyed, so
// reaching it costs no check of its own.
struct SharedScope
{
    SharedTable *table = nullptr;
    int scopes = 0;
};

thread_local SharedScope sharedScope;

// A text a model keeps: a short one from the table of short texts while a
// SharedTexts lives.
Q_ALWAYS_INLINE QString utf8Text(std::string_view text)
{
    if (sharedScope.table && !text.empty() && text.size() <= std::size_t(ShortTexts::kLongest)) {
        QString shortText = ShortTexts::instance().text(text);
        if (!shortText.isNull())
            return shortText;
    }
    return plainText(text);
}

// The local midnight of a calendar date of ten ASCII bytes, or none.
std::optional<QDateTime> sharedMidnight(std::string_view date)
{
    if (SharedTable *table = sharedScope.table)
        return table->midnight(date);
    return parseLocalDate(date);
}

// A cheap sign of which keys an object may hold twice: only a key whose
// bucket was seen before is compared with the keys already there.
int bucketOf(quint64 prefix)
{
    return int((prefix * 0x9E3779B97F4A7C15ULL) >> 58);
}

simdjson::dom::object objectOf(const Element &value)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        throw ModelReadError(QString(), QStringLiteral("not an object"));
    return object;
}

} // namespace

Object::Object(const Element &value)
{
    for (const auto field : objectOf(value)) {
        Key key;
        key.text = field.key;
        key.prefix = documentKeyPrefix(field.key);
        add(key, field.value);
    }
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

namespace {

// A document's key against the key at a place of the table.
bool isKeyAt(const KeyTable &keys, std::size_t slot, std::string_view text)
{
    const KeyWords &words = keys.words[slot];
    const std::size_t size = text.size();
    if (size != words.size || (load8(text.data()) & words.mask) != words.head)
        return false;
    if (size <= 8)
        return true;
    if (load8(text.data() + size - 8) != words.tail)
        return false;
    const char *key = keys.keys[slot].text.data();
    for (std::size_t at = 8; at + 8 < size; at += 8) {
        if (load8(text.data() + at) != load8(key + at))
            return false;
    }
    return true;
}

} // namespace

void readMembers(const Element &value, const KeyTable &keys, Element *values, quint64 &present)
{
    const simdjson::dom::object object = objectOf(value);
    const std::size_t count = keys.count;
    quint64 found = 0;
    // The place after the one met last, in the list's order and in the other.
    std::size_t next = 0;
    std::size_t otherNext = keys.otherAfter[0];
    // The iterator's own key and value, not a member pair copied out of it.
    for (auto member = object.begin(), end = object.end(); member != end; ++member) {
        const std::string_view text = member.key();
        std::size_t slot = count;
        if (next < count && isKeyAt(keys, next, text)) {
            slot = next;
        } else if (otherNext < count && isKeyAt(keys, otherNext, text)) {
            slot = otherNext;
        } else {
            using List = KeyList<1>;
            for (std::size_t bucket = List::bucketOf(documentKeyPrefix(text)); keys.buckets[bucket] != 0;
                 bucket = (bucket + 1) % List::kBuckets) {
                const std::size_t candidate = keys.buckets[bucket] - 1u;
                if (isKeyAt(keys, candidate, text)) {
                    slot = candidate;
                    break;
                }
            }
        }
        if (slot == count)
            continue; // a key this reader does not read
        new (&values[slot]) Element(member.value());
        found |= quint64(1) << slot;
        next = slot + 1;
        otherNext = keys.otherAfter[slot + 1];
    }
    present = found;
}

SharedTexts::SharedTexts()
{
    if (sharedScope.scopes++ == 0)
        sharedScope.table = new SharedTable;
}

SharedTexts::~SharedTexts()
{
    if (--sharedScope.scopes == 0) {
        delete sharedScope.table;
        sharedScope.table = nullptr;
    }
}

const Element *valueAt(const Object &object, const Key &key)
{
    return object.find(key);
}

Field fieldAt(const Object &object, const Key &key)
{
    return Field{object.find(key), &key};
}

bool isMissing(Field field)
{
    return isNull(field.value);
}

bool isNullTextForm(Field field)
{
    if (isNull(field.value))
        return true;
    return field.value->type() == simdjson::dom::element_type::STRING
        && field.value->get_string().value_unsafe() == std::string_view("null");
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

QString textForm(Field field)
{
    return textForm(field.value);
}

void readTextOrNone(Field field, std::optional<QString> &into)
{
    if (isNull(field.value)) {
        into.reset();
        return;
    }
    if (field.value->type() != simdjson::dom::element_type::STRING)
        fail(field.key->text, QStringLiteral("not a text"));
    into.emplace(utf8Text(field.value->get_string().value_unsafe()));
}

void readTextForm(Field field, std::optional<QString> &into)
{
    switch (kindOf(field.value)) {
    case simdjson::dom::element_type::STRING:
        into.emplace(utf8Text(field.value->get_string().value_unsafe()));
        return;
    case simdjson::dom::element_type::NULL_VALUE:
        into.emplace(QStringLiteral("null"));
        return;
    default:
        into.emplace(textForm(field.value));
    }
}

void readTextForm(Field field, QString &into)
{
    switch (kindOf(field.value)) {
    case simdjson::dom::element_type::STRING:
        into = utf8Text(field.value->get_string().value_unsafe());
        return;
    case simdjson::dom::element_type::NULL_VALUE:
        into = QStringLiteral("null");
        return;
    default:
        into = textForm(field.value);
    }
}

std::optional<QString> textOrNone(Field field)
{
    if (isNull(field.value))
        return std::nullopt;
    if (field.value->type() != simdjson::dom::element_type::STRING)
        fail(field.key->text, QStringLiteral("not a text"));
    return utf8Text(field.value->get_string().value_unsafe());
}

void readTextOrEmpty(Field field, std::optional<QString> &into)
{
    readTextOrNone(field, into);
    if (!into)
        into.emplace();
}

QString textOrEmpty(Field field)
{
    return textOrNone(field).value_or(QString());
}

std::optional<qint64> integerOrNone(Field field)
{
    const Element *value = field.value;
    switch (kindOf(value)) {
    case simdjson::dom::element_type::NULL_VALUE:
        return std::nullopt;
    case simdjson::dom::element_type::INT64:
        return qint64(value->get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        // simdjson gives the unsigned kind only to whole numbers above the signed range.
        fail(field.key->text, QStringLiteral("integer out of range"));
    default:
        fail(field.key->text, QStringLiteral("not an integer"));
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

std::optional<double> numberOrNone(Field field)
{
    if (isNull(field.value))
        return std::nullopt;
    const auto number = numberOf(field.value);
    if (!number)
        fail(field.key->text, QStringLiteral("not a number"));
    return number;
}

double decimalOr(Field field, double fallback)
{
    if (isMissing(field))
        return fallback;
    return requiredDecimal(field);
}

double requiredDecimal(Field field)
{
    const Element *value = field.value;
    if (isNull(value))
        fail(field.key->text, QStringLiteral("missing"));
    if (const auto number = numberOf(value))
        return *number;
    std::optional<double> number;
    if (value->type() == simdjson::dom::element_type::STRING)
        number = parseDecimal(value->get_string().value_unsafe());
    if (!number)
        fail(field.key->text, QStringLiteral("not a decimal number"));
    return *number;
}

void validateDecimal(Field field)
{
    const Element *value = field.value;
    if (isNull(value))
        return;
    if (numberOf(value))
        return; // a number's text form always reads back
    if (value->type() == simdjson::dom::element_type::STRING) {
        const std::string_view text = value->get_string().value_unsafe();
        if (text == "null" || parseDecimal(text))
            return;
        fail(field.key->text, QStringLiteral("not a decimal number"));
    }
    const QString text = textForm(value);
    if (!isNullText(text) && !parseDecimal(text))
        fail(field.key->text, QStringLiteral("not a decimal number"));
}

std::optional<bool> flagOrNone(Field field)
{
    if (isNull(field.value))
        return std::nullopt;
    if (field.value->type() != simdjson::dom::element_type::BOOL)
        fail(field.key->text, QStringLiteral("not true or false"));
    return field.value->get_bool().value_unsafe();
}

QDateTime requiredDateTime(Field field)
{
    const Element *value = field.value;
    if (isNull(value))
        fail(field.key->text, QStringLiteral("missing"));
    if (value->type() != simdjson::dom::element_type::STRING)
        fail(field.key->text, QStringLiteral("not a text"));
    const auto parsed = parseIsoDateTime(value->get_string().value_unsafe());
    if (!parsed)
        fail(field.key->text, QStringLiteral("not a date-time"));
    return *parsed;
}

std::optional<QDateTime> calendarDateOrNone(Field field)
{
    if (isMissing(field))
        return std::nullopt;
    if (field.value->type() == simdjson::dom::element_type::STRING) {
        // The date is ten ASCII characters: where the text starts with ten
        // bytes below 0x80 they are its first ten characters as well.
        const std::string_view text = field.value->get_string().value_unsafe();
        if (text.size() >= 10 && isAscii(text.substr(0, 10))) {
            auto date = sharedMidnight(text.substr(0, 10));
            if (!date)
                fail(field.key->text, QStringLiteral("not a date"));
            return date;
        }
    }
    const QString text = textForm(field);
    if (text.size() < 10)
        fail(field.key->text, QStringLiteral("shorter than a date"));
    auto date = parseLocalDate(text.left(10));
    if (!date)
        fail(field.key->text, QStringLiteral("not a date"));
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

Json treeAt(Field field)
{
    return field.value ? toJsonTree(*field.value) : Json();
}

// The same rules on an Object's key.

bool isMissing(const Object &object, const Key &key)
{
    return isMissing(fieldAt(object, key));
}

QString textForm(const Object &object, const Key &key)
{
    return textForm(fieldAt(object, key));
}

std::optional<QString> textOrNone(const Object &object, const Key &key)
{
    return textOrNone(fieldAt(object, key));
}

QString textOrEmpty(const Object &object, const Key &key)
{
    return textOrEmpty(fieldAt(object, key));
}

std::optional<qint64> integerOrNone(const Object &object, const Key &key)
{
    return integerOrNone(fieldAt(object, key));
}

std::optional<double> numberOrNone(const Object &object, const Key &key)
{
    return numberOrNone(fieldAt(object, key));
}

double decimalOr(const Object &object, const Key &key, double fallback)
{
    return decimalOr(fieldAt(object, key), fallback);
}

double requiredDecimal(const Object &object, const Key &key)
{
    return requiredDecimal(fieldAt(object, key));
}

void validateDecimal(const Object &object, const Key &key)
{
    validateDecimal(fieldAt(object, key));
}

std::optional<bool> flagOrNone(const Object &object, const Key &key)
{
    return flagOrNone(fieldAt(object, key));
}

QDateTime requiredDateTime(const Object &object, const Key &key)
{
    return requiredDateTime(fieldAt(object, key));
}

std::optional<QDateTime> calendarDateOrNone(const Object &object, const Key &key)
{
    return calendarDateOrNone(fieldAt(object, key));
}

Json treeAt(const Object &object, const Key &key)
{
    return treeAt(fieldAt(object, key));
}

} // namespace ReadFields
