/*
 * Turns a revision into its quoted tag and reads back only quoted digits.
 */
#include "core/net/revisiontag.h"

#include <algorithm>

QByteArray revisionTag(qint64 revision)
{
    return '"' + QByteArray::number(revision) + '"';
}

std::optional<qint64> revisionFromTag(const QByteArray &tag)
{
    const QByteArray trimmed = tag.trimmed();
    if (trimmed.size() < 3 || !trimmed.startsWith('"') || !trimmed.endsWith('"'))
        return std::nullopt;
    const QByteArray digits = trimmed.mid(1, trimmed.size() - 2);
    // Checked first because toLongLong() would also take a sign or spaces; digits too large for
    // qint64 fail at the conversion.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 revision = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(revision) : std::nullopt;
}
