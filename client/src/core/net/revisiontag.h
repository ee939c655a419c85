#pragma once

#include <QByteArray>

#include <optional>

// A record's revision as the service's ETag writes it: the whole number in
// quotes ("3"). Sent back as If-Match, a store goes ahead only over that revision.
QByteArray revisionTag(qint64 revision);
// The revision an ETag names; none for a tag of any other form.
std::optional<qint64> revisionFromTag(const QByteArray &tag);
