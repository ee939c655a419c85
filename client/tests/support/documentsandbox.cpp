/*
 * Gives document tests a temporary home folder, records the URLs the application opens and
 * inspects PDF files through command-line tools. The sandbox redirects HOME and the URL handlers
 * for its lifetime and puts them back at the end. The PdfTools functions run a program, capture
 * its output and parse it where needed; a failed run gives empty text and therefore empty results.
 */
#include "documentsandbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

DocumentSandbox::DocumentSandbox(QObject *parent)
    : QObject(parent)
    , m_previousHome(qgetenv("HOME"))
{
    QStandardPaths::setTestModeEnabled(true);
    // The documents folder of a home without user-dirs settings is $HOME/Documents.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The handler is called by name through the meta-object system, so open must stay a slot or
    // invokable method with a QUrl argument.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

DocumentSandbox::~DocumentSandbox()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    qputenv("HOME", m_previousHome);
}

QString DocumentSandbox::documentsFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString DocumentSandbox::documentPath(const QString &fileName) const
{
    return documentsFolder() + QLatin1Char('/') + fileName;
}

void DocumentSandbox::open(const QUrl &url)
{
    m_opened.append(url);
}

namespace {

// Gives an empty string when the program cannot start, takes over 30 seconds or exits with an
// error, so callers cannot tell these from empty output.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

namespace PdfTools {

bool available()
{
    for (const char *tool : {"pdftotext", "pdfinfo", "pdffonts", "pdftoppm"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

QString text(const QString &path, int page)
{
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // A page above 0 becomes both the first and the last page; otherwise the whole document is
    // read.
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
}

QString paintedText(const QString &path, int page)
{
    QStringList arguments{QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    QString text = run(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Dropping all white space makes comparisons independent of spacing and line breaks: "Total
    // 118.00" becomes "Total118.00".
    return text.remove(space);
}

int pageCount(const QString &path)
{
    return int(pageSizes(path).size());
}

QList<QSizeF> pageSizes(const QString &path)
{
    // The page range makes pdfinfo print a size line for each page; without it only the first
    // page's size appears.
    const QString info = run(
        QStringLiteral("pdfinfo"),
        {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100000"), path});
    static const QRegularExpression size(QStringLiteral(R"(Page\s+\d+\s+size:\s+([0-9.]+) x ([0-9.]+) pts)"));
    QList<QSizeF> sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto match = it.next();
        sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return sizes;
}

QStringList fonts(const QString &path)
{
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList fonts;
    // After the two heading lines: name, type words, encoding, then "yes"/"no" for embedded.
    for (const QString &line : lines.mid(2)) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Counts from the end because the type may be several words. The last five are embedded,
        // subset, unicode and the two-part object ID: in "Sans CID TrueType Identity-H yes yes yes
        // 12 0", nine words give index 4, the first "yes".
        const qsizetype embedded = words.size() - 5;
        if (embedded > 0)
            fonts.append(words.constFirst() + QLatin1Char(' ') + words.at(embedded));
    }
    return fonts;
}

QList<Word> words(const QString &path)
{
    const QString boxes = run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Matches either the start of a page or a whole word box, so one pass meets both in document
    // order.
    static const QRegularExpression item(QStringLiteral(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re"));
    QList<Word> list;
    int page = 0;
    for (auto it = item.globalMatch(boxes); it.hasNext();) {
        const auto match = it.next();
        // No coordinate was captured, so this is a page tag: the words that follow belong to the
        // next page, counted from 1.
        if (match.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        const QPointF from(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF to(match.captured(3).toDouble(), match.captured(4).toDouble());
        list.append(Word{match.captured(5), QRectF(from, to), page});
    }
    return list;
}

QString renderFirstPage(const QString &path, const QString &pngBase)
{
    // With -singlefile the tool adds only ".png" to the base name, no page number. At 60 dpi a
    // page 595 points wide comes out about 496 pixels wide. The path is returned whether or not
    // the run succeeded.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), path, pngBase});
    return pngBase + QStringLiteral(".png");
}

} // namespace PdfTools
