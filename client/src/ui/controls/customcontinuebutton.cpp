/*
 * A form button with a fixed label, no margin and the green fill.
 */
#include "ui/controls/customcontinuebutton.h"

#include "ui/controls/uistyle.h"

CustomContinueButton::CustomContinueButton(std::function<void()> onTap, QWidget *parent)
    : CustomButton(QStringLiteral("Continue"), std::move(onTap), Options{.margin = 0}, parent)
{
    setFillColor(UiStyle::kGreen);
}
