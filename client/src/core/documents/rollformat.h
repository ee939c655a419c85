#pragma once

#include <QtGlobal>

// The two thermal roll widths; each roll page is as tall as its content.
enum class RollWidth { mm80, mm57 };

inline constexpr qreal kRoll80mmWidth = 226.7716535433071;
inline constexpr qreal kRoll57mmWidth = 161.5748031496063;
inline constexpr qreal kRollMargin = 14.173228346456694; // 5 mm

inline constexpr qreal rollPageWidth(RollWidth width)
{
    return width == RollWidth::mm80 ? kRoll80mmWidth : kRoll57mmWidth;
}
