#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A home folder of the test's own, so documents never land in the user's
// Documents folder, and a stand-in for the desktop's file and link opener
// (Qt's own URL handler hook) that records what it was asked to open.
class DocumentSandbox : public QObject
{
    Q_OBJECT

public:
    explicit DocumentSandbox(QObject *parent = nullptr);
    ~DocumentSandbox() override;

    QString documentsFolder() const;
    QString documentPath(const QString &fileName) const;
    QList<QUrl> openedUrls() const { return m_opened; }
    void clearOpened() { m_opened.clear(); }

public Q_SLOTS:
    void open(const QUrl &url);

private:
    QTemporaryDir m_home;
    QByteArray m_previousHome;
    QList<QUrl> m_opened;
};

// The poppler tools, run on a written PDF.
namespace PdfTools {

// Whether pdftotext, pdfinfo and pdffonts are installed.
bool available();
// The text of the pages (all when 0), laid out as on the page.
QString text(const QString &path, int page = 0);
// The text in the order it was painted, all white space taken out, so a
// word broken over lines in a narrow cell reads whole again.
QString paintedText(const QString &path, int page = 0);
// The number of pages.
int pageCount(const QString &path);
// The size of each page in points.
QList<QSizeF> pageSizes(const QString &path);
// The names of the fonts and whether each is embedded: "OpenSans yes".
QStringList fonts(const QString &path);
// Every word of the pages with its box in points, from the page's top left.
struct Word
{
    QString text;
    QRectF box;
    int page = 1;
};
QList<Word> words(const QString &path);
// Renders the first page to a PNG next to `pngBase` (pdftoppm -r 60).
QString renderFirstPage(const QString &path, const QString &pngBase);

} // namespace PdfTools
