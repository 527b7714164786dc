#include "MainWindow.h"
#include "Pictures.h"
#include "SourceListActions.h"
#include "WindowTestBase.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// How far apart two colours are, channel by channel.
int distance(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

// The main window fits its screen at any scale, and its pictures keep their parts on a dark palette. Run on
// a 1600 x 1000 screen at twice the scale (800 x 500 for the window), where it used to open taller than the
// screen. With CHAINWAVE_SCREENSHOTS set to a folder, it runs on the platform given (a private Xvfb, say)
// and leaves a picture of the screen there (with CHAINWAVE_DARK set, under a dark palette).
class TestWindowFit final : public QObject, private WindowTestBase
{
    Q_OBJECT

private slots:
    void opensInsideTheScreen()
    {
        openWindow();
        const QString screenshots = qEnvironmentVariable("CHAINWAVE_SCREENSHOTS");
        if (!screenshots.isEmpty()) {
            for (const QString& name :
                 QDir(QStringLiteral("/usr/share/sounds/alsa")).entryList({QStringLiteral("*.wav")}))
                m_form->listActions().addFile(QStringLiteral("/usr/share/sounds/alsa/") + name);
        }
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const QRect available = m_form->screen()->availableGeometry();
        QVERIFY2(available.contains(m_form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(m_form->frameGeometry().x())
                                .arg(m_form->frameGeometry().y())
                                .arg(m_form->frameGeometry().width())
                                .arg(m_form->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        // Every part of it is still there: the list, the button and the status bar.
        const MainWindowUi& ui = m_form->ui();
        for (const QWidget* part :
             std::initializer_list<const QWidget*>{ui.saveAsButton, ui.statusBar, ui.moveBottomButton}) {
            const QRect inWindow(part->mapTo(m_form.get(), QPoint(0, 0)), part->size());
            QVERIFY(m_form->rect().contains(inWindow));
        }
        if (!screenshots.isEmpty()) {
            QTest::qWait(1500); // the list's durations arrive
            QVERIFY(m_form->screen()->grabWindow(0).save(
                QDir(screenshots)
                    .filePath(QStringLiteral("window-%1-scale%2.png")
                                  .arg(qEnvironmentVariableIsSet("CHAINWAVE_DARK") ? QStringLiteral("dark")
                                                                                   : QStringLiteral("light"))
                                  .arg(qEnvironmentVariable("QT_SCALE_FACTOR")))));
        }
        closeWindow();
    }

    void moveIconsKeepTheirBars_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light palette") << false;
        QTest::newRow("dark palette") << true;
    }

    void moveIconsKeepTheirBars()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        const QPalette palette = dark ? darkPalette() : QPalette(Qt::white);
        QApplication::setPalette(palette);
        const QColor text = palette.color(QPalette::ButtonText);
        const QColor background = palette.color(QPalette::Button);
        // The bars lie across the top (Top) and the bottom (Bottom): rows 1-3 and 13-15 of 16. The pixmap is
        // in device pixels, whatever the scale.
        const QImage top = Pictures::icon(QStringLiteral("arrow-top")).pixmap(QSize(32, 32)).toImage();
        const QImage bottom = Pictures::icon(QStringLiteral("arrow-bottom")).pixmap(QSize(32, 32)).toImage();
        QApplication::setPalette(before);
        const auto at = [](const QImage& image, int sixteenth) {
            return image.pixelColor(image.width() / 2, image.height() * sixteenth / 16);
        };
        for (const QColor bar : {at(top, 2), at(bottom, 14)}) {
            QCOMPARE(bar.alpha(), 255);
            QVERIFY2(distance(bar, text) < 30, qPrintable(bar.name()));
            QVERIFY(distance(bar, background) > 300);
        }
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("CHAINWAVE_SCREENSHOTS")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=" CHAINWAVE_SMALL_SCREEN));
        qputenv("QT_SCALE_FACTOR", QByteArrayLiteral("2"));
    }
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("CHAINWAVE_DARK")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkPalette());
    }
    TestWindowFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
