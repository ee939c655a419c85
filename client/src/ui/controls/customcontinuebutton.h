#pragma once

#include <functional>

#include "ui/controls/custombutton.h"

// The carts' green "Continue" button: the form button's shape without the
// outer margin.
class CustomContinueButton : public CustomButton
{
    Q_OBJECT

public:
    explicit CustomContinueButton(std::function<void()> onTap, QWidget *parent = nullptr);
};
