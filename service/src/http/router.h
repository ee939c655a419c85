#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "http/reply.h"
#include "http/requestcontext.h"

namespace svc {

// A route open to anyone: sign-in and the version query.
using PublicHandler = std::function<Reply(const RequestContext &)>;
// A route of a signed-in business: it is only ever called with the request's session.
using SessionHandler = std::function<Reply(const RequestContext &, const Session &)>;
// Turns the request's cookies into its session, or throws Unauthorized.
using SessionCheck = std::function<Session(const QHash<QString, QString> &cookies)>;
// Runs a matched route's handler on the worker that answers it; the layer above
// may run it again (a write that met other writers' locks and kept nothing).
using HandlerRun = std::function<Reply(const std::function<Reply()> &handler)>;

enum class Access { Public, Session };

// What a route's handler costs. Password and PIN hashing take a core for a good part
// of a second: such routes never take every worker at once, so other tills' requests
// always find one.
enum class Cost { Quick, Hashing };

// Method + exact, case-sensitive path; "<name>" segments capture one decoded segment.
// Routes are tried in the order they were added.
class Router
{
private:
    struct Route
    {
        QByteArray method;
        QString pattern;
        QStringList segments;
        Access access;
        Cost cost;
        PublicHandler publicHandler;
        SessionHandler sessionHandler;
    };

public:
    struct Match
    {
        const Route *route = nullptr;
        QHash<QString, QString> params;

        Access access() const { return route->access; }
        Cost cost() const { return route->cost; }
        // Runs the route's handler. A session route first asks `checkSession` for
        // the session, so its handler never runs without one (Unauthorized instead).
        Reply run(const RequestContext &context, const SessionCheck &checkSession) const;
    };

    struct RouteInfo
    {
        QByteArray method;
        QString pattern; // as added, e.g. "/kot/<kotId>"
        Access access;
    };

    void add(const QByteArray &method, const QString &pattern, SessionHandler handler, Cost cost = Cost::Quick);
    void addPublic(const QByteArray &method, const QString &pattern, PublicHandler handler, Cost cost = Cost::Quick);
    std::optional<Match> match(const QByteArray &method, const QStringList &segments) const;
    // Every route, in the order tried.
    QList<RouteInfo> routes() const;

    // Splits a raw (percent-encoded) path and decodes each segment on its own,
    // so an encoded "/" stays inside its segment.
    static QStringList decodedSegments(const QByteArray &rawPath);

private:
    static QStringList segmentsOf(const QString &pattern);

    QList<Route> m_routes;
};

} // namespace svc
