/*
 * Filters wheel events so that a widget without focus passes them to the scroll area around it. A
 * guard sits either on one widget or on the application, where it picks out combo boxes and spin
 * boxes itself. Both ways also take wheel focus away, because a widget focused by the wheel would
 * pass the focus test and change its value.
 */
#include "ui/controls/wheelguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace {

// Not given focus by the wheel, so that passing over it does not arm it.
void keepWheelFocusAway(QWidget *widget)
{
    // The full mask is compared because WheelFocus includes the bits of StrongFocus and TabFocus;
    // a non-zero test would also change widgets that take focus by Tab alone.
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

WheelGuard::WheelGuard(QObject *parent, bool everyWidget)
    : QObject(parent)
    , m_everyWidget(everyWidget)
{}

void WheelGuard::install(QWidget *widget)
{
    keepWheelFocusAway(widget);
    widget->installEventFilter(new WheelGuard(widget, false));
}

void WheelGuard::installApplicationWide()
{
    // The guard is a direct child of qApp, so finding one there means a second call has nothing to
    // do.
    if (!qApp || qApp->findChild<WheelGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new WheelGuard(qApp, true));
}

bool WheelGuard::guards(const QObject *widget)
{
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Polish arrives after the widget's constructor has set its policy and before it is first
    // shown.
    if (m_everyWidget && event->type() == QEvent::Polish && guards(watched))
        keepWheelFocusAway(static_cast<QWidget *>(watched));
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    if (m_everyWidget && !guards(watched))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->hasFocus())
        return false;
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(above);
        if (!area)
            continue;
        // The page scrolls as if the pointer were over the form itself.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The local position must be in the viewport's coordinates; the rest of the event is
        // copied unchanged.
        QWheelEvent forwarded(widget->mapTo(area->viewport(), wheel->position()), wheel->globalPosition(),
                              wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                              wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(area->viewport(), &forwarded);
        return true;
    }
    // No page to scroll: the wheel goes on to whatever holds the widget.
    event->ignore();
    return true;
}
