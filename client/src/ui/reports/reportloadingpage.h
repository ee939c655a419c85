#pragma once

#include <QTimer>
#include <QWidget>

// Bars of a small chart that rise and fall in turn while a report loads; it
// only animates while shown.
class ReportLoadingAnimation : public QWidget
{
    Q_OBJECT

public:
    explicit ReportLoadingAnimation(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {160, 120}; }
    bool isPlaying() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

// The full-screen page over the report chooser while a report loads: white,
// no app bar, the animation in the middle. The chooser closes it.
class ReportLoadingPage : public QWidget
{
    Q_OBJECT

public:
    static const QString kRoute;

    explicit ReportLoadingPage(QWidget *parent = nullptr);

    ReportLoadingAnimation *animation() const { return m_animation; }

private:
    ReportLoadingAnimation *m_animation;
};
