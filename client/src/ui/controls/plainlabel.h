#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label that shows its text as it stands: QLabel would take text that looks
// like markup for rich text, and a name or a message from the service may.
QLabel *plainLabel(const QString &text, QWidget *parent);
