/*
 * Takes a document from its builder to the desktop's viewer. publishDocument() is the whole path:
 * it settles the font and the folder first, has runDocumentWork() build and save the bytes on a
 * pool thread, and asks for the file to be opened once that has ended. A failure on the pool
 * thread travels back as text and becomes a DocumentError in the awaiting coroutine. The font
 * family is shared state, kept behind a mutex.
 */
#include "core/documents/documentfile.h"

#include <exception>
#include <memory>

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include "core/documents/documenterror.h"

// The resources live in the static pos_core library: register them before use.
static void initDocumentResources()
{
    // The macro declares a function of the global namespace, so this helper has to stay outside
    // the unnamed namespace below.
    Q_INIT_RESOURCE(documentfont);
}

namespace {

const QString kFontResource = QStringLiteral(":/documents/OpenSans-Regular.ttf");

// Gives an empty name when the resource cannot be opened, when Qt refuses the font data (a
// negative id) or when the font lists no family.
QString loadFontFamily()
{
    initDocumentResources();
    QFile file(kFontResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

} // namespace

QString documentFontFamily()
{
    // An empty family means "not loaded yet", so a failed load is not remembered. The lock is held
    // during the load, which keeps two threads from registering the font twice.
    static QMutex mutex;
    static QString family;
    const QMutexLocker lock(&mutex);
    if (family.isEmpty())
        family = loadFontFamily();
    if (family.isEmpty())
        throw DocumentError(QStringLiteral("Could not load the document font %1").arg(kFontResource));
    return family;
}

QString documentsFolder(const QString &fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        throw DocumentError(QStringLiteral("Could not save %1: there is no documents folder").arg(fileName));
    // mkpath() also succeeds for a folder that already exists; isDir() then checks that the path
    // really leads to a folder.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw DocumentError(QStringLiteral("Could not save %1: the folder %2 cannot be made").arg(fileName, folder));
    return folder;
}

QString saveDocument(const QString &path, const QByteArray &bytes)
{
    const QString name = QFileInfo(path).fileName();
    // QSaveFile writes to a temporary file and puts it in place on commit(), so the early returns
    // below leave an earlier document as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not save %1: %2").arg(name, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // Read the reason first: cancelWriting() replaces the error text with its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not save %1: %2").arg(name, reason);
    }
    if (!file.commit())
        return QStringLiteral("Could not save %1: %2").arg(name, file.errorString());
    return {};
}

QCoro::Task<> runDocumentWork(std::function<QString()> work)
{
    // A QPromise can only be moved; the shared pointer makes the lambda copyable and keeps the
    // promise alive until the pool thread is done with it.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        QString error;
        // An exception that left a pool thread would end the program, so it is turned into text
        // here. what() of a DocumentError is UTF-8, and its message comes through unchanged.
        try {
            error = work();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("an unknown error");
        }
        // The result goes in before finish(), because finishing is what lets the awaiting
        // coroutine go on and read it.
        promise->addResult(error);
        promise->finish();
    });
    const QString error = co_await future;
    if (!error.isEmpty())
        throw DocumentError(error);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a function type's, not a coroutine's
QCoro::Task<> publishDocument(QString fileName, std::function<QByteArray(const QString &fontFamily)> build)
{
    // Font and folder are settled before work is queued, so a failure of either throws before
    // anything is painted.
    const QString family = documentFontFamily();
    const QString path = documentsFolder(fileName) + QLatin1Char('/') + fileName;
    // Made apart from the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QCoro::Task<> work = runDocumentWork(
        [family, path, build = std::move(build)] { return saveDocument(path, build(family)); });
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_await std::move(work);
    // Reached after the save has succeeded: when this throws, the file is nevertheless in the
    // folder.
    if (!openDocument(path))
        throw DocumentError(QStringLiteral("Could not open %1: no application opens PDF files").arg(fileName));
}

bool openDocument(const QString &path)
{
    // fromLocalFile() escapes the path; parsed as a plain URL, a folder called "Bills #2" would
    // lose everything after the "#" to the fragment.
    const QUrl url = QUrl::fromLocalFile(path);
    if (QDesktopServices::openUrl(url))
        return true;
    qWarning().noquote() << "Could not open" << url.toString();
    return false;
}
