/*
 * Builds read errors whose message joins key and problem, and lengthens the key as the error
 * passes outward through the enclosing objects.
 */
#include "core/models/modelreaderror.h"

namespace {

std::string describe(const QString &key, const QString &problem)
{
    return (key.isEmpty() ? problem : QLatin1Char('"') + key + QStringLiteral("\": ") + problem).toStdString();
}

} // namespace

ModelReadError::ModelReadError(const QString &key, const QString &problem)
    : std::runtime_error(describe(key, problem))
    , m_key(key)
    , m_problem(problem)
{}

ModelReadError ModelReadError::within(const QString &outerKey) const
{
    if (m_key.isEmpty())
        return ModelReadError(outerKey, m_problem);
    // An index follows its list without a dot: "[2].product" within "orderItems" becomes
    // "orderItems[2].product", while "createdAt" within "product" becomes "product.createdAt".
    const QString joiner = m_key.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral(".");
    return ModelReadError(outerKey + joiner + m_key, m_problem);
}
