/*
 * Turns Cookie headers into one map from name to decoded value.
 */
#include "http/cookies.h"

namespace svc {

QHash<QString, QString> parseCookies(const QList<QByteArray> &cookieHeaders)
{
    QHash<QString, QString> cookies;
    for (const QByteArray &header : cookieHeaders) {
        for (const QByteArray &pair : header.split(';')) {
            const qsizetype eq = pair.indexOf('=');
            // No '=' gives -1 and a leading '=' gives 0; both pairs are skipped.
            if (eq <= 0)
                continue;
            const QString name = QString::fromLatin1(pair.left(eq).trimmed());
            QByteArray value = pair.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            if (name.isEmpty() || cookies.contains(name))
                continue;
            // Decoding comes after splitting and unquoting, so an encoded %3B stays in the value
            // as ';'.
            cookies.insert(name, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
        }
    }
    return cookies;
}

} // namespace svc
