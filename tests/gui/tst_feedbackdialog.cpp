/*
 * Drives the feedback form as a user would, against an HTTP server inside the test, and checks
 * what is sent, what is said and what remains afterwards. For each test init() starts a secure
 * server that answers "OK"; open() then makes a form pointed at it, write() fills in the boxes and
 * send() clicks the button. The form works through the event loop, so the tests wait for a
 * recorded message box, a counted request or the form's disappearance. The prompts, the shell and
 * the certificates outlast the single test; the server and the form do not.
 */
#include "ChoicePanel.h"
#include "FeedbackDialog.h"
#include "FeedbackRules.h"
#include "LocalHttpServer.h"
#include "RecordingShell.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using Field = QPair<QString, QString>;

// Qt Test runs init() and cleanup() around every test function, and for a function with a _data
// partner around each of its data rows.
class TestFeedbackDialog final : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase() and used by each secure server; clientConfiguration() makes a
    // form accept what serverCertificate() presents.
    TestCertificates m_certificates;
    // Stands in for the message boxes: what the form would show is recorded in `shown`, and nobody
    // has to click it away.
    ScriptedPrompts m_prompts;
    RecordingShell m_shell;
    // Replaced for each test, so requestCount() holds only the requests of the present one.
    std::unique_ptr<LocalHttpServer> m_server;
    // The form goes away by itself after a delivery or on closing. The guarded pointer then
    // becomes null, which is what the tests wait for.
    QPointer<FeedbackDialog> m_form;

    // The form for the service at `serviceUrl`; its certificates are checked against the test's authority,
    // or against the system's when `systemTrust` is set.
    FeedbackDialog* open(const QString& serviceUrl, bool systemTrust = false,
                         int deadlineMs = kFeedbackDeadlineMs)
    {
        // Left empty, this gives the form no TLS settings of the test's own, so the test's
        // authority is unknown to it.
        std::optional<QSslConfiguration> tls;
        if (!systemTrust)
            tls = m_certificates.clientConfiguration();
        // The values go by position: the first two come back as the "appname" and "version" fields
        // of the request, and the third one begins the window title.
        m_form = new FeedbackDialog({QStringLiteral("TARNWICK - Chainwave Studio"),
                                     QStringLiteral("1.3"),
                                     QStringLiteral("Chainwave Studio"),
                                     {serviceUrl, tls},
                                     deadlineMs},
                                    m_prompts, m_shell);
        m_form->show();
        // Some tests check the keyboard focus, which needs an active window. Failing to get one is
        // only a warning, since the other tests can do without it.
        if (!QTest::qWaitForWindowActive(m_form))
            qWarning("the form did not become active");
        return m_form;
    }
    FeedbackDialog* open() { return open(m_server->baseUrl()); }

    // Looks the widget up by object name and type. A name that the form does not use gives a null
    // pointer, so renaming a widget there means changing it here.
    template<typename T> T* child(const char* name) const
    {
        return m_form->findChild<T*>(QLatin1String(name));
    }

    // Both boxes are set on each call; leaving out `mail` empties the address box.
    void write(const QString& text, const QString& mail = QString())
    {
        child<QPlainTextEdit>("messageEdit")->setPlainText(text);
        child<QLineEdit>("mailEdit")->setText(mail);
    }

    // Goes through the button, so a disabled "Send" lets nothing through; one test calls the
    // form's own send() to get round that.
    void send() { QTest::mouseClick(child<QPushButton>("sendButton"), Qt::LeftButton); }

    // Takes the newest request, so at least one must have arrived before this is called.
    QList<Field> sentFields() const { return m_server->requests().constLast().formFields(); }

private slots:
    // When this fails, Qt Test runs none of the test functions, and the message says why the
    // certificates could not be made.
    void initTestCase() { QVERIFY2(m_certificates.generate(), qPrintable(m_certificates.errorString())); }

    // The recorders live as long as the test object, so they are emptied here; otherwise boxes and
    // beeps of an earlier test would be counted again.
    void init()
    {
        m_prompts.shown.clear();
        m_shell.calls.clear();
        // A secure server: the first attempt is answered.
        m_server =
            std::make_unique<LocalHttpServer>(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(m_server->start());
        m_server->setDefaultAnswer({200, "OK", "OK"});
    }

    void cleanup()
    {
        // The form goes first, while its server still exists and before the cursor is checked. If
        // it has already closed itself the pointer is null and the delete does nothing.
        delete m_form;
        m_server.reset();
        // The override cursor belongs to the whole application, so one left behind would carry
        // over into the next test.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void layout()
    {
        open();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Chainwave Studio feedback"));
        QCOMPARE(m_form->size(), QSize(525, 326));
        // Equal minimum and maximum sizes mean that the user cannot resize the form.
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
        QCOMPARE(child<QLabel>("heading")->text(),
                 QStringLiteral("We would really appreciate your feedback."));
        QCOMPARE(child<QLabel>("question")->text(), QStringLiteral("What did you like or dislike?"));
        QCOMPARE(child<QLabel>("mailLabel")->text(), QStringLiteral("Include my e-mail:"));
        QCOMPARE(child<ChoicePanel>("likePanel")->caption()->text(), QStringLiteral("I like it!"));
        QCOMPARE(child<ChoicePanel>("dislikePanel")->caption()->text(), QStringLiteral("I dislike it!"));
        QCOMPARE(child<ChoicePanel>("dislikePanel")->width(), 256);
        QCOMPARE(child<QWidget>("choiceRow")->height(), 46);
        QCOMPARE(child<QPushButton>("sendButton")->text(), QStringLiteral("Send"));
        QCOMPARE(child<QPushButton>("sendButton")->size(), QSize(172, 33));
        QVERIFY(child<QLabel>("likePicture"));
        QVERIFY(child<QLabel>("dislikePicture"));
        // Neither choice is preset: an opinion is sent only when the user has clicked one.
        QVERIFY(!child<ChoicePanel>("likePanel")->isSelected());
        QVERIFY(!child<ChoicePanel>("dislikePanel")->isSelected());
    }

    void lengthLimits()
    {
        open();
        auto* memo = child<QPlainTextEdit>("messageEdit");
        // One character over the limit: the text is cut to 10000, not refused as a whole.
        memo->setPlainText(QString(10001, QLatin1Char('x')));
        QCOMPARE(memo->toPlainText().size(), 10000);
        memo->moveCursor(QTextCursor::End);
        // With the box full, nothing of an insertion at the end is taken.
        memo->insertPlainText(QStringLiteral("more"));
        QCOMPARE(memo->toPlainText(), QString(10000, QLatin1Char('x')));
        // Two places are left. Typing "abcd" at the start keeps "ab" and drops "cd": the limit is
        // taken from the new text, and the end of the old text is not pushed out.
        memo->setPlainText(QString(9998, QLatin1Char('x')));
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo, QStringLiteral("abcd"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("ab") + QString(9998, QLatin1Char('x')));
        QCOMPARE(child<QLineEdit>("mailEdit")->maxLength(), 100);
    }

    void choicePanels()
    {
        open();
        auto* like = child<ChoicePanel>("likePanel");
        auto* dislike = child<ChoicePanel>("dislikePanel");
        // A default palette supplies the expected colours, so the test does not depend on the
        // theme it runs under.
        const QPalette style;
        QTest::mouseClick(like, Qt::LeftButton);
        QVERIFY(like->isSelected());
        QCOMPARE(like->palette().color(QPalette::Window), style.color(QPalette::Highlight));
        QCOMPARE(like->palette().color(QPalette::WindowText), style.color(QPalette::HighlightedText));
        QCOMPARE(like->frameShadow(), QFrame::Sunken);
        // A second click on the chosen panel takes the choice back, so it is possible to return to
        // no choice.
        QTest::mouseClick(like, Qt::LeftButton);
        QVERIFY(!like->isSelected());
        QCOMPARE(like->palette().color(QPalette::Window), style.color(QPalette::Button));
        QCOMPARE(like->frameShadow(), QFrame::Raised);

        // Both panels are off at this point. Choosing the second one has to release the first, as
        // the two exclude each other.
        QTest::mouseClick(like, Qt::LeftButton);
        QTest::mouseClick(dislike, Qt::LeftButton);
        QVERIFY(!like->isSelected());
        QVERIFY(dislike->isSelected());
        // The pictures act like their panels; other buttons do nothing.
        QTest::mouseClick(child<QLabel>("likePicture"), Qt::LeftButton);
        QVERIFY(like->isSelected());
        QVERIFY(!dislike->isSelected());
        // These clicks would show if they counted: a toggle would release the like panel, and the
        // dislike panel would take the choice over.
        QTest::mouseClick(child<QLabel>("likePicture"), Qt::RightButton);
        QTest::mouseClick(dislike, Qt::RightButton);
        QTest::mouseClick(dislike, Qt::MiddleButton);
        QVERIFY(like->isSelected());
        QVERIFY(!dislike->isSelected());
    }

    void blankTextBeepsAndSendsNothing()
    {
        open();
        // The choice and the address are both in order, so only the blank text can be the reason
        // for the refusal. A choice alone is not a message.
        QTest::mouseClick(child<ChoicePanel>("likePanel"), Qt::LeftButton);
        write(QStringLiteral(" \r\n\t "), QStringLiteral("a@b.c"));
        // The focus starts in the other box, so the check below sees it move to the text that has
        // to be filled in.
        child<QLineEdit>("mailEdit")->setFocus();
        send();
        QCOMPARE(m_shell.beeps(), 1);
        QTRY_VERIFY(child<QPlainTextEdit>("messageEdit")->hasFocus());
        QVERIFY(m_prompts.shown.isEmpty());
        QVERIFY(!m_form->isSending());
        QCOMPARE(m_server->requestCount(), 0);
    }

    void emailExpression_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a@b.c") << QStringLiteral("a@b.c") << true;
        QTest::newRow("usual address") << QStringLiteral("first.last+tag@mail-host.example.org") << true;
        // Letters, digits, hyphens and an underscore are mixed here; the last part of the domain
        // may contain a digit.
        QTest::newRow("digits and hyphen in the domain") << QStringLiteral("x_1@a-1.b-2.c3") << true;
        QTest::newRow("no dot after the at sign") << QStringLiteral("a@bc") << false;
        QTest::newRow("ends with a dot") << QStringLiteral("a@b.c.") << false;
        QTest::newRow("two at signs") << QStringLiteral("a@b@c.d") << false;
        QTest::newRow("non-ASCII before") << QStringLiteral("\u00e4@b.c") << false;
        QTest::newRow("non-ASCII after") << QStringLiteral("a@b.\u00e7") << false;
        QTest::newRow("upper case accepted") << QStringLiteral("A@B.C") << true;
        QTest::newRow("blank inside") << QStringLiteral("a b@c.d") << false;
        // In many regular expressions "$" also matches before a final line break, so this row
        // requires the match to reach the true end.
        QTest::newRow("line break at the end") << QStringLiteral("a@b.c\n") << false;
        QTest::newRow("nothing before the at sign") << QStringLiteral("@b.c") << false;
    }

    void emailExpression()
    {
        QFETCH(QString, mail);
        QFETCH(bool, accepted);
        // Calls the rule directly, with no form and no trimming in between.
        QCOMPARE(isFeedbackEmail(mail), accepted);
    }

    void badEmailIsRefusedInTheForm()
    {
        open();
        // The text is good, so it passes the check for blank text. Trimming the address leaves
        // "a@bc", which has no dot after the at sign.
        write(QStringLiteral("great"), QStringLiteral(" a@bc "));
        send();
        QCOMPARE(m_prompts.shown.size(), 1);
        const ScriptedPrompts::Shown box = m_prompts.shown.constFirst();
        QCOMPARE(box.caption, QStringLiteral("Failure"));
        QCOMPARE(box.text, QStringLiteral("Invalid e-mail address!"));
        QCOMPARE(box.icon, Prompts::Icon::Error);
        QTRY_VERIFY(child<QLineEdit>("mailEdit")->hasFocus());
        // The refusal comes from the form itself: the server has seen nothing.
        QCOMPARE(m_server->requestCount(), 0);
    }

    void fieldsSent_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QList<Field>>("fields");
        const Field cmd(QStringLiteral("cmd"), QStringLiteral("feedback"));
        const Field app(QStringLiteral("appname"), QStringLiteral("TARNWICK - Chainwave Studio"));
        const Field version(QStringLiteral("version"), QStringLiteral("1.3"));
        // The text is trimmed, and the caption of the chosen panel goes before it with a carriage
        // return between them. An empty address box gives no "email" field at all.
        QTest::newRow("liked, no e-mail")
            << QStringLiteral("likePanel") << QStringLiteral("  great  ") << QString()
            << QList<Field>{
                   cmd, app, version, {QStringLiteral("feedback"), QStringLiteral("I like it!\rgreat")}};
        // "&", "=" and the accented letter would break or change the fields if they were not
        // encoded properly, and the line break inside the text has to survive.
        QTest::newRow("disliked, e-mail trimmed")
            << QStringLiteral("dislikePanel") << QStringLiteral("slow & big = bad\nr\u00e9ally")
            << QStringLiteral(" a@b.c ")
            << QList<Field>{cmd,
                            app,
                            version,
                            {QStringLiteral("feedback"),
                             QStringLiteral("I dislike it!\rslow & big = bad\nr\u00e9ally")},
                            {QStringLiteral("email"), QStringLiteral("a@b.c")}};
        // Without a choice the text goes out alone, with no caption and no carriage return before
        // it.
        QTest::newRow("no choice") << QString() << QStringLiteral("just text") << QString()
                                   << QList<Field>{cmd,
                                                   app,
                                                   version,
                                                   {QStringLiteral("feedback"), QStringLiteral("just text")}};
    }

    void fieldsSent()
    {
        QFETCH(QString, panel);
        QFETCH(QString, text);
        QFETCH(QString, mail);
        QFETCH(QList<Field>, fields);
        open();
        if (!panel.isEmpty())
            QTest::mouseClick(m_form->findChild<ChoicePanel*>(panel), Qt::LeftButton);
        write(text, mail);
        send();
        QTRY_VERIFY(m_form.isNull()); // delivered: the form closed and went away
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->requests().constFirst().path, QByteArray("/php/feedback.php"));
        // Whole lists are compared, so a field too many or in another place fails as well.
        QCOMPARE(sentFields(), fields);
    }

    void answerDecidesTheOutcome_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure"); // the box's first line; empty when delivered
        const QString refused = QStringLiteral("Something went wrong. Your feedback could not be delivered.");
        QTest::newRow("OK") << true << QByteArray("OK") << 200 << QString();
        // A line break after the "OK" is tolerated; the two rows after this one show that other
        // case or additional text is not.
        QTest::newRow("OK and a line break") << true << QByteArray("OK\r\n") << 200 << QString();
        QTest::newRow("ok") << true << QByteArray("ok") << 200 << refused;
        QTest::newRow("OK!") << true << QByteArray("OK!") << 200 << refused;
        // Over https the body decides: "OK" counts as delivered even with status 500.
        QTest::newRow("error status over https with OK") << true << QByteArray("OK") << 500 << QString();
        QTest::newRow("plain service, OK") << false << QByteArray("OK") << 200 << QString();
        // Over plain http the same status and body are a failure, with a message of its own.
        QTest::newRow("plain service, error status")
            << false << QByteArray("OK") << 500
            << QStringLiteral("The message could not be sent: the server answered with an error.");
    }

    void answerDecidesTheOutcome()
    {
        QFETCH(bool, secure);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, failure);
        // Assigning the new server destroys the secure one from init(), so this one has to be
        // started and given its answer afresh.
        if (!secure) {
            m_server = std::make_unique<LocalHttpServer>();
            QVERIFY(m_server->start());
        }
        m_server->setDefaultAnswer({status, "Status", answer});
        open();
        write(QStringLiteral("text"), QStringLiteral("a@b.c"));
        send();
        QTRY_COMPARE(m_prompts.shown.size(), 1);
        // One attempt whatever the answer was: a refused message is not sent again by itself.
        QCOMPARE(m_server->requestCount(), 1);
        const ScriptedPrompts::Shown box = m_prompts.shown.constFirst();
        if (failure.isEmpty()) {
            QCOMPARE(box.caption, QStringLiteral("Success"));
            QCOMPARE(box.text, QStringLiteral("Your feedback is received.\n\nThank you!"));
            QCOMPARE(box.icon, Prompts::Icon::Information);
            // The form closes itself after the thanks; a failure leaves it open, as the other
            // branch checks.
            QTRY_VERIFY(m_form.isNull());
        } else {
            QCOMPARE(box.caption, QStringLiteral("Failure"));
            QCOMPARE(box.text, failure + QLatin1String("\n\nPlease try again later."));
            QCOMPARE(box.icon, Prompts::Icon::Error);
            // Everything stays for another try.
            QVERIFY(m_form->isVisible());
            QCOMPARE(child<QPlainTextEdit>("messageEdit")->toPlainText(), QStringLiteral("text"));
            QCOMPARE(child<QLineEdit>("mailEdit")->text(), QStringLiteral("a@b.c"));
            QVERIFY(child<QPushButton>("sendButton")->isEnabled());
        }
    }

    // The service answers https with a certificate nobody trusts and plain http on the same port: the
    // message and the address are not sent in plain text, and the form says why nothing was sent.
    void untrustedCertificateIsSaidInWords()
    {
        // A new server is made in place of the one init() has started, so that plain answers are
        // switched on before it starts listening.
        m_server =
            std::make_unique<LocalHttpServer>(m_certificates.serverCertificate(), m_certificates.serverKey());
        m_server->setAnswersPlainToo(true);
        QVERIFY(m_server->start());
        m_server->setDefaultAnswer({200, "OK", "OK"});
        // The third value is left at its default; `true` drops the test's authority, so the
        // server's certificate has nobody to vouch for it.
        open(m_server->baseUrl(), true);
        write(QStringLiteral("text"), QStringLiteral("a@b.c"));
        send();
        QTRY_COMPARE(m_prompts.shown.size(), 1);
        // The port would have answered plain http, so a fallback to it would have been counted
        // here.
        QCOMPARE(m_server->requestCount(), 0);
        const ScriptedPrompts::Shown box = m_prompts.shown.constFirst();
        QCOMPARE(box.caption, QStringLiteral("Failure"));
        QCOMPARE(box.text, QStringLiteral("The message could not be sent: the server's certificate is not "
                                          "trusted.\n\nPlease try again later."));
        QVERIFY(child<QPushButton>("sendButton")->isEnabled());
    }

    // A server sending its answer a byte a second cannot keep the form busy past its deadline.
    void slowServerEndsAtTheDeadline()
    {
        m_server->setMode(LocalHttpServer::Mode::Trickle);
        // The body has 27 bytes, far more than one second allows at this pace. It begins with
        // "OK", so an incomplete answer taken for a whole one would show up as a success.
        m_server->setDefaultAnswer({200, "OK", "OK and a long tail after it"});
        open(m_server->baseUrl(), false, 1000);
        write(QStringLiteral("text"));
        send();
        // True straight after the click: sending returns at once and leaves the exchange to the
        // event loop.
        QVERIFY(m_form->isSending());
        QTRY_COMPARE(m_prompts.shown.size(), 1);
        QVERIFY(!m_form->isSending());
        QCOMPARE(m_prompts.shown.constFirst().text,
                 QStringLiteral("The message could not be sent: the server did not answer in time.\n\n"
                                "Please try again later."));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The form gave up while most of the answer was still to come.
        QVERIFY(m_server->streamedBytes() < 10);
    }

    void noServiceAtAll()
    {
        // Port 9 on the local machine normally has no listener, so the connection is refused. The
        // server from init() plays no part here.
        open(QStringLiteral("https://127.0.0.1:9/"));
        write(QStringLiteral("text"));
        send();
        QTRY_COMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown.constFirst().caption, QStringLiteral("Failure"));
        QCOMPARE(m_prompts.shown.constFirst().text,
                 QStringLiteral("The message could not be sent: the server could not be reached.\n\n"
                                "Please try again later."));
        QVERIFY(!m_form.isNull());
    }

    void sendingKeepsTheWindowAliveAndSendsOnce()
    {
        // In this mode the answer is kept back until releaseHeld(), which leaves the form in the
        // middle of its exchange for as long as the checks need.
        m_server->setMode(LocalHttpServer::Mode::Hold);
        open();
        write(QStringLiteral("text"));
        send();
        QTRY_COMPARE(m_server->requestCount(), 1);
        // The window still takes events while the exchange runs; "Send" waits and the cursor is busy.
        QVERIFY(m_form->isSending());
        QVERIFY(!child<QPushButton>("sendButton")->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Calls the form directly because the button is disabled. The request count further down
        // stays at 1, so the form itself must turn down a second sending.
        m_form->send();
        // The panels still react, which shows that the window is not blocked during the exchange.
        QTest::mouseClick(child<ChoicePanel>("likePanel"), Qt::LeftButton);
        QVERIFY(child<ChoicePanel>("likePanel")->isSelected());

        m_server->releaseHeld();
        QTRY_COMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown.constFirst().caption, QStringLiteral("Success"));
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void closingWhileSendingRestoresTheCursor()
    {
        m_server->setMode(LocalHttpServer::Mode::NeverAnswer);
        open();
        write(QStringLiteral("text"));
        send();
        // Waits until the request has arrived, so the form is closed during the exchange and not
        // before it.
        QTRY_COMPARE(m_server->requestCount(), 1);
        QVERIFY(QApplication::overrideCursor());
        m_form->close();
        QTRY_VERIFY(m_form.isNull());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Closing the form has to end the connection as well; the server would never have finished
        // it.
        QTRY_COMPARE(m_server->openConnections(), 0);
        // A send broken off by the user is not reported as a failure.
        QVERIFY(m_prompts.shown.isEmpty());
    }

    // Each widget gets the key first and could keep it for itself, so Escape is tried with the
    // focus in each of the three.
    void escapeCloses_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("text box") << QStringLiteral("messageEdit");
        QTest::newRow("e-mail box") << QStringLiteral("mailEdit");
        QTest::newRow("send button") << QStringLiteral("sendButton");
    }

    void escapeCloses()
    {
        QFETCH(QString, focus);
        open();
        // Both boxes are filled, so Escape is seen to close a form with unsent text, and the count
        // below shows that closing sends nothing.
        write(QStringLiteral("text"), QStringLiteral("a@b.c"));
        auto* target = m_form->findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QTRY_VERIFY(m_form.isNull());
        QCOMPARE(m_server->requestCount(), 0);
    }
};

QTEST_MAIN(TestFeedbackDialog)
#include "tst_feedbackdialog.moc"
