#pragma once

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The flat bar at the top of a page: page-coloured, a bold black title, black
// icons, an optional back button that pops the page and room for actions.
class AppBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setBackButtonVisible(bool visible);
    void addActionWidget(QWidget *action);

    // A black icon from an SVG path in a 24x24 box, as the bar's icons are drawn.
    static QIcon blackIcon(const QString &svgPath);

Q_SIGNALS:
    void backClicked();

private:
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_actions;
};
