#pragma once

#include <functional>

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The flat bar at the top of a page: page-coloured, a bold black title, black
// icons, an optional back button that pops the page (or does what the page
// asks instead) and room for actions. Escape presses a visible back button.
class AppBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setBackButtonVisible(bool visible);
    // Back runs this instead of popping the page.
    void setBackAction(std::function<void()> action);
    // The title in the middle of the bar rather than after the back button.
    void setTitleCentred(bool centred);
    // A title of its own in the middle of the bar (a picture beside two lines,
    // say) in place of the text title. The bar takes it.
    void setTitleWidget(QWidget *title);
    void addActionWidget(QWidget *action);

    // A black icon from an SVG path in a 24x24 box, as the bar's icons are drawn.
    static QIcon blackIcon(const QString &svgPath);

Q_SIGNALS:
    void backClicked();

private:
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_actions;
    std::function<void()> m_backAction;
};
