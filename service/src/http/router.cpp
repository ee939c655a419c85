/*
 * Keeps routes as lists of path segments and finds the first one whose method and segments fit a
 * request. Patterns and request paths are cut the same way, by segmentsOf and decodedSegments, so
 * they can be compared piece by piece. match fills in the captured values, and the Match it
 * returns later runs the handler, with a session check before a session route.
 */
#include "http/router.h"

#include <QUrl>

namespace svc {

namespace {

bool isParam(const QString &segment)
{
    return segment.size() > 2 && segment.startsWith(QLatin1Char('<')) && segment.endsWith(QLatin1Char('>'));
}

} // namespace

QStringList Router::segmentsOf(const QString &pattern)
{
    QStringList segments = pattern.split(QLatin1Char('/'));
    // "/kot/<kotId>" splits into an empty text, "kot" and "<kotId>"; the empty one before the
    // leading slash is dropped.
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    return segments;
}

void Router::add(const QByteArray &method, const QString &pattern, SessionHandler handler, Cost cost)
{
    m_routes.append(Route{method, pattern, segmentsOf(pattern), Access::Session, cost, {}, std::move(handler)});
}

void Router::addPublic(const QByteArray &method, const QString &pattern, PublicHandler handler, Cost cost)
{
    m_routes.append(Route{method, pattern, segmentsOf(pattern), Access::Public, cost, std::move(handler), {}});
}

QList<Router::RouteInfo> Router::routes() const
{
    QList<RouteInfo> all;
    all.reserve(m_routes.size());
    for (const Route &route : m_routes)
        all.append(RouteInfo{route.method, route.pattern, route.access});
    return all;
}

Reply Router::Match::run(const RequestContext &context, const SessionCheck &checkSession) const
{
    if (route->access == Access::Public) {
        refuseControlCharacters(context);
        return route->publicHandler(context);
    }
    // The session comes first, so a caller who is not signed in gets Unauthorized and not a remark
    // on the request's values.
    const Session session = checkSession(context.cookies);
    refuseControlCharacters(context);
    return route->sessionHandler(context, session);
}

std::optional<Router::Match> Router::match(const QByteArray &method, const QStringList &segments) const
{
    for (const Route &route : m_routes) {
        if (route.method != method || route.segments.size() != segments.size())
            continue;
        // Starts empty for each route, so values captured by a route that fails later on are not
        // carried over.
        Match match;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            const QString &want = route.segments.at(i);
            // An empty segment never fills a parameter: "/item/" names no item.
            if (isParam(want)) {
                matches = !segments.at(i).isEmpty();
                match.params.insert(want.mid(1, want.size() - 2), segments.at(i));
            } else
                matches = want == segments.at(i);
        }
        if (!matches)
            continue;
        // Points into m_routes, so a Match must not outlive the router or be kept while routes are
        // added.
        match.route = &route;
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
