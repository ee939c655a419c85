/*
 * Joins a fixed table of lines and a closing contact sentence into one text and shows it as a
 * single wrapped label under an app bar. The static termsText does the joining without needing a
 * page, and the constructor feeds its result to the label.
 */
#include "ui/session/termsandconditionspage.h"

#include <QLabel>
#include <QStringList>

#include "core/support/appconfig.h"
#include "ui/controls/appbar.h"
#include "ui/controls/pagelayout.h"
#include "ui/controls/plainlabel.h"

namespace {

// Each entry becomes one line of the text, and an empty entry becomes a blank line. Neighbouring
// literals without a comma between them form one entry, so the comma marks where a paragraph ends:
// leaving one out would run two clauses together.
const char *const kTerms[] = {
    "",
    "These Terms and Conditions govern your use of the VASK mobile application (\"the App\") provided by "
    "Halvorine Solutions Private Limited. By using the App you agree to these Terms. If you do not agree "
    "with them, please do not use the App.",
    "",
    "App Usage:",
    "a. The App is licensed to you for your personal, non-commercial use only. Any commercial use or "
    "unauthorised distribution of the App is prohibited.",
    "b. You must be at least 18 years old, or otherwise legally able to enter into these Terms, to use the App.",
    "c. You are responsible for every action taken through your account and for keeping your login "
    "credentials safe.",
    "",
    "Intellectual Property:",
    "a. All intellectual property in the App, including trademarks, logos, trade secrets and similar "
    "rights, belongs to Halvorine Solutions Private Limited.",
    "b. You may not copy, modify, distribute or reproduce any part of the App without our prior written consent.",
    "",
    "Limitation of Liability:",
    "a. We do not guarantee that the information provided in the App is accurate, complete or reliable.",
    "b. We are not liable for any direct, indirect, incidental, consequential or punitive damages arising "
    "from your use of the App or from decisions you make based on its information.",
    "",
    "User Responsibilities:",
    "a. You agree to use the App in compliance with all applicable laws, regulations and these Terms.",
    "b. You are responsible for the content you upload to the App, which must not infringe the rights of "
    "others or break any law.",
    "c. You must not engage in any activity that disrupts the operation or the security of the App.",
    "",
    "Modification of Terms:",
    "a. We may change these Terms at any time. Material changes will be announced through the App, and "
    "your continued use of the App after they take effect means that you accept them.",
    "",
    "Termination:",
    "a. We may suspend or end your access to the App at any time, for any reason, without notice.",
    "",
    "Governing Law and Jurisdiction:",
    "a. These Terms are governed by the laws of India. Any dispute arising from them falls under the "
    "exclusive jurisdiction of the courts of Pune, India.",
    "",
};

} // namespace

QString TermsAndConditionsPage::termsText()
{
    QStringList lines;
    for (const char *line : kTerms)
        lines.append(QString::fromUtf8(line));
    // Added at run time because the address comes from the current settings. The empty entry that
    // ends the table puts a blank line before this sentence.
    lines.append(QStringLiteral("If you have any questions or concerns about these Terms, please contact us at %1.")
                     .arg(AppConfig::current().contactEmail));
    lines.append(QString());
    // The separator goes between entries only, so the empty first entry gives a leading line break
    // and the empty last one a trailing break: "", "A", "" becomes a break, A and a break.
    return lines.join(QLatin1Char('\n'));
}

TermsAndConditionsPage::TermsAndConditionsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("termsAndConditionsPage"));
    setAutoFillBackground(true);

    auto *appBar = new AppBar(QStringLiteral("Terms And Conditions"), this);
    appBar->setBackButtonVisible(true);
    if (auto *title = appBar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setAlignment(Qt::AlignCenter);

    auto *text = plainLabel(termsText(), nullptr);
    text->setObjectName(QStringLiteral("termsText"));
    // Each paragraph is one long line, so without wrapping the label would be as wide as the
    // longest clause.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Lets the user select and copy the text, the contact address included.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setContentsMargins(20, 20, 20, 20);
    // Changes a copy of the label's palette and sets it back; WindowText is the role a label draws
    // its text with.
    QPalette grey = text->palette();
    grey.setColor(QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    text->setPalette(grey);
    QFont font = text->font();
    font.setPointSize(13);
    text->setFont(font);

    setBarOverScrolledBody(this, appBar, text, QStringLiteral("termsScroll"));
}
