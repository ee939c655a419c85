// The yardstick for the client's start: a bare Qt Widgets window with one label,
// shown the same way the client shows its splash, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Bare window")));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
