#pragma once

#include <QColor>

// What a balance's colour says: owed to the business, or paid in advance.
namespace PartyColours {

inline constexpr QColor due{0xE5, 0x39, 0x35};
inline constexpr QColor advance{0x2E, 0x7D, 0x32};
inline constexpr QColor dueFill{0xFF, 0xEB, 0xEE};
inline constexpr QColor advanceFill{0xE8, 0xF5, 0xE9};

} // namespace PartyColours
