#pragma once

#include <QHash>
#include <QString>

#include "http/requestcontext.h"

namespace svc {

class SessionStore;

inline const QString kTokenCookie = QStringLiteral("token");
inline const QString kSubUserTokenCookie = QStringLiteral("token_subuser");

// The session named by the "token" cookie, with the sub-user of "token_subuser" when
// that cookie is present. Throws Unauthorized when either is unknown, expired, or the
// sub-user belongs to another business.
Session checkSession(const SessionStore &sessions, const QHash<QString, QString> &cookies, qint64 nowMs);

} // namespace svc
