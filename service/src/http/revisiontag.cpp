/*
 * Writes a revision as a quoted tag and looks for that tag in an If-Match list.
 */
#include "http/revisiontag.h"

#include <QList>

namespace svc {

QByteArray revisionTag(qint64 revision)
{
    return '"' + QByteArray::number(revision) + '"';
}

bool ifMatchAllows(const QByteArray &ifMatch, qint64 revision)
{
    const QByteArray wanted = revisionTag(revision);
    // An empty header splits into one empty tag, which matches nothing.
    const QList<QByteArray> tags = ifMatch.split(',');
    for (const QByteArray &tag : tags) {
        const QByteArray trimmed = tag.trimmed();
        if (trimmed == "*" || trimmed == wanted)
            return true;
    }
    return false;
}

} // namespace svc
