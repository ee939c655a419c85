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

using Handler = std::function<Reply(const RequestContext &)>;

enum class Access { Public, Session };

// Method + exact, case-sensitive path; "<name>" segments capture one decoded segment.
class Router
{
public:
    struct Match {
        const Handler *handler = nullptr;
        Access access = Access::Session;
        QHash<QString, QString> params;
    };

    void add(const QByteArray &method, const QString &pattern, Handler handler,
             Access access = Access::Session);
    std::optional<Match> match(const QByteArray &method, const QStringList &segments) const;

    // Splits a raw (percent-encoded) path and decodes each segment on its own,
    // so an encoded "/" stays inside its segment.
    static QStringList decodedSegments(const QByteArray &rawPath);

private:
    struct Route {
        QByteArray method;
        QStringList pattern;
        Handler handler;
        Access access;
    };
    QList<Route> m_routes;
};

} // namespace svc
