/*
 * Turns a line edit into a row of drawn cells. QLineEdit still handles the keys and holds the
 * text, while paintEvent() replaces its drawing completely and takes from the text only its
 * length. The cursor is held at the end, so the number of digits alone tells which cell is
 * current. pinNumber() converts the entry for the service and does not ask for a full six digits.
 */
#include "ui/controls/pinfield.h"

#include <algorithm>

#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

constexpr int kCellWidth = 44;
constexpr int kCellHeight = 52;
constexpr int kCellGap = 12;
const QColor kAccent(0x00, 0x47, 0xFF);
const QColor kIdleLine(0x9E, 0x9E, 0x9E);

} // namespace

PinField::PinField(CellStyle style, QWidget *parent)
    : QLineEdit(parent)
    , m_style(style)
{
    setMaxLength(kLength);
    // Password mode keeps the entry out of the clipboard and of drag and drop.
    setEchoMode(QLineEdit::Password);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrame(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Digits always go to the end: the cells fill from the left.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        // Setting the position emits this signal again; the comparison ends the recursion, as the
        // second call finds the cursor already at the end.
        const int end = int(text().size()); // a PIN's few digits
        if (cursorPosition() != end)
            setCursorPosition(end);
    });
}

std::optional<qint64> PinField::pinNumber(const QString &text)
{
    // Eighteen digits always fit a qint64, whose largest value has nineteen.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString entry = text.trimmed();
    if (!digits.match(entry).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Leading zeros are lost in the number: "001234" becomes 1234.
    const qint64 number = entry.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QSize PinField::sizeHint() const
{
    // Six cells of 44 and five gaps of 12 make 324, plus 8 to spare: 332 by 60.
    return QSize(kLength * kCellWidth + (kLength - 1) * kCellGap + 8, kCellHeight + 8);
}

QSize PinField::minimumSizeHint() const
{
    return sizeHint();
}

QRect PinField::cellRect(int index) const
{
    const int total = kLength * kCellWidth + (kLength - 1) * kCellGap;
    // At the hinted width of 332 the row starts at 4 and each cell 56 further on, so the last one
    // spans 284 to 328.
    const int left = (width() - total) / 2 + index * (kCellWidth + kCellGap);
    const int top = (height() - kCellHeight) / 2;
    return QRect(left, top, kCellWidth, kCellHeight);
}

void PinField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The base class does not paint here, so the background has to be filled first.
    painter.fillRect(rect(), palette().window());

    const int filled = static_cast<int>(text().size());
    const bool focused = hasFocus() && isEnabled();
    QFont mask = font();
    mask.setPointSize(20);
    mask.setBold(true);
    painter.setFont(mask);

    for (int i = 0; i < kLength; ++i) {
        const QRect cell = cellRect(i);
        // The current cell is the next one to fill. With six digits typed there is none, so the
        // last cell stays marked.
        const bool current = focused && i == std::min(filled, kLength - 1);
        const QColor line = current ? kAccent : kIdleLine;
        if (m_style == CellStyle::Boxed) {
            // A soft shadow under a white box.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 28));
            painter.drawRoundedRect(cell.translated(0, 2), 6, 6);
            painter.setBrush(Qt::white);
            painter.setPen(QPen(line, current ? 2 : 1));
            // Drawn one pixel inside the cell, so that the two-pixel line of the current box stays
            // within it.
            painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
        } else {
            painter.setPen(QPen(line, current ? 2 : 1.5));
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        }
        if (i < filled) {
            painter.setPen(isEnabled() ? Qt::black : kIdleLine);
            painter.drawText(cell, Qt::AlignCenter, QStringLiteral("*"));
        }
    }
}
