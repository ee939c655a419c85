#pragma once

#include <chrono>

#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

// A list whose rows answer a tap and a long press, as on a touch screen: a
// click is a tap; holding the button, a right click or the menu key is a
// long press. Enter taps the current row.
class PressListView : public QListView
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongPress{500};

    explicit PressListView(QWidget *parent = nullptr);

    // Rows that do not fill the list stand at its bottom rather than its top,
    // as a ledger whose newest entry is the last row.
    void setBottomAnchored(bool anchored);

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void longPressed(const QModelIndex &index);

protected:
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTimer m_hold;
    QPersistentModelIndex m_pressed;
    bool m_held = false;
    bool m_bottomAnchored = false;
    int m_topGap = 0;
};
