/*
 * Builds a clickable card from an image, a caption and a colour, and leads mouse and keyboard
 * input to one action. The press handler accepts the event so that the release arrives here too,
 * and the release or a key then calls tap(). The colour goes into a style sheet once, so it is
 * fixed when the card is built.
 */
#include "ui/session/homecard.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/controls/focusring.h"
#include "ui/controls/picture.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

HomeCard::HomeCard(const QString &image, std::function<void()> onTap, const QString &title, QRgb color, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_onTap(std::move(onTap))
    , m_title(title)
    , m_color(QColor::fromRgba(color))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);

    // The face is a child widget of its own, so the colour and the shadow stay off the caption,
    // which sits below it in the outer layout.
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("homeCardFace"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#homeCardFace { background: %1; border-radius: %2px; }")
                            .arg(m_color.name(QColor::HexArgb))
                            .arg(kCornerRadius));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    card->setGraphicsEffect(shadow);

    auto *picture = new Picture(":/" + image, card);
    picture->setObjectName(QStringLiteral("homeCardPicture"));
    picture->setFixedSize(kPictureSize);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->addWidget(picture, 0, Qt::AlignCenter);

    auto *caption = plainLabel(title, this);
    caption->setObjectName(QStringLiteral("homeCardTitle"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(UiStyle::largeTitleFont());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    layout->addWidget(caption);
    FocusRing::attach(this, kCornerRadius);
}

void HomeCard::tap()
{
    // Calling an empty std::function throws std::bad_function_call, so a card without an action
    // does nothing.
    if (m_onTap)
        m_onTap();
}

void HomeCard::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so the release comes back to the card whatever part was pressed.
    event->accept();
}

void HomeCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the card before letting go cancels the tap; the position is relative to the
    // card, as rect() is.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void HomeCard::keyPressEvent(QKeyEvent *event)
{
    // A handled key returns at once, so it does not travel on to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}
