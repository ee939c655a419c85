#pragma once

#include <QObject>

class QWidget;

// Drop-downs and number boxes in a scrolling form take the mouse wheel only
// once they have focus; until then the wheel scrolls the form under the
// pointer instead of changing the choice the pointer passes over.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    // This widget only.
    static void install(QWidget *widget);
    // Every combo box and spin box of the application.
    static void installApplicationWide();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QObject *parent, bool everyWidget);
    static bool guards(const QObject *widget);

    bool m_everyWidget;
};
