/*
 * Shows queued messages one after another at the foot of the parent widget. enqueue() starts the
 * first at once; after that the single-shot timer calls showNext() for each following message
 * until the queue is empty and the bar hides. m_current holds the message on screen, already taken
 * off the queue, and being empty means that nothing is shown. dock() works out the position from
 * the parent's size and the marked button rows, and runs again when the parent is resized or
 * dockAgain() is called.
 */
#include "ui/controls/snackbarhost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr const char *kBottomBarProperty = "snackBarBottomBar";

} // namespace

void SnackBarHost::markBottomBar(QWidget *row)
{
    row->setProperty(kBottomBarProperty, true);
}

void SnackBarHost::dockAgain()
{
    if (m_current)
        dock();
}

SnackBarHost::SnackBarHost(QWidget *parent, std::chrono::milliseconds displayDuration)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    Q_ASSERT(parent);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QPalette text = m_label->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(text);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label);

    m_timer.setSingleShot(true);
    m_timer.setInterval(displayDuration);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::showNext);

    // The parent's resize events arrive through this filter, since the bar is in no layout that
    // would move it.
    parent->installEventFilter(this);
    hide();
}

void SnackBarHost::enqueue(SnackBarKind kind, const QString &text)
{
    m_queue.push_back({kind, text});
    // While a message is shown its timer is running and will fetch this one in turn.
    if (!m_current)
        showNext();
}

QString SnackBarHost::currentText() const
{
    return m_current ? m_current->text : QString();
}

std::optional<SnackBarKind> SnackBarHost::currentKind() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->kind;
}

QColor SnackBarHost::currentColor() const
{
    return m_current ? colorFor(m_current->kind) : QColor();
}

QColor SnackBarHost::colorFor(SnackBarKind kind)
{
    switch (kind) {
    case SnackBarKind::Info:
        return QColor(0xF5, 0x7C, 0x00);
    case SnackBarKind::Error:
        return QColor(0xF4, 0x43, 0x36);
    case SnackBarKind::Success:
        return QColor(0x4C, 0xAF, 0x50);
    case SnackBarKind::Plain:
        return QColor(0x32, 0x32, 0x32);
    }
    return {};
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_current)
        dock();
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentColor());
}

void SnackBarHost::showNext()
{
    if (m_queue.empty()) {
        // Emptying m_current is what lets the next enqueue() show its message immediately.
        m_current.reset();
        m_label->clear();
        hide();
        return;
    }
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_label->setText(m_current->text);
    // Comes after the text is set, as the height depends on how the text wraps.
    dock();
    show();
    // Pages added to the parent later would otherwise lie over the bar.
    raise();
    update();
    // Started anew for each message, so each gets the full display time.
    m_timer.start();
    Q_EMIT messageShown(m_current->text);
}

void SnackBarHost::dock()
{
    const QWidget *area = parentWidget();
    // The wrapped label's height depends on the width, so it is asked for at the parent's full
    // width.
    const int wanted = layout()->hasHeightForWidth() ? layout()->heightForWidth(area->width()) : sizeHint().height();
    const int height = qMax(48, wanted);
    const int bottom = qMin(area->height(), bottomBarTop());
    // In a parent 600 high with a button row at 540, a message 48 high is placed at 492. One
    // taller than the space above the row starts at 0 and reaches over the row.
    setGeometry(0, qMax(0, bottom - height), area->width(), height);
}

int SnackBarHost::bottomBarTop() const
{
    // Only the shown page's row counts: rows of pages under it are hidden.
    const QWidget *area = parentWidget();
    int top = area->height();
    const auto widgets = area->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (widget == this || !widget->property(kBottomBarProperty).toBool() || !widget->isVisible())
            continue;
        // The row may be nested deep in a page, so its top is mapped to the parent's coordinates.
        // With several visible rows the highest one counts, with none the parent's bottom edge.
        top = qMin(top, widget->mapTo(area, QPoint(0, 0)).y());
    }
    return top;
}
