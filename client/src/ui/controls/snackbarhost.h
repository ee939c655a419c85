#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/support/navigatorkey.h"

class QLabel;

// Short messages docked at the bottom of its parent, one at a time in the
// order they came. It belongs to the window, not to a page, so a message stays
// while pages change under it. A page's bottom button row, marked with
// markBottomBar(), stays uncovered: the message sits just above it.
class SnackBarHost : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kStandardDuration{4000};

    explicit SnackBarHost(QWidget *parent, std::chrono::milliseconds displayDuration = kStandardDuration);

    // The row of buttons at the foot of a page that messages must not cover.
    static void markBottomBar(QWidget *row);

    void enqueue(SnackBarKind kind, const QString &text);
    // Places the message again, after the page under it changed.
    void dockAgain();

    bool isShowing() const { return m_current.has_value(); }
    QString currentText() const;
    std::optional<SnackBarKind> currentKind() const;
    QColor currentColor() const;
    int queueLength() const { return static_cast<int>(m_queue.size()); }

    static QColor colorFor(SnackBarKind kind);

Q_SIGNALS:
    void messageShown(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Message
    {
        SnackBarKind kind;
        QString text;
    };

    void showNext();
    void dock();
    int bottomBarTop() const;

    std::deque<Message> m_queue;
    std::optional<Message> m_current;
    QLabel *m_label;
    QTimer m_timer;
};
