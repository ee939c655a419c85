#pragma once

#include <QHash>
#include <QString>

#include "http/requestcontext.h"

namespace svc {

class SessionStore;

inline const QString kTokenCookie = QStringLiteral("token");
inline const QString kSubUserTokenCookie = QStringLiteral("token_subuser");

// The session named by the "token" cookie, with the sub-user of "token_subuser" when
// that cookie is present. A "token" made by a sub-user's sign-in needs that sub-user's
// own "token_subuser"; an owner's takes none. Throws Unauthorized when either is
// unknown, expired or unused for too long, or the two do not belong together.
// Notes the use of both, at most once a minute each.
Session checkSession(const SessionStore &sessions, const QHash<QString, QString> &cookies, qint64 nowMs);

} // namespace svc
