#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "http/reply.h"

namespace svc {

// Who is signed in on this request. The business id scopes every data access.
struct Session
{
    QString businessId;
    std::optional<QString> subUserId;
    QByteArray tokenHash;
    std::optional<QByteArray> subUserTokenHash;
};

struct RequestContext
{
    QByteArray method;
    QString path;
    QHash<QString, QString> params;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHash<QString, QString> cookies;
    QString clientAddress; // see IncomingRequest::clientAddress

    QString param(const QString &name) const { return params.value(name); }
    // A query item fully decoded; empty when absent.
    QString queryValue(const QString &name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }
    QByteArray header(const QByteArray &name) const;
    QString cookie(const QString &name) const { return cookies.value(name); }

    // The body as a JSON object, or BadRequest saying what is wrong with it.
    Json jsonObject() const;
};

// A request's query as browsers and HTTP libraries write it (form-encoded): a "+"
// is a space, and a plus itself comes as "%2B".
QUrlQuery formQuery(const QByteArray &rawQuery);

// Whether a text holds a control character (NUL, a line break, DEL, ...), which no
// name, id or search of a record holds.
bool holdsControlCharacter(const QString &text);
// BadRequest naming the first path value or query item of the request that holds
// a control character: such a text never reaches a statement.
void refuseControlCharacters(const RequestContext &context);

// Typed reads of a JSON object's members; each throws BadRequest naming the key.
QString requireString(const Json &object, const char *key);
std::optional<QString> optionalString(const Json &object, const char *key);
double requireNumber(const Json &object, const char *key);
std::optional<double> optionalNumber(const Json &object, const char *key);
qint64 requireInteger(const Json &object, const char *key);
bool requireBool(const Json &object, const char *key);
const Json &requireObject(const Json &object, const char *key);
const Json &requireArray(const Json &object, const char *key);

} // namespace svc
