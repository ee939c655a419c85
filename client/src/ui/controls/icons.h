/*
 * Holds icon shapes as SVG path strings, which coloured() turns into a QIcon in the wanted colour.
 * A string becomes the d attribute of one path in a 24 by 24 view box, so it must be path data
 * alone, and a double quote in it would end the attribute. As inline constants they are one object
 * each for the whole program, however many sources include them.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Path data of the app's line icons, drawn in a 24x24 box (see AppBar::blackIcon).
namespace Icons {

inline const QString arrowBack = QStringLiteral("M20 11H7.83l5.59-5.59L12 4l-8 8 8 8 1.41-1.41L7.83 13H20v-2z");
inline const QString arrowForward = QStringLiteral("M12 4l-1.41 1.41L16.17 11H4v2h12.17l-5.58 5.59L12 20l8-8z");
inline const QString close = QStringLiteral(
    "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z");
// Three bars, 18 wide and 2 high. After z the point returns to the bar's start, so m0-5 goes from
// 3,18 to 3,13 and the second bar fills 11 to 13.
inline const QString menu = QStringLiteral("M3 18h18v-2H3v2zm0-5h18v-2H3v2zm0-7v2h18V6H3z");
inline const QString person = QStringLiteral(
    "M12 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z");
inline const QString filter = QStringLiteral("M10 18h4v-2h-4v2zM3 6v2h18V6H3zm3 7h12v-2H6v2z");
// The compiler joins the pieces with nothing between them. The space at the end of the first one
// is needed: without it 0 and 3.09 would read as 03.09.
inline const QString search = QStringLiteral(
    "M15.5 14h-.79l-.28-.27C15.41 12.59 16 11.11 16 9.5 16 5.91 13.09 3 9.5 3S3 5.91 3 9.5 5.91 16 9.5 16c1.61 0 "
    "3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 11.99 5 9.5S7.01 5 9.5 5 14 7.01 14 9.5 "
    "11.99 14 9.5 14z");

inline const QString print = QStringLiteral(
    "M19 8H5c-1.66 0-3 1.34-3 3v6h4v4h12v-4h4v-6c0-1.66-1.34-3-3-3zm-3 11H8v-5h8v5zm3-7c-.55 0-1-.45-1-1s.45-1 "
    "1-1 1 .45 1 1-.45 1-1 1zm-1-9H6v4h12V3z");
// The first break needs no space, since the minus sign of -2.06 already parts it from -4.94.
inline const QString history = QStringLiteral(
    "M13 3c-4.97 0-9 4.03-9 9H1l3.89 3.89.07.14L9 12H6c0-3.87 3.13-7 7-7s7 3.13 7 7-3.13 7-7 7c-1.93 0-3.68-.79-4.94"
    "-2.06l-1.42 1.42C8.27 19.99 10.51 21 13 21c4.97 0 9-4.03 9-9s-4.03-9-9-9zm-1 5v5l4.28 "
    "2.54.72-1.21-3.5-2.08V8H12z");
inline const QString receipt = QStringLiteral(
    "M18 17H6v-2h12v2zm0-4H6v-2h12v2zm0-4H6V7h12v2zM3 22l1.5-1.5L6 22l1.5-1.5L9 22l1.5-1.5L12 22l1.5-1.5L15 22l1.5"
    "-1.5L18 22l1.5-1.5L21 22V2l-1.5 1.5L18 2l-1.5 1.5L15 2l-1.5 1.5L12 2l-1.5 1.5L9 2 7.5 3.5 6 2 4.5 3.5 3 2v20z");

inline const QString qrCodeScanner = QStringLiteral(
    "M9.5 6.5v3h-3v-3h3M11 5H5v6h6V5zm-1.5 9.5v3h-3v-3h3M11 13H5v6h6v-6zm6.5-6.5v3h-3v-3h3M19 5h-6v6h6V5zm-6 "
    "8h1.5v1.5H13V13zm1.5 1.5H16V16h-1.5v-1.5zM16 13h1.5v1.5H16V13zm-3 3h1.5v1.5H13V16zm1.5 1.5H16V19h-1.5v-1.5z"
    "M16 16h1.5v1.5H16V16zm1.5-1.5H19V16h-1.5v-1.5zm0 3H19V19h-1.5v-1.5zM22 7h-2V4h-3V2h5v5zm0 15v-5h-2v3h-3v2h5z"
    "M2 22h5v-2H4v-3H2v5zM2 2v5h2V4h3V2H2z");
// delete is a C++ keyword, hence the longer name.
inline const QString deleteBin = QStringLiteral(
    "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z");
inline const QString edit = QStringLiteral(
    "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34c-.39-.39-1.02-.39"
    "-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z");
// Near the end, 0 0020 4 is an arc's rotation 0, its two flags 0 and 0, and the end point 20,4.
inline const QString shoppingCart = QStringLiteral(
    "M7 18c-1.1 0-1.99.9-1.99 2S5.9 22 7 22s2-.9 2-2-.9-2-2-2zM1 2v2h2l3.6 7.59-1.35 2.45c-.16.28-.25.61-.25.96 0 "
    "1.1.9 2 2 2h12v-2H7.42c-.14 0-.25-.11-.25-.25l.03-.12.9-1.63h7.45c.75 0 1.41-.41 1.75-1.03l3.58-6.49A1.003 "
    "1.003 0 0020 4H5.21l-.94-2H1zm16 16c-1.1 0-1.99.9-1.99 2s.89 2 1.99 2 2-.9 2-2-.9-2-2-2z");
inline const QString add = QStringLiteral("M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z");

// An icon from an SVG path in one colour.
QIcon coloured(const QString &svgPath, const QColor &color);

} // namespace Icons
