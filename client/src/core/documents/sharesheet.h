#pragma once

#include <QString>

// The desktop's share sheet for a written file: there is none, so the file's
// folder is opened in the file manager, where the user can attach, send or
// open it. A `mimeType` is carried for the record only. Gives false, logged,
// when nothing opened the folder; the file stays written either way.
bool shareFile(const QString &path, const QString &mimeType = {});
