#pragma once

#include <QColor>
#include <QRect>
#include <QTabBar>

class QPainter;

// Marks the selected tab: its rectangle, inset on each side, filled blue.
class MyTabIndicator
{
public:
    static constexpr QColor kColor{0x21, 0x96, 0xF3};
    static constexpr int kInset = 5;

    void paint(QPainter &painter, const QRect &tabRect) const;
};

// "Customer" and "Supplier" across the page, the selected one on the
// indicator with a white label, the other with a black one.
class PartyTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit PartyTabBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;

private:
    MyTabIndicator m_indicator;
};
