#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "store/productstore.h"

namespace svc {

// The text that names a place in a product listing, as a till sends it back in
// "after" and "through": the place's keys themselves, so it means the same to
// every service process and stays a place when its product is gone. The
// newest-first list's places and a keyword's are told apart.
namespace productcursor {

QByteArray text(const ListPlace &place, bool keyword);
// The place a text names in the newest-first list (no keyword) or in the list
// of `keyword` (lowered); none when it names no place there.
std::optional<ListPlace> read(const QString &text, const QString &keyword);

} // namespace productcursor

} // namespace svc
