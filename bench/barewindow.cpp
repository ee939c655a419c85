// The yardstick for the client's start: a bare Qt Widgets window with one label,
// shown the same way the client shows its splash, and nothing else. It opens at
// the size given (`barewindow 1280x800`: startuprun passes the size of the
// client's first window), by default the client's preferred size.
#include <QApplication>
#include <QLabel>
#include <QSize>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QSize sizeFrom(const QStringList &arguments)
{
    const QStringList parts = arguments.value(1).split(QLatin1Char('x'));
    const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
    return size.isValid() && !size.isEmpty() ? size : QSize(1280, 800);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Bare window")));
    window.resize(sizeFrom(QCoreApplication::arguments()));
    window.show();
    return app.exec();
}
