#pragma once

#include <QString>

class QLabel;
class QWidget;

// The look the text fields and the drop-down share: label above, outline or
// grey fill, message below.
namespace FieldDecoration {

inline constexpr int kFieldHeight = 48;

// The caption above a field: large title style, black, normal weight.
QLabel *makeLabel(const QString &text, QWidget *parent);
// A hidden red message line under a field.
void styleError(QLabel *label);

// An outline in the theme's grey, the accent colour while focused.
QString outlinedStyle(int radius, double width, double focusedWidth);
// A light-grey fill without a visible outline (fields with a prefix icon).
QString filledStyle(int radius);
// Grey 1.5 px while not focused, blue 2 px while focused; fill when asked.
QString focusOutlineStyle(bool filled);

// The action key of a single-line field moves to the next field.
void focusNext(QWidget *from);

} // namespace FieldDecoration
