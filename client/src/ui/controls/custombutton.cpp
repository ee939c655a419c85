/*
 * Paints a form button by hand and passes its clicks to one stored callback. The size hint, the
 * painting and the hit test all use the same margin, so the rim around the shape takes up room but
 * no clicks. Loading runs a timer that turns an arc in place of the label; it leaves the button
 * enabled, so clicks still reach the callback.
 */
#include "ui/controls/custombutton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/controls/uistyle.h"

CustomButton::CustomButton(const QString &text, std::function<void()> onTap, QWidget *parent)
    : CustomButton(text, std::move(onTap), Options{}, parent)
{}

CustomButton::CustomButton(const QString &text, std::function<void()> onTap, Options options, QWidget *parent)
    : QPushButton(parent)
    , m_options(std::move(options))
    , m_onTap(std::move(onTap))
    , m_fill(UiStyle::kAccent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFlat(true);
    // Enter in a form field moves on; it never presses a button by itself.
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);

    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // Twelve degrees every 40 ms make a full turn in 30 ticks, or 1.2 seconds.
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    // Going through the setter starts the timer for a button created in the loading state; the
    // flag alone would show an arc that stands still.
    setLoading(m_options.isLoading);
}

void CustomButton::setLoading(bool loading)
{
    m_options.isLoading = loading;
    if (loading)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void CustomButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
}

void CustomButton::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

// The minimums apply to the shape, and the margin is added outside them, so the default hint is at
// least 340 by 100. A label 320 wide gives 320 + 20 padding + 40 margin = 380.
QSize CustomButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    const QMargins &padding = m_options.padding;
    const int width = std::max(kMinimumWidth, metrics.horizontalAdvance(text()) + padding.left() + padding.right());
    const int height = std::max(kMinimumHeight, metrics.height() + padding.top() + padding.bottom());
    return {width + 2 * m_options.margin, height + 2 * m_options.margin};
}

// Equal to the size hint, so that a layout does not squeeze the button until its label is cut.
QSize CustomButton::minimumSizeHint() const
{
    return sizeHint();
}

QRect CustomButton::buttonRect() const
{
    const int margin = m_options.margin;
    return rect().marginsRemoved(QMargins(margin, margin, margin, margin));
}

QFont CustomButton::labelFont() const
{
    return m_options.textStyle.value_or(UiStyle::buttonFont());
}

// An outlined label takes the accent itself, not m_fill, so setFillColor() changes the border and
// leaves the label as it is.
QColor CustomButton::labelColor() const
{
    if (m_options.textColor)
        return *m_options.textColor;
    return m_options.type == ButtonType::outlined ? UiStyle::kAccent : QColor(Qt::white);
}

bool CustomButton::hitButton(const QPoint &pos) const
{
    // The margin is empty space, not part of the button.
    return buttonRect().contains(pos);
}

void CustomButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel of inset keeps the outer half of the 2-pixel border inside the button's rectangle.
    const QRectF area = QRectF(buttonRect()).adjusted(1, 1, -1, -1);

    QPainterPath shape;
    shape.addRoundedRect(area, kCornerRadius, kCornerRadius);
    if (m_options.type == ButtonType::normal) {
        QColor fill = m_fill;
        if (isDown())
            fill = fill.darker(120);
        else if (underMouse())
            fill = fill.lighter(110);
        // Applied after the hover and press shades, so a disabled button fades whichever shade was
        // chosen.
        if (!isEnabled())
            fill.setAlpha(110);
        painter.fillPath(shape, fill);
    } else {
        if (isDown())
            painter.fillPath(shape, QColor(m_fill.red(), m_fill.green(), m_fill.blue(), 40));
        painter.setPen(QPen(m_fill, 2));
        painter.drawPath(shape);
    }
    // Drawn before the loading branch returns, so the focus mark shows beside the spinner too.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0, 0, 0, 90), 1, Qt::DashLine));
        painter.drawRoundedRect(area.adjusted(3, 3, -3, -3), kCornerRadius - 2, kCornerRadius - 2);
    }

    const QRect content = buttonRect().marginsRemoved(m_options.padding);
    if (m_options.isLoading) {
        paintSpinner(painter, content);
        return;
    }
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    painter.drawText(content, Qt::AlignCenter, text());
}

void CustomButton::paintSpinner(QPainter &painter, const QRect &area)
{
    // The spinner fits the smaller side and stops at 36. A default content area of 280 by 40 gives
    // 36, and taking 2 off each side for half the pen leaves a circle of 32.
    const int side = std::min({area.width(), area.height(), 36});
    const QRectF circle(area.center().x() - side / 2.0 + 2, area.center().y() - side / 2.0 + 2, side - 4, side - 4);
    const QColor colour = m_options.type == ButtonType::outlined ? m_fill : QColor(Qt::white);
    painter.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and grow counter-clockwise, so the minus sign turns the
    // arc clockwise.
    painter.drawArc(circle, -m_spinAngle * 16, 270 * 16);
}
