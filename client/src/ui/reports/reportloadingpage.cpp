/*
 * A timer advances a frame counter while the animation is shown, and each tick repaints five bars
 * whose heights follow a sine wave. The page centres that animation on a white background.
 */
#include "ui/reports/reportloadingpage.h"

#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

#include "ui/controls/uistyle.h"

namespace {

constexpr int kBars = 5;
constexpr int kFrameMs = 40;
constexpr int kFramesPerBar = 8;

} // namespace

const QString ReportLoadingPage::kRoute = QStringLiteral("/report_loading");

ReportLoadingAnimation::ReportLoadingAnimation(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportLoadingAnimation"));
    setFixedSize(sizeHint());
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The counter wraps at 5 * 8 * 2 = 80 frames, or 3.2 seconds at 40 ms each. paintEvent
        // uses the same period, so the wave has no jump at the wrap.
        m_frame = (m_frame + 1) % (kBars * kFramesPerBar * 2);
        update();
    });
}

void ReportLoadingAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiStyle::kAccent;
    const qreal gap = 8;
    // Gaps stand at both ends too: at 160 wide, (160 - 6 * 8) / 5 gives bars of 22.4.
    const qreal barWidth = (width() - gap * (kBars + 1)) / kBars;
    const qreal floor = height() - 6;
    const qreal period = kBars * kFramesPerBar * 2;
    for (int bar = 0; bar < kBars; ++bar) {
        // Each bar lags the one before it, so a wave runs across the chart.
        const qreal phase = 2 * M_PI * (m_frame - bar * kFramesPerBar) / period;
        // The sine is mapped to 0.3 up to 1.0, so a bar never vanishes. At 120 high the bars range
        // from 32.4 to 108.
        const qreal share = 0.3 + 0.7 * (0.5 + 0.5 * std::sin(phase));
        const qreal barHeight = (floor - 6) * share;
        const QRectF rect(gap + bar * (barWidth + gap), floor - barHeight, barWidth, barHeight);
        QColor colour = accent;
        colour.setAlphaF(float(0.45 + 0.55 * share));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(rect, 4, 4);
    }
    painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 2));
    painter.drawLine(QPointF(2, floor + 2), QPointF(width() - 2, floor + 2));
}

void ReportLoadingAnimation::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ReportLoadingAnimation::hideEvent(QHideEvent *event)
{
    // The frame is kept, so the next show resumes from the same position.
    m_timer.stop();
    QWidget::hideEvent(event);
}

ReportLoadingPage::ReportLoadingPage(QWidget *parent)
    : QWidget(parent)
    , m_animation(new ReportLoadingAnimation(this))
{
    setObjectName(QStringLiteral("reportLoadingPage"));
    // A plain child widget paints no background by itself, so without this the white would not
    // cover what lies beneath.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_animation, 0, Qt::AlignCenter);
    layout->addStretch(1);
}
