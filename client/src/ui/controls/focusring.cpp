/*
 * Watches the target's focus and the frame's size and paints an outline on a transparent overlay.
 * The constructor installs the ring as event filter on both; focus events show and hide it, and a
 * resize fits it to the frame again.
 */
#include "ui/controls/focusring.h"

#include <QEvent>
#include <QPainter>

#include "ui/controls/uistyle.h"

FocusRing *FocusRing::attach(QWidget *target, qreal radius, QWidget *frame)
{
    return new FocusRing(target, frame ? frame : target, radius);
}

FocusRing::FocusRing(QWidget *target, QWidget *frame, qreal radius)
    : QWidget(frame)
    , m_target(target)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame->rect());
    // The target may already have the focus, and then no FocusIn would come to show the ring.
    setVisible(target->hasFocus());
    target->installEventFilter(this);
    if (frame != target)
        frame->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_target) {
        if (event->type() == QEvent::FocusIn) {
            raise();
            show();
        } else if (event->type() == QEvent::FocusOut) {
            hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(UiStyle::kAccent, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2px pen straddles its path, so an inset of 1 keeps it whole: a 100 by 40 ring draws at
    // 1,1 with 98 by 38.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
}
