#pragma once

#include <QFont>
#include <QWidget>

// The privacy policy of the application; its section headings take the style
// the opener gives.
class PrivacyPolicyPage : public QWidget
{
    Q_OBJECT

public:
    explicit PrivacyPolicyPage(const QFont &headingStyle, QWidget *parent = nullptr);

    const QFont &headingStyle() const { return m_headingStyle; }

private:
    const QFont m_headingStyle;
};
