#include "http/requestcontext.h"

#include <cmath>

#include "http/httperror.h"

namespace svc {

namespace {

QString keyText(const char *key)
{
    return QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"');
}

const Json &requireMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw BadRequest(keyText(key) + QStringLiteral(" is required"));
    return *it;
}

// Deeper bodies are refused before any value is built: building, writing out
// and freeing a value recurse once a level, so a body of nothing but brackets
// would otherwise run the service out of stack.
constexpr int kMaxNesting = 32;

// Counts nesting on a first pass over the text; says nothing about its validity
// beyond that, the real parse does.
class NestingCheck : public nlohmann::json_sax<Json>
{
public:
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    bool enter()
    {
        tooDeep = ++m_depth > kMaxNesting;
        return !tooDeep;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
};

} // namespace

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
    NestingCheck nesting;
    Json::sax_parse(body.constBegin(), body.constEnd(), &nesting);
    if (nesting.tooDeep)
        throw BadRequest(QStringLiteral("Request body is nested too deeply"));
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw BadRequest(QStringLiteral("Request body is not valid JSON"));
    if (!parsed.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    return parsed;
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
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return qint64(number);
    }
    throw BadRequest(keyText(key) + QStringLiteral(" must be a whole number"));
}

bool requireBool(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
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
