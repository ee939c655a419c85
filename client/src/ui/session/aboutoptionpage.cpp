/*
 * Shows two rows under an app bar, each leading to a page of legal text. optionRow() builds a row
 * as a flat button with its own layout, and a click creates the text page and gives it to open(),
 * which pushes it on the navigator.
 */
#include "ui/session/aboutoptionpage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/icons.h"
#include "ui/controls/plainlabel.h"
#include "ui/session/privacypolicypage.h"
#include "ui/session/termsandconditionspage.h"

namespace {

// Used for the row titles and also handed to PrivacyPolicyPage, so a change here shows on both
// pages.
QFont rowFont()
{
    QFont font;
    font.setPointSize(17);
    font.setBold(true);
    return font;
}

// A full-width row: a bold title and a small forward arrow at its end.
QPushButton *optionRow(const QString &title, const QString &name, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(name);
    // The button has no text of its own, the title being a child label, so screen readers need the
    // name set here.
    row->setAccessibleName(title);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    // A QPushButton takes its size hint from its own text and icon, not from the layout inside it,
    // so the height has to be given.
    row->setMinimumHeight(56);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                      "QPushButton:hover { background: #F5F5F5; }"
                                      "QPushButton:pressed { background: #EEEEEE; }"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    auto *label = plainLabel(title, row);
    label->setObjectName(QStringLiteral("rowTitle"));
    label->setFont(rowFont());
    // Lets hover and clicks over the label reach the button below; the arrow is treated the same
    // way.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *arrow = new QLabel(row);
    arrow->setPixmap(AppBar::blackIcon(Icons::arrowForward).pixmap(15, 15));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(label, 1);
    line->addWidget(arrow);
    return row;
}

// Expects a page without a parent. When there is no navigator to take it, nothing else would own
// the page, so it is deleted here.
void open(QWidget *page, const QString &name)
{
    if (auto *navigator = Navigator::of(locator().globalServices()))
        navigator->push(page, name);
    else
        delete page;
}

} // namespace

AboutOptionPage::AboutOptionPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutOptionPage"));
    setAutoFillBackground(true);

    auto *appBar = new AppBar(QStringLiteral("About"), this);
    appBar->setBackButtonVisible(true);
    if (auto *title = appBar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setAlignment(Qt::AlignCenter);

    auto *terms = optionRow(QStringLiteral("Terms of Service"), QStringLiteral("termsRow"), this);
    auto *privacy = optionRow(QStringLiteral("Privacy Policy"), QStringLiteral("privacyRow"), this);
    // The text pages are pushed as pages, not by route name.
    connect(terms, &QPushButton::clicked, this, [] { open(new TermsAndConditionsPage, QStringLiteral("terms")); });
    connect(privacy, &QPushButton::clicked, this,
            [] { open(new PrivacyPolicyPage(rowFont()), QStringLiteral("privacy")); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addSpacing(20);
    layout->addWidget(terms);
    layout->addWidget(privacy);
    // Takes up the spare height, so that the rows stay together at the top.
    layout->addStretch(1);
}
