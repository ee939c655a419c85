#pragma once

#include <QString>

#include "http/requestcontext.h"

namespace svc {

// The identity a till gives one write it may send more than once (a document,
// a batch of ticket entries, a store of a held order), in the "Idempotency-Key"
// header: the same on every try of that write, so that a try after a lost
// answer is known for the write it repeats. Empty when none was sent; 400 when
// it is longer than 255 characters or holds anything but printable ASCII
// without blanks.
QString idempotencyKeyOf(const RequestContext &context);

} // namespace svc
