// The baseline of the start-up benchmark: Qt's own first program, a window with one button of text.
#include <QApplication>
#include <QPushButton>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPushButton hello(QStringLiteral("Hello world!"));
    hello.resize(601, 535);
    hello.show();
    return QApplication::exec();
}
