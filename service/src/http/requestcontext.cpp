/*
 * Turns the raw parts of a request into checked values and throws BadRequest, worded for the
 * client, when one does not fit. A handler takes the body through jsonObject and reads its members
 * with the require and optional functions, which look keys up the same way. An optional read
 * settles only absence itself and leaves the type check to its require twin.
 * refuseControlCharacters goes over path values and query items apart from the body.
 */
#include "http/requestcontext.h"

#include <algorithm>
#include <cmath>

#include "http/httperror.h"
#include "json/jsontext.h"

namespace svc {

namespace {

QString keyText(const char *key)
{
    return QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"');
}

// A null member counts as missing, so {"name": null} gives the same "is required" as {}. The
// reference points into `object` and lasts only as long as it does.
const Json &requireMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw BadRequest(keyText(key) + QStringLiteral(" is required"));
    return *it;
}

} // namespace

// The first match wins. An absent header and an empty one both come back empty.
QByteArray RequestContext::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Json RequestContext::jsonObject() const
{
    if (body.trimmed().isEmpty())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    JsonTextError error = JsonTextError::NotJson;
    auto parsed = parseJsonLimited(std::string_view(body.constData(), size_t(body.size())), &error);
    // Depth is told apart first, since a body that is too deep also leaves `parsed` empty and
    // would otherwise be called invalid JSON.
    if (!parsed && error == JsonTextError::TooDeep)
        throw BadRequest(QStringLiteral("Request body is nested too deeply"));
    if (!parsed)
        throw BadRequest(QStringLiteral("Request body is not valid JSON"));
    if (!parsed->is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    return std::move(*parsed);
}

QUrlQuery formQuery(const QByteArray &rawQuery)
{
    QByteArray spaced = rawQuery;
    // QUrlQuery leaves "+" as it is, so it has to become an escaped space before parsing:
    // "a+b%2Bc" turns into "a%20b%2Bc" and decodes to "a b+c".
    spaced.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(spaced));
}

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

void refuseControlCharacters(const RequestContext &context)
{
    const QString problem = QStringLiteral(" must not contain control characters");
    for (auto it = context.params.cbegin(); it != context.params.cend(); ++it) {
        if (holdsControlCharacter(it.value()))
            throw BadRequest(QLatin1Char('"') + it.key() + QLatin1Char('"') + problem);
    }
    // Full decoding turns "%0A" into a real line break, which the check would not see in its
    // escaped form.
    const auto items = context.query.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items) {
        // The name is checked before the value because the value's message quotes the name.
        if (holdsControlCharacter(name))
            throw BadRequest(QStringLiteral("A query name") + problem);
        if (holdsControlCharacter(value))
            throw BadRequest(QLatin1Char('"') + name + QLatin1Char('"') + problem);
    }
}

QString requireString(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    if (!value.is_string())
        throw BadRequest(keyText(key) + QStringLiteral(" must be a text"));
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> optionalString(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // A member that is present but of the wrong type is still an error, not an absent value.
    return requireString(object, key);
}

double requireNumber(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    if (!value.is_number())
        throw BadRequest(keyText(key) + QStringLiteral(" must be a number"));
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw BadRequest(keyText(key) + QStringLiteral(" must be a finite number"));
    return number;
}

std::optional<double> optionalNumber(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return requireNumber(object, key);
}

qint64 requireInteger(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A float passes when nothing is lost: 3.0 gives 3 and 3.5 is refused. The bound lies just
        // under 2^53 (about 9.007e15), up to which a double holds every whole number exactly.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return qint64(number);
    }
    throw BadRequest(keyText(key) + QStringLiteral(" must be a whole number"));
}

bool requireBool(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    // Nothing is converted: 1 and "true" are both refused.
    if (!value.is_boolean())
        throw BadRequest(keyText(key) + QStringLiteral(" must be true or false"));
    return value.get<bool>();
}

const Json &requireObject(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    if (!value.is_object())
        throw BadRequest(keyText(key) + QStringLiteral(" must be an object"));
    return value;
}

const Json &requireArray(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    if (!value.is_array())
        throw BadRequest(keyText(key) + QStringLiteral(" must be a list"));
    return value;
}

} // namespace svc
