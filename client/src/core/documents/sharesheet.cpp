/*
 * Opens the folder of a written file through the desktop, and logs a warning with the path when
 * that fails.
 */
#include "core/documents/sharesheet.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool shareFile(const QString &path, const QString &mimeType)
{
    // absolutePath leaves out the file name and resolves a relative path against the working
    // directory.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (QDesktopServices::openUrl(folder))
        return true;
    qWarning().noquote() << "Could not share" << path << (mimeType.isEmpty() ? QString() : mimeType)
                         << ": nothing opened" << folder.toString();
    return false;
}
