#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// Where the builders put their files and how they hand them to the desktop.

inline const QString kInvoiceFileName = QStringLiteral("Invoice.pdf");
inline const QString kKotFileName = QStringLiteral("KOT.pdf");

// The family of the document font, loaded from the resources once. Call it on
// the GUI thread before any PDF is painted. Throws DocumentError when the
// font cannot be loaded; a later call tries again.
QString documentFontFamily();

// The documents folder, made when missing. Throws DocumentError naming `fileName`.
QString documentsFolder(const QString &fileName);

// Writes `bytes` to `path` atomically, replacing an earlier file. Gives an
// error text for the user, empty when written. Safe on any thread.
QString saveDocument(const QString &path, const QByteArray &bytes);

// Runs `work` (painting and writing; it gives an error text, empty on
// success) on the thread pool, so a long invoice never stalls the screens,
// and throws DocumentError with that text when it failed.
QCoro::Task<> runDocumentWork(std::function<QString()> work);

// Builds a document off the GUI thread and writes it as `fileName` in the
// documents folder, then asks the desktop to open it. Font, folder and write
// failures, and a desktop that opens nothing, throw DocumentError.
QCoro::Task<> publishDocument(QString fileName, std::function<QByteArray(const QString &fontFamily)> build);

// Asks the desktop to open the written file without waiting for the viewer;
// gives false, logged, when nothing took it.
bool openDocument(const QString &path);
