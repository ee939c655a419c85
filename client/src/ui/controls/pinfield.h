#pragma once

#include <optional>

#include <QLineEdit>

// A six-digit PIN entry drawn as six cells, each typed digit shown as "*".
// Only digits can be typed; the text itself is never drawn or copied.
class PinField : public QLineEdit
{
    Q_OBJECT

public:
    enum class CellStyle { Underlined, Boxed };

    static constexpr int kLength = 6;

    explicit PinField(CellStyle style, QWidget *parent = nullptr);

    // The entry as the number the service takes: trimmed, digits only.
    // None for an empty entry or one with anything but digits.
    static std::optional<qint64> pinNumber(const QString &text);
    std::optional<qint64> pinNumber() const { return pinNumber(text()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect cellRect(int index) const;

    CellStyle m_style;
};
