#pragma once

#include <functional>

#include <QColor>
#include <QString>
#include <QWidget>

// One card of the home menu: a raised card in its colour with its picture,
// the caption centred below it. A tap anywhere on it runs the action.
class HomeCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kPictureSize{200, 100};
    static constexpr int kCornerRadius = 12;

    HomeCard(const QString &image, std::function<void()> onTap, const QString &title, QRgb color,
             QWidget *parent = nullptr);

    QString image() const { return m_image; }
    QString title() const { return m_title; }
    QColor color() const { return m_color; }
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_image;
    std::function<void()> m_onTap;
    QString m_title;
    QColor m_color;
};
