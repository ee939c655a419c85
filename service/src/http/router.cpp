#include "http/router.h"

#include <QUrl>

namespace svc {

namespace {

bool isParam(const QString &segment)
{
    return segment.size() > 2 && segment.startsWith(QLatin1Char('<')) && segment.endsWith(QLatin1Char('>'));
}

} // namespace

void Router::add(const QByteArray &method, const QString &pattern, Handler handler, Access access)
{
    QStringList segments = pattern.split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    m_routes.append(Route{method, segments, std::move(handler), access});
}

std::optional<Router::Match> Router::match(const QByteArray &method, const QStringList &segments) const
{
    for (const Route &route : m_routes) {
        if (route.method != method || route.pattern.size() != segments.size())
            continue;
        Match match;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString &want = route.pattern.at(i);
            // An empty segment never fills a parameter: "/item/" names no item.
            if (isParam(want)) {
                matches = !segments.at(i).isEmpty();
                match.params.insert(want.mid(1, want.size() - 2), segments.at(i));
            } else
                matches = want == segments.at(i);
        }
        if (!matches)
            continue;
        match.handler = &route.handler;
        match.access = route.access;
        return match;
    }
    return std::nullopt;
}

QStringList Router::decodedSegments(const QByteArray &rawPath)
{
    QList<QByteArray> parts = rawPath.split('/');
    if (!parts.isEmpty() && parts.first().isEmpty())
        parts.removeFirst();
    QStringList segments;
    segments.reserve(parts.size());
    for (const QByteArray &part : parts)
        segments.append(QUrl::fromPercentEncoding(part));
    return segments;
}

} // namespace svc
