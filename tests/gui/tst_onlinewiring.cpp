/*
 * Starts the main window with its real application context against a local HTTP server and checks
 * how the update check, the stored settings, the notice and the feedback form are wired together.
 * The start-up check runs from the event loop, so a test prepares the settings file and the
 * server's answer first, builds a Start, and then waits for the notify item or the notice.
 * Prompts, shell and settings file are shared by the tests, and init() resets them.
 */
#include "AppContext.h"
#include "FeedbackDialog.h"
#include "LocalHttpServer.h"
#include "MainWindow.h"
#include "QuietPlatform.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"
#include "UpdateNotice.h"
#include "UpdateStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// One start of the program against a service at `serviceUrl`.
struct Start
{
    Start(const QString& programFolder, const QString& configBase, ScriptedPrompts& prompts,
          RecordingShell& shell, const QString& serviceUrl)
        : context({QStringLiteral("TARNWICK"), QStringLiteral("Chainwave Studio"), QStringLiteral("1.3")},
                  programFolder + QLatin1String("/chainwave-studio"), configBase, prompts, shell,
                  {QStringLiteral("https://site.example/"), serviceUrl, QStringLiteral("1.3")})
        , form(context)
    {}

    // The form is built from the context, so the context must be declared first: members are
    // constructed in this order and destroyed in reverse.
    AppContext context;
    MainWindow form;
};

// The tests get no pointer to the notice, so it is looked up among the top-level windows. A hidden
// notice that still exists does not count; without a visible one the result is null.
UpdateNotice* visibleNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* notice = qobject_cast<UpdateNotice*>(w); notice && notice->isVisible())
            return notice;
    }
    return nullptr;
}

} // namespace

class TestOnlineWiring final : public QObject
{
    Q_OBJECT

private:
    QuietPlatform m_quiet; // the notice uses window masks
    QTemporaryDir m_program;
    QTemporaryDir m_config;
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;

    static QString storePath()
    {
        // The names must equal those Start gives the context, or the tests would prepare and read
        // a different file from the program's.
        return UpdateStore::defaultPath(QStringLiteral("TARNWICK"), QStringLiteral("Chainwave Studio"));
    }

    static QString stored(const QString& name)
    {
        return QSettings(storePath(), QSettings::IniFormat)
            .value(QLatin1String("Settings/") + name)
            .toString();
    }

    // Opens the feedback form through `action` and hands the open form to `look` before closing it.
    void withFeedbackForm(QAction* action, const std::function<void(FeedbackDialog*)>& look)
    {
        // A failing QVERIFY in the lambda leaves only the lambda, so this flag tells the outer
        // function that the form was really found.
        bool seen = false;
        // Queued before the trigger, which blocks in the form's own event loop; that loop then
        // runs the lambda. Capturing locals by reference works because this function is still
        // waiting there.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<FeedbackDialog*>(QApplication::activeModalWidget());
            QVERIFY(form);
            seen = true;
            look(form);
            form->close();
        });
        action->trigger(); // returns when the modal form has closed
        QVERIFY(seen);
    }

private slots:

    void init()
    {
        // Runs before each test. A ShowUpdate value left by an earlier test would otherwise decide
        // whether the next start asks the server.
        QFile::remove(storePath());
        m_prompts.shown.clear();
        m_shell.calls.clear();
    }

    void notificationsOffSendNothingAndUncheckTheItem()
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        // The temporary QSettings writes its change out when it is destroyed at the end of the
        // statement, so the value is on disk before the program starts.
        QSettings(storePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("Settings/ShowUpdate"), QStringLiteral("0"));
        LocalHttpServer server;
        QVERIFY(server.start());
        Start start(m_program.path(), m_config.path(), m_prompts, m_shell, server.baseUrl());
        QAction* item = start.form.ui().notifyAction;
        // No events have run yet, so the item still shows its initial state: checked, but disabled
        // until the stored setting has been applied.
        QVERIFY(item->isChecked());
        QVERIFY(!item->isEnabled());

        QTRY_VERIFY(item->isEnabled());
        QVERIFY(!item->isChecked());
        // Neither a plain request nor a TLS attempt may reach the server while notifications are
        // off.
        QCOMPARE(server.requestCount(), 0);
        QCOMPARE(server.droppedTlsAttempts(), 0);
        QVERIFY(!start.form.findChild<QTimer*>(QStringLiteral("updatePoll"))->isActive());
        // The running version is recorded even though no check was made.
        QCOMPARE(stored(QStringLiteral("InstalledVersion")), QStringLiteral("1.3"));

        // Off and on again in one run leaves it on.
        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(stored(QStringLiteral("ShowUpdate")), QStringLiteral("1"));
        item->trigger();
        QCOMPARE(stored(QStringLiteral("ShowUpdate")), QStringLiteral("0"));
        item->trigger();
        QCOMPARE(stored(QStringLiteral("ShowUpdate")), QStringLiteral("1"));
        QVERIFY(!visibleNotice());
    }

    void newVersionShowsTheNoticeThatOpensTheHomePage()
    {
        LocalHttpServer server; // a plain service, spoken to over http
        QVERIFY(server.start());
        // Set before the start, as the request goes out once events run. 1.4 is newer than the 1.3
        // that Start reports, and the answer has no url element, which the last step relies on.
        server.setDefaultAnswer({200, "OK", "<version>1.4</version>\r\n"});
        Start start(m_program.path(), m_config.path(), m_prompts, m_shell, server.baseUrl());
        QAction* item = start.form.ui().notifyAction;

        QTRY_VERIFY(visibleNotice());
        QVERIFY(item->isEnabled());
        QVERIFY(item->isChecked());
        QCOMPARE(server.requestCount(), 1);
        UpdateNotice* notice = visibleNotice();
        QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("link"))->text(),
                 QStringLiteral("Click to download Chainwave Studio 1.4"));
        // The click goes to the label inside the notice, which must open the address and also take
        // the notice away.
        QTest::mouseClick(notice->findChild<QLabel*>(QStringLiteral("link")), Qt::LeftButton);
        QCOMPARE(m_shell.callsOf(QStringLiteral("openUrl")).size(), 1);
        // No download address: the service's base address.
        QCOMPARE(m_shell.calls.constFirst().target, server.baseUrl());
        QVERIFY(!visibleNotice());
    }

    void sameVersionShowsNoNotice()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setDefaultAnswer({200, "OK", "<version>1.3</version>\r\n<url>https://dl.example/</url>\r\n"});
        Start start(m_program.path(), m_config.path(), m_prompts, m_shell, server.baseUrl());
        // The item becomes enabled once the start-up check is over. Looking for a notice earlier
        // would prove nothing, as none could have appeared yet.
        QTRY_VERIFY(start.form.ui().notifyAction->isEnabled());
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(!visibleNotice());
    }

    void feedbackOpensAFreshFormEachTime()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        Start start(m_program.path(), m_config.path(), m_prompts, m_shell, server.baseUrl());
        // QPointer turns null when the form is destroyed, so it can show that closing deletes the
        // form and does not merely hide it.
        QPointer<FeedbackDialog> first;
        withFeedbackForm(start.form.ui().feedbackAction, [&](FeedbackDialog* form) {
            first = form;
            QCOMPARE(form->windowTitle(), QStringLiteral("Chainwave Studio feedback"));
            QCOMPARE(form->parentWidget(), &start.form);
            form->findChild<QPlainTextEdit*>(QStringLiteral("messageEdit"))
                ->setPlainText(QStringLiteral("left behind"));
        });
        // Waiting keeps events running, which lets a deferred deletion take place.
        QTRY_VERIFY(first.isNull());
        // The second form is opened through the other action, so both are shown to lead to a
        // feedback form, and its empty text shows that nothing was carried over.
        withFeedbackForm(start.form.ui().feedbackTool, [&](FeedbackDialog* form) {
            QCOMPARE(form->findChild<QPlainTextEdit*>(QStringLiteral("messageEdit"))->toPlainText(),
                     QString());
        });
    }
};

// Creates the QApplication before the test object and its members, as widgets need one.
QTEST_MAIN(TestOnlineWiring)
#include "tst_onlinewiring.moc"
