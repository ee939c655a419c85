/*
 * Converts a place in the product list to a compact text and back, so that a listing can resume
 * from it. A plain listing uses "n" with the creation time and id; a keyword search uses "k" with
 * the part, the same two keys and the search text in base64. read takes only the form that fits
 * the given keyword and returns nullopt for anything malformed or out of place, so callers get a
 * complete place or none.
 */
#include "api/productcursor.h"

#include <QRegularExpression>

namespace svc::productcursor {

namespace {

// A search text holds a name, a line break and a barcode.
constexpr qsizetype kMaxSearchText = 1000;

QByteArray::Base64Options base64Options()
{
    return QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

// The patterns in read allow at most 18 digits, which fit into a qint64.
std::optional<qint64> millisecondsOf(const QString &digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Lowered name, line break, lowered barcode: no other control character, as
// every text bound to a statement.
bool isSearchText(const QString &text)
{
    // The size counts UTF-16 units of at most 3 UTF-8 bytes each, so 1000 units make at most 3000
    // bytes or 4000 base64 characters, within the 6000 the pattern in read allows.
    if (text.size() > kMaxSearchText || text.count(QLatin1Char('\n')) != 1)
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char('\n') && c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QString> searchTextOf(const QString &encoded)
{
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(),
                                                        base64Options() | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString text = QString::fromUtf8(*decoded);
    // fromUtf8 replaces malformed bytes instead of failing, so encoding the result again and
    // comparing is what exposes them.
    if (text.toUtf8() != *decoded || !isSearchText(text))
        return std::nullopt;
    return text;
}

} // namespace

QByteArray text(const ListPlace &place, bool keyword)
{
    const QByteArray keys = QByteArray::number(place.createdMs) + '.' + place.id.toLatin1();
    if (!keyword)
        return 'n' + keys;
    // The URL-safe base64 alphabet has no dot and the padding is left off, so the dots separate
    // the fields without doubt.
    return 'k' + QByteArray::number(place.part) + '.' + keys + '.'
        + place.searchText.toUtf8().toBase64(base64Options());
}

std::optional<ListPlace> read(const QString &text, const QString &keyword)
{
    static const QRegularExpression newest(QStringLiteral("^n(-?[0-9]{1,18})\\.([0-9a-f]{24})$"));
    static const QRegularExpression searched(
        QStringLiteral("^k([01])\\.(-?[0-9]{1,18})\\.([0-9a-f]{24})\\.([A-Za-z0-9_-]{1,6000})$"));
    ListPlace place;
    // An empty keyword means the plain listing; a text of the "k" form does not match there, nor
    // an "n" text in a search.
    if (keyword.isEmpty()) {
        const QRegularExpressionMatch match = newest.match(text);
        const auto ms = match.hasMatch() ? millisecondsOf(match.captured(1)) : std::nullopt;
        if (!ms)
            return std::nullopt;
        place.createdMs = *ms;
        place.id = match.captured(2);
        return place;
    }
    const QRegularExpressionMatch match = searched.match(text);
    const auto ms = match.hasMatch() ? millisecondsOf(match.captured(2)) : std::nullopt;
    const auto searchText = match.hasMatch() ? searchTextOf(match.captured(4)) : std::nullopt;
    if (!ms || !searchText)
        return std::nullopt;
    place.part = match.captured(1).toInt();
    place.createdMs = *ms;
    place.id = match.captured(3);
    place.searchText = *searchText;
    // A place of this keyword's list: its first part holds the names that start
    // with the keyword, the rest the texts that hold it elsewhere.
    const bool starts = place.searchText.startsWith(keyword);
    // With the keyword "tea", "tea\n890" belongs to part 0 and "green tea\n890" to part 1; either
    // one under the other part number is refused. The comparison is case-sensitive, so the keyword
    // must come lowered like the search text.
    if (place.part == 0 ? !starts : starts || !place.searchText.contains(keyword))
        return std::nullopt;
    return place;
}

} // namespace svc::productcursor
