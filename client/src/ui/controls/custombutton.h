#pragma once

#include <functional>
#include <optional>

#include <QPushButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QTimer>

// The look of a CustomButton: filled with the accent colour and a white
// label, or a 2-pixel accent border with an accent label and no fill.
enum class ButtonType { normal, outlined };

// The form button: a flat rounded button at least 300 by 60 inside an empty
// margin. While loading it shows a spinner in place of the label and still
// takes presses; a caller that must not start twice checks its own state.
class CustomButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 60;
    static constexpr int kCornerRadius = 10;

    // Fields in this order for designated initialisers.
    struct Options
    {
        QMargins padding{10, 10, 10, 10};
        bool isLoading = false;
        std::optional<QFont> textStyle; // none: bold 30 px
        std::optional<QColor> textColor; // none: white, or the accent when outlined
        int margin = 20;
        ButtonType type = ButtonType::normal;
    };

    CustomButton(const QString &text, std::function<void()> onTap, Options options, QWidget *parent = nullptr);
    CustomButton(const QString &text, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isLoading() const { return m_options.isLoading; }
    void setLoading(bool loading);
    ButtonType type() const { return m_options.type; }
    void setOnTap(std::function<void()> onTap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The fill colour of a normal button; the continue button is green.
    void setFillColor(const QColor &color);

    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRect buttonRect() const;
    QFont labelFont() const;
    QColor labelColor() const;
    void paintSpinner(QPainter &painter, const QRect &area);

    Options m_options;
    std::function<void()> m_onTap;
    QColor m_fill;
    QTimer m_spin;
    int m_spinAngle = 0;
};
