/*
 * Lays out a fixed policy text as one scrollable column under an app bar. The constructor walks a
 * static table of headings and paragraphs between an opening and a closing paragraph, and
 * paragraph() gives the body texts their common look. Only two things come from outside: the
 * heading font, passed in by the caller, and the contact address, read from AppConfig while the
 * page is built, so a later change of it does not show on an open page.
 */
#include "ui/session/privacypolicypage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/support/appconfig.h"
#include "ui/controls/appbar.h"
#include "ui/controls/pagelayout.h"
#include "ui/controls/plainlabel.h"

namespace {

// Both pointers refer to string literals, which live as long as the program, so the table needs no
// ownership.
struct Section
{
    const char *heading;
    const char *paragraph;
};

const char *const kOpening =
    "This Privacy Policy explains how Halvorine Solutions Private Limited (\"we,\" \"us,\" or \"our\") collects, "
    "uses and safeguards the information that you (\"you\" or \"your\") provide while using the VASK mobile "
    "application (\"the App\"). By using the App, you accept the practices described in this policy.";

// Shown in this order, with the numbers written into the headings: adding or moving a section
// means renumbering by hand. Section 6 points to the e-mail address at the end of the policy, so
// the closing paragraph built in the constructor has to stay last.
const Section kSections[] = {
    {"1. Information Collection:",
     "We may collect the following information:\n"
     "\u2022 Email ID: to communicate with you and send you updates about the App.\n"
     "\u2022 Phone number: to enable certain features and to communicate with you.\n"
     "\u2022 Location: to improve your experience of the App.\n"
     "\u2022 Access to files and images on your device: for specific functions of the App."},
    {"2. Use of Collected Information:",
     "We use the information we collect to:\n"
     "\u2022 provide, maintain and improve the App;\n"
     "\u2022 communicate with you and answer your enquiries;\n"
     "\u2022 personalise your experience of the App;\n"
     "\u2022 enforce our terms and protect the rights, property and safety of our users;\n"
     "\u2022 meet our legal obligations."},
    {"3. Data Sharing:",
     "We do not share your personal information with third parties, except with your explicit consent or "
     "when the law or a valid legal request requires us to."},
    {"4. Data Security:",
     "We take industry-standard measures to protect your information against unauthorised access, disclosure "
     "or alteration. Please note that no method of transmission or storage is completely secure."},
    {"5. Data Retention:",
     "We keep your information only for as long as the purposes described in this policy need it, unless the "
     "law requires or permits a longer period."},
    {"6. User Rights:",
     "You may ask us for access to, correction of or deletion of your personal information by writing to the "
     "e-mail address given at the end of this policy."},
    {"7. California Privacy Rights:",
     "The App is not directed at residents of California and offers no special provisions under the "
     "California Consumer Privacy Act (CCPA)."},
    {"8. Changes to the Privacy Policy:",
     "We may change this policy at any time. Changes are announced by posting the revised policy on our web "
     "site or in the App, and your continued use of the App means that you accept them."},
};

// Word wrap lets the text follow the width of the window. Selecting by mouse is turned on so that
// a reader can copy text, such as the contact address.
QLabel *paragraph(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSize(13);
    label->setFont(font);
    return label;
}

} // namespace

PrivacyPolicyPage::PrivacyPolicyPage(const QFont &headingStyle, QWidget *parent)
    : QWidget(parent)
    , m_headingStyle(headingStyle)
{
    setObjectName(QStringLiteral("privacyPolicyPage"));
    setAutoFillBackground(true);

    auto *appBar = new AppBar(QStringLiteral("Privacy Policy"), this);
    appBar->setBackButtonVisible(true);
    // If the bar has no label of that name, the title just keeps its default alignment.
    if (auto *title = appBar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setAlignment(Qt::AlignCenter);

    // Created without a parent; it is handed over together with the bar in the call at the end.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("privacyText"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(23, 23, 23, 23);
    // Layout spacing is zero, so the gaps are exactly those added by hand: 50 after the opening, 6
    // under a heading and 20 between sections.
    column->setSpacing(0);
    column->addWidget(paragraph(QString::fromUtf8(kOpening), content));
    column->addSpacing(50);
    // The first section skips the gap of 20, as the 50 above already separates it from the
    // opening.
    bool first = true;
    for (const Section &section : kSections) {
        if (!first)
            column->addSpacing(20);
        first = false;
        // The texts are narrow literals holding bullets beyond ASCII, hence the explicit decoding
        // as UTF-8.
        auto *heading = plainLabel(QString::fromUtf8(section.heading), content);
        heading->setObjectName(QStringLiteral("sectionHeading"));
        heading->setFont(m_headingStyle);
        column->addWidget(heading);
        column->addSpacing(6);
        column->addWidget(paragraph(QString::fromUtf8(section.paragraph), content));
    }
    column->addSpacing(20);
    column->addWidget(paragraph(
        QStringLiteral("If you have any questions or concerns about this Privacy Policy, please contact us at %1.")
            .arg(AppConfig::current().contactEmail),
        content));
    // Takes up the spare height in a tall window, which would otherwise be spread among the
    // labels.
    column->addStretch(1);

    setBarOverScrolledBody(this, appBar, content, QStringLiteral("privacyScroll"));
}
