/*
 * Covers a page area with a dark layer and a white sheet that holds a turning arc. The widget
 * starts hidden; showing it remembers the focused widget and takes the focus, and hiding it hands
 * the focus back. While it is visible, event() accepts pointer and key input so that none travels
 * on to the parent. A filter on the page area keeps the loader the same size as that area.
 */
#include "ui/controls/bottomsheetloader.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// The timer runs only between show and hide, so a closed loader costs no repaints.
class CircularProgressIndicator : public QWidget
{
public:
    explicit CircularProgressIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spin.setInterval(16);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // Six degrees every 16 ms make a full turn in 60 ticks, a little under a second.
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(BottomSheetLoader::indicatorColor(), 4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The inset is half the 4-pixel pen, so the stroke stays inside the widget: 40 by 40
        // leaves a circle of 36 by 36.
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise.
        painter.drawArc(circle, -m_angle * 16, 270 * 16);
    }

    void showEvent(QShowEvent *) override { m_spin.start(); }
    void hideEvent(QHideEvent *) override { m_spin.stop(); }

private:
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace

BottomSheetLoader::BottomSheetLoader(QWidget *pageArea)
    : QWidget(pageArea)
    , m_indicator(new CircularProgressIndicator(this))
{
    Q_ASSERT(pageArea);
    setObjectName(QStringLiteral("bottomSheetLoader"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(pageArea->rect());
    pageArea->installEventFilter(this);
    hide();
}

// In an area 600 high the sheet starts at 440. In one lower than 160 the top goes negative and the
// sheet is cut off above.
QRect BottomSheetLoader::sheetRect() const
{
    return QRect(0, height() - kSheetHeight, width(), kSheetHeight);
}

QColor BottomSheetLoader::scrimColor()
{
    return QColor(0, 0, 0, 138);
}

QColor BottomSheetLoader::indicatorColor()
{
    return QColor(0x00, 0x47, 0xFF);
}

bool BottomSheetLoader::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Accepting a shortcut override makes the key come here as a key
        // press, so the page's shortcuts stay quiet too.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool BottomSheetLoader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed, not consumed, so the page area still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void BottomSheetLoader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), scrimColor());

    constexpr qreal radius = 10;
    const QRectF sheet = sheetRect();
    QPainterPath path;
    // The two shapes overlap; the default odd-even rule would leave the overlap unpainted.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(sheet, radius, radius);
    // Square off the bottom corners: only the top ones are rounded.
    path.addRect(sheet.adjusted(0, radius, 0, 0));
    painter.fillPath(path, Qt::white);
}

void BottomSheetLoader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // This must be read before setFocus() below replaces it. The pointer is guarded, since that
    // widget may be deleted while the loader shows.
    if (QWidget *focused = window()->focusWidget(); focused && focused != this)
        m_focusBefore = focused;
    setFocus(Qt::OtherFocusReason);
}

void BottomSheetLoader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_indicator->move(sheetRect().center() - m_indicator->rect().center());
}

void BottomSheetLoader::hideEvent(QHideEvent *event)
{
    // Focus goes back only if the loader still holds it; if it has moved elsewhere in the
    // meantime, it stays there.
    const bool hadFocus = hasFocus();
    QWidget::hideEvent(event);
    if (hadFocus && m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}
