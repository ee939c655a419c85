/*
 * Wraps a PDF writer that works in memory and lets callers think in points, while the writer uses
 * its own finer device units. Texts can be measured and laid out as soon as the sheet exists;
 * drawing needs begin() first, newPage() starts further pages of the same size, and finish()
 * returns the bytes. finish() drops the writer, so a sheet makes one document and cannot measure
 * afterwards. At the end the page boxes in the bytes are rewritten to the exact size asked for.
 */
#include "core/documents/pdfsheet.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>
#include <QTextLayout>

namespace {

constexpr int kResolution = 1200;

QString withLineBreaks(QString text)
{
    // QTextLayout does not break at a newline but does at a line separator. One character replaces
    // one, so the run lengths taken in layout() stay right.
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

} // namespace

PdfSheet::PdfSheet(const QString &fontFamily, qreal pageWidth)
    : m_family(fontFamily)
    , m_pageWidth(pageWidth)
    , m_buffer(&m_bytes)
{
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(kResolution);
    m_writer->setCreator(QStringLiteral("KorvanPOS"));
    // Device units per point: 1200 / 72 is about 16.67, so 72 points are 1200 units. The
    // resolution has to be set before this is read.
    m_scale = qreal(m_writer->resolution()) / 72.0;
}

// Matters when finish() was not reached, for instance because painting threw: the painter must end
// while the writer and the buffer still exist.
PdfSheet::~PdfSheet()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

// Measuring and layout both take their font from here, so textWidth() agrees with what layout()
// produces.
QFont PdfSheet::font(const TextStyle &style) const
{
    QFont font(m_family);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

qreal PdfSheet::textWidth(const QString &text, const TextStyle &style) const
{
    return QFontMetricsF(font(style), m_writer.get()).horizontalAdvance(text) / m_scale;
}

TextBox PdfSheet::layout(const QString &text, const TextStyle &style, qreal width, Qt::Alignment align) const
{
    return layout(QList<TextRun>{{text, style}}, width, align);
}

// Joins the runs into one text and gives each its font by range, so that they wrap together as one
// paragraph: "Total: " and "12.00" become the ranges 0 to 7 and 7 to 12. A width of 0 or less
// means unbounded, with line breaks only where the text has them.
TextBox PdfSheet::layout(const QList<TextRun> &runs, qreal width, Qt::Alignment align) const
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun &run : runs) {
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(run.text.size());
        range.format.setFont(font(run.style));
        formats.append(range);
        text += withLineBreaks(run.text);
    }
    const TextStyle base = runs.isEmpty() ? TextStyle{} : runs.constFirst().style;

    TextBox box;
    box.m_layout = std::make_shared<QTextLayout>(text, font(base), m_writer.get());
    QTextOption option(align);
    // Breaks between words where possible and inside a word that is wider than the line.
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    box.m_layout->setTextOption(option);
    box.m_layout->setFormats(formats);
    box.m_layout->setCacheEnabled(true);
    const qreal deviceWidth = width > 0 ? toDevice(width) : 1e9;
    qreal y = 0;
    qreal natural = 0;
    box.m_layout->beginLayout();
    for (QTextLine line = box.m_layout->createLine(); line.isValid(); line = box.m_layout->createLine()) {
        line.setLineWidth(deviceWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        natural = std::max(natural, line.naturalTextWidth());
    }
    box.m_layout->endLayout();
    // An empty text still takes the height of one line in the first run's font.
    if (text.isEmpty())
        y = QFontMetricsF(font(base), m_writer.get()).height();
    box.m_naturalWidth = natural / m_scale;
    box.m_height = y / m_scale;
    box.m_width = width > 0 ? width : box.m_naturalWidth;
    if (width <= 0) {
        // Unbounded lines are aligned inside their own natural width.
        for (int i = 0; i < box.m_layout->lineCount(); ++i)
            box.m_layout->lineAt(i).setLineWidth(natural);
    }
    return box;
}

void PdfSheet::begin(qreal pageHeight)
{
    m_pageHeight = pageHeight;
    const QPageSize size(QSizeF(m_pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // The page size has to be set before the painter is created, because the painter opens the
    // first page with it.
    m_writer->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    // The writer's page is whole points tall and its origin at that top edge:
    // shift the content so it sits under the exact top edge.
    m_shift = toDevice(m_writer->pageLayout().fullRectPoints().height() - pageHeight);
    m_painter = std::make_unique<QPainter>(m_writer.get());
    m_painter->translate(0, m_shift);
}

void PdfSheet::newPage()
{
    m_writer->newPage();
    // The shift is set afresh; translating on top of the old transform would add it up page after
    // page.
    m_painter->resetTransform();
    m_painter->translate(0, m_shift);
}

void PdfSheet::draw(const TextBox &box, QPointF topLeft)
{
    if (!box.m_layout)
        return;
    // line() and rect() leave their own pen in the painter, so the text colour is set again for
    // each box.
    m_painter->setPen(Qt::black);
    box.m_layout->draw(m_painter.get(), toDevice(topLeft));
}

void PdfSheet::line(QPointF from, QPointF to, qreal thickness, const QColor &color)
{
    QPen pen(color);
    pen.setWidthF(toDevice(thickness));
    // A flat cap ends the line exactly at its end points instead of half a thickness beyond.
    pen.setCapStyle(Qt::FlatCap);
    m_painter->setPen(pen);
    m_painter->drawLine(toDevice(from), toDevice(to));
}

void PdfSheet::rect(const QRectF &area, qreal thickness, const QColor &color)
{
    QPen pen(color);
    pen.setWidthF(toDevice(thickness));
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
    // Without a brush the frame leaves the inside alone; table rows draw a cell's text before its
    // frame.
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(QRectF(toDevice(area.topLeft()), toDevice(area.bottomRight())));
}

QByteArray PdfSheet::finish()
{
    // The order matters: ending the painter completes the PDF, and the painter has to go before
    // the writer it paints on, and the writer before its buffer is closed.
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_buffer.close();
    return withExactPageBox(m_bytes, QSizeF(m_pageWidth, m_pageHeight));
}

// Overwrites the boxes in place without changing the length of the file, because a PDF's
// cross-reference table holds byte offsets. For 200 by 300.5 the new text has 37 characters; a
// match of 39 gets two blanks after it.
QByteArray withExactPageBox(QByteArray pdf, QSizeF pageSize)
{
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox \[0 0 [0-9.]+ [0-9.]+\])"));
    const QString exact = QStringLiteral("/MediaBox [0 0 %1 %2]")
                              .arg(QString::number(pageSize.width(), 'f', 6),
                                   QString::number(pageSize.height(), 'f', 6));
    // Latin-1 maps one byte to one character, so match positions in the text are byte positions in
    // the PDF.
    const QString text = QString::fromLatin1(pdf);
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = box.match(text, from);
        if (!match.hasMatch())
            break;
        const qsizetype length = match.capturedLength();
        from = match.capturedEnd();
        // An exact box longer than the one found cannot fit without moving what follows, so that
        // box stays as written. The search position has already moved on, so the loop still ends.
        if (exact.size() > length)
            continue;
        const QByteArray replacement = exact.toLatin1() + QByteArray(length - exact.size(), ' ');
        pdf.replace(match.capturedStart(), length, replacement);
    }
    return pdf;
}
