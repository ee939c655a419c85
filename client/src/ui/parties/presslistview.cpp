/*
 * Turns mouse, keyboard and context menu events into the signals tapped and longPressed. A left
 * press records its row and starts a timer; the release is a tap only if that timer is still
 * running and the pointer is on the same row.
 */
#include "ui/parties/presslistview.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

PressListView::PressListView(QWidget *parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
    m_hold.setSingleShot(true);
    m_hold.setInterval(kLongPress);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // Set before the signal, so a release that arrives while a receiver is still running
        // already counts as held.
        m_held = true;
        if (m_pressed.isValid())
            Q_EMIT longPressed(m_pressed);
    });
}

void PressListView::setBottomAnchored(bool anchored)
{
    m_bottomAnchored = anchored;
    updateGeometries();
}

void PressListView::updateGeometries()
{
    QListView::updateGeometries();
    int gap = 0;
    if (m_bottomAnchored && model()) {
        // With 400 pixels of room, three rows of 60 leave a gap of 220; with ten, counting stops
        // at the seventh, 420, and the gap is 0.
        const int room = contentsRect().height();
        int rows = 0;
        // Measured only until the list is full: a long ledger needs no gap.
        for (int row = 0; row < model()->rowCount() && rows < room; ++row)
            rows += sizeHintForRow(row);
        gap = qMax(0, room - rows);
    }
    // New margins resize the viewport, which leads back here; acting only on a change ends that
    // loop.
    if (gap != m_topGap) {
        m_topGap = gap;
        setViewportMargins(0, gap, 0, 0);
    }
}

void PressListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    m_pressed = indexAt(event->position().toPoint());
    m_held = false;
    if (m_pressed.isValid())
        m_hold.start();
    event->accept();
}

void PressListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // Moving off the row stopped the timer, so coming back to it before the release gives no tap
    // either.
    const bool held = m_held || !m_hold.isActive();
    m_hold.stop();
    const QModelIndex released = indexAt(event->position().toPoint());
    if (!held && m_pressed.isValid() && released == m_pressed)
        Q_EMIT tapped(released);
    m_pressed = QPersistentModelIndex();
    event->accept();
}

void PressListView::mouseMoveEvent(QMouseEvent *event)
{
    // Moving off the row is no press of it.
    if (m_pressed.isValid() && indexAt(event->position().toPoint()) != m_pressed)
        m_hold.stop();
    event->accept();
}

void PressListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (index.isValid())
        Q_EMIT longPressed(index);
    event->accept();
}

void PressListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT tapped(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}
