#pragma once

#include <QColor>
#include <QFont>

// The few colours and text styles the shared controls and pages agree on.
namespace UiStyle {

inline constexpr QColor kAccent{0x00, 0x47, 0xFF};
inline constexpr QColor kFieldFill{0xEA, 0xEA, 0xEA};
inline constexpr QColor kGreen{0x4C, 0xAF, 0x50};
inline constexpr QColor kFieldError{0xB0, 0x00, 0x20};

// The large title style: 22 px, normal weight.
QFont largeTitleFont();
// Bold, 30 px: the label of the form buttons.
QFont buttonFont();

} // namespace UiStyle
