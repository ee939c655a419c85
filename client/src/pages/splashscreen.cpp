/*
 * Builds a fixed page with the application name centred in large bold type on white.
 */
#include "pages/splashscreen.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
{
    // Without this a child widget leaves its background to its parent, and the white set below
    // would not be painted.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    auto *name = new QLabel(QStringLiteral("KorvanPOS"), this);
    name->setObjectName(QStringLiteral("appName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSize(28);
    font.setBold(true);
    name->setFont(font);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(name, 0, Qt::AlignCenter);
}
