/*
 * Lays out a page's top bar as one grid row of three columns: the back button, the title and the
 * row of actions. A centred title or a widget supplied by the page is laid across all three
 * columns instead, so it shares cells with the buttons and the back button is raised above it. A
 * click on back emits backClicked() first, then runs the stored back action if there is one, and
 * otherwise pops the navigator reached through the locator.
 */
#include "ui/controls/appbar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>

#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/focusring.h"
#include "ui/controls/icons.h"

AppBar::AppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(title, this))
    , m_actions(new QHBoxLayout)
{
    setFixedHeight(kHeight);
    setAutoFillBackground(true);

    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setIcon(blackIcon(Icons::arrowBack));
    m_back->setIconSize(QSize(24, 24));
    m_back->setAutoRaise(true);
    FocusRing::attach(m_back, 6);
    m_back->setToolTip(tr("Back"));
    m_back->hide();
    // The action is looked up at each click, so setBackAction() may be called at any time, and
    // passing an empty function brings the pop back. Without an action or a navigator the click
    // ends after the signal.
    connect(m_back, &QToolButton::clicked, this, [this] {
        Q_EMIT backClicked();
        if (m_backAction) {
            m_backAction();
            return;
        }
        if (auto *navigator = Navigator::of(locator().globalServices()))
            navigator->pop();
    });

    m_title->setObjectName(QStringLiteral("appBarTitle"));
    // Plain text keeps a title holding characters such as "<" from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPointSize(20);
    font.setBold(true);
    m_title->setFont(font);
    QPalette text = m_title->palette();
    text.setColor(QPalette::WindowText, Qt::black);
    m_title->setPalette(text);

    // One row; a centred title spans it and sits between the back button
    // and the actions without being pushed off the middle by either.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setHorizontalSpacing(8);
    layout->addWidget(m_back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_title, 0, 1);
    layout->setColumnStretch(1, 1);
    layout->addLayout(m_actions, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
}

void AppBar::setTitleCentred(bool centred)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->removeWidget(m_title);
    if (centred) {
        m_title->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_title, 0, 0, 1, 3, Qt::AlignCenter);
    } else {
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(m_title, 0, 1);
    }
    // The title is placed later than the buttons; keep them clickable above it.
    m_back->raise();
    // Only the back button is raised, so a long centred title can lie over the actions. Letting
    // the mouse through the label keeps them clickable.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents, centred);
}

// The text title is hidden rather than deleted, so title() and setTitle() keep working on it while
// the other widget shows.
void AppBar::setTitleWidget(QWidget *title)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    m_title->hide();
    title->setParent(this);
    grid->addWidget(title, 0, 0, 1, 3, Qt::AlignCenter);
    // Placed after the buttons; keep them clickable beside it.
    m_back->raise();
}

void AppBar::setBackAction(std::function<void()> action)
{
    m_backAction = std::move(action);
}

void AppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString AppBar::title() const
{
    return m_title->text();
}

void AppBar::setBackButtonVisible(bool visible)
{
    m_back->setVisible(visible);
}

void AppBar::addActionWidget(QWidget *action)
{
    m_actions->addWidget(action);
}

// The path is pasted into the attribute as it is, so it must be bare path data without quotes.
// Drawing at 48 pixels as well gives the icon a larger source than 24 for dense screens.
QIcon AppBar::blackIcon(const QString &svgPath)
{
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                       "<path fill=\"#000000\" d=\"%1\"/></svg>")
                            .arg(svgPath);
    QSvgRenderer renderer(svg.toUtf8());
    QIcon icon;
    for (const int size : {24, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
