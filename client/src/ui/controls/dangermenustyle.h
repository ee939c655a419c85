#pragma once

#include <QProxyStyle>

// Draws a menu's "Delete" in red, the colour of what cannot be undone.
class DangerMenuStyle : public QProxyStyle
{
public:
    DangerMenuStyle();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
