/*
 * Posts forms to a local server over http and https and checks both ends: what the client returns
 * or raises, and what the server recorded. Certificates are generated once before the first test
 * and then serve the https servers as well as the client configuration that trusts them. A typical
 * test starts a server, sets how it answers, posts, and often waits for the open connections to
 * drop to zero. Tests that apply to both schemes read the scheme from a data column. The last
 * tests go through ServiceExchange, which reports by a signal and a failure value where the
 * blocking call raises an exception.
 */
#include "FormPost.h"
#include "LocalHttpServer.h"
#include "PostFields.h"
#include "ServiceExchange.h"
#include "TestCertificates.h"

#include <QSignalSpy>
#include <QTest>

using Answer = LocalHttpServer::Answer;

// Makes the type usable as a test data column, as the failure rows below need. The macro has to
// stand at global scope, outside the class.
Q_DECLARE_METATYPE(ServiceFailure)

class TestPostFields final : public QObject
{
    Q_OBJECT

private:
    // Filled by initTestCase(). The https servers take their certificate and key from here and
    // post() its client configuration, so the two sides fit together.
    TestCertificates m_certificates;

    // A value with everything a form must carry through: separators, blanks, line breaks, non-ASCII letters.
    static QString awkward() { return QStringLiteral("a&b=c d+e%f\r\ng\u00e9\u00df\u4e2d\U0001F600"); }

    // Blocks until the answer is in, and lets FormPostError pass to the caller. The configuration
    // trusting the test's authority goes along for plain http too, so tests that need an
    // untrusting client must not use this helper.
    QString post(const QString& address, const QStringList& fields, int deadlineMs = 5000)
    {
        return postFormAndWait(address, fields, deadlineMs, m_certificates.clientConfiguration());
    }

    // A started server, https or plain.
    std::unique_ptr<LocalHttpServer> startServer(bool https)
    {
        // The constructor chooses the scheme: with a certificate and key the server speaks https,
        // without them plain http.
        auto server = https ? std::make_unique<LocalHttpServer>(m_certificates.serverCertificate(),
                                                                m_certificates.serverKey())
                            : std::make_unique<LocalHttpServer>();
        // QVERIFY returns from its function without a value, which does not compile in one that
        // returns a pointer; qFatal ends the whole run instead.
        if (!server->start())
            qFatal("the local server did not start");
        return server;
    }

    static QString addressOf(const LocalHttpServer& server, bool https, const char* path = "/p")
    {
        return (https ? QLatin1String("https://") : QLatin1String("http://")) + server.host() +
               QLatin1String(path);
    }

    // Shared by the data functions of tests that run once per scheme. The column name must match
    // the QFETCH(bool, https) in those tests.
    static void schemeRows()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

private slots:
    // Qt Test calls this before the first test; if it fails, none of the others run, so they can
    // rely on the certificates being there.
    void initTestCase() { QVERIFY2(m_certificates.generate(), qPrintable(m_certificates.errorString())); }

    void fieldsArriveInOrderAndIntact_data() { schemeRows(); }

    void fieldsArriveInOrderAndIntact()
    {
        QFETCH(bool, https);
        const auto server = startServer(https);
        // Set before posting, because post() returns only when the exchange is over. The last two
        // bytes are é in UTF-8, so the comparison below also covers the decoding of the answer.
        server->queueAnswer({200, "OK", "fine \xc3\xa9"});

        // Each field tests something of its own: a plain pair, a value full of special characters,
        // an empty value, and a value with an equals sign. Only the first "=" separates name from
        // value, so "last=1=2" is the name "last" with the value "1=2", and its second "=" is sent
        // as %3D.
        const QStringList fields{QStringLiteral("cmd=check"), QLatin1String("text=") + awkward(),
                                 QStringLiteral("empty="), QStringLiteral("last=1=2")};
        QCOMPARE(post(addressOf(*server, https, "/php/check2.php"), fields), QStringLiteral("fine \u00e9"));

        // Exactly one request: the form is not sent twice.
        QCOMPARE(server->requestCount(), 1);
        const LocalHttpServer::Request request = server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/php/check2.php"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // A list of pairs rather than a map, so that the order of the fields is compared along
        // with their content.
        const QList<QPair<QString, QString>> expected{{QStringLiteral("cmd"), QStringLiteral("check")},
                                                      {QStringLiteral("text"), awkward()},
                                                      {QStringLiteral("empty"), QString()},
                                                      {QStringLiteral("last"), QStringLiteral("1=2")}};
        QCOMPARE(request.formFields(), expected);
        // Every byte outside the unreserved set is percent-encoded from UTF-8; blanks are %20, not "+".
        QCOMPARE(request.body, QByteArray("cmd=check&text=a%26b%3Dc%20d%2Be%25f%0D%0Ag%C3%A9%C3%9F%E4%B8%AD"
                                          "%F0%9F%98%80&empty=&last=1%3D2"));

        // No connection outlives the call, whatever the server would allow.
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void connectionCloseOnlyOverHttps()
    {
        LocalHttpServer plain;
        LocalHttpServer secure(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(plain.start());
        QVERIFY(secure.start());
        post(QLatin1String("http://") + plain.host() + QLatin1String("/p"), {QStringLiteral("a=1")});
        post(QLatin1String("https://") + secure.host() + QLatin1String("/p"), {QStringLiteral("a=1")});
        QCOMPARE(secure.requests().constFirst().header("Connection"), QByteArray("close"));
        // Compared without regard to case, as the value of this header may be written either way.
        // Any value other than "close" passes, an empty one included.
        QVERIFY(plain.requests().constFirst().header("Connection").compare("close", Qt::CaseInsensitive) !=
                0);
    }

    void schemeInCapitalsTakesTheHttpsBranch()
    {
        LocalHttpServer secure(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(secure.start());
        secure.queueAnswer({404, "Not Found", "missing"});
        // The https branch answers an error status; the plain one would raise.
        QCOMPARE(
            post(QLatin1String("HTTPS://") + secure.host() + QLatin1String("/p"), {QStringLiteral("a=1")}),
            QStringLiteral("missing"));
        QCOMPARE(secure.requests().constFirst().header("Connection"), QByteArray("close"));
    }

    // Over https the status does not matter and the body is handed back. Over http the border lies
    // between 399, which still answers, and 400, which raises; both sides of it have a row.
    void errorStatus_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("raises");
        QTest::newRow("https 404 answers") << true << 404 << false;
        QTest::newRow("https 500 answers") << true << 500 << false;
        QTest::newRow("http 399 answers") << false << 399 << false;
        QTest::newRow("http 400 raises") << false << 400 << true;
        QTest::newRow("http 503 raises") << false << 503 << true;
    }

    void errorStatus()
    {
        QFETCH(bool, https);
        QFETCH(int, status);
        QFETCH(bool, raises);
        const auto server = startServer(https);
        server->queueAnswer({status, "Status", "body of the answer"});
        // Both ways out are checked against the row: returning normally is wrong if it should
        // raise, and raising is wrong if it should answer.
        try {
            const QString answer = post(addressOf(*server, https), {QStringLiteral("a=1")});
            QVERIFY2(!raises, qPrintable(answer));
            QCOMPARE(answer, QStringLiteral("body of the answer"));
        } catch (const FormPostError& error) {
            QVERIFY2(raises, qPrintable(error.message()));
            // The message must name the status, such as "503" in the last row, so that the cause
            // can be read from it.
            QVERIFY2(error.message().contains(QString::number(status)), qPrintable(error.message()));
        }
        // Holds after an answer and after an error alike. The check is repeated for a while, since
        // the server may notice the closing a little later.
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void serverThatNeverAnswersTimesOut_data() { schemeRows(); }

    void serverThatNeverAnswersTimesOut()
    {
        QFETCH(bool, https);
        const auto server = startServer(https);
        server->setMode(LocalHttpServer::Mode::NeverAnswer);
        try {
            post(addressOf(*server, https), {QStringLiteral("a=1")}, 300);
            // Reached only if post() returned, which would mean that it made up an answer the
            // server never gave.
            QFAIL("no error raised");
        } catch (const FormPostError& error) {
            QVERIFY2(error.message().contains(QLatin1String("300 ms")), qPrintable(error.message()));
        }
        // The request did arrive, so the time ran out waiting for the answer and not while
        // connecting. It was also not sent again.
        QCOMPARE(server->requestCount(), 1);
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void failuresRaiseWithTheClientsMessage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("messagePart");
        QTest::addColumn<ServiceFailure>("failure");
        // Port 9 (discard) is closed on the test machine's loopback.
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:9/p") << QStringLiteral("refused")
                                 << ServiceFailure::Unreachable;
        // The address is left empty because the server's own is known only once the test has
        // started it. The test takes an empty address to mean that server.
        QTest::newRow("untrusted certificate")
            << QString() << QStringLiteral("certificate") << ServiceFailure::UntrustedCertificate;
    }

    void failuresRaiseWithTheClientsMessage()
    {
        QFETCH(QString, address);
        QFETCH(QString, messagePart);
        QFETCH(ServiceFailure, failure);
        // Started for both rows, though the refused one never addresses it.
        LocalHttpServer secure(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(secure.start());
        try {
            // The untrusted case calls postFormAndWait() directly, leaving out the client
            // configuration. Through post() the certificate would be trusted and the exchange
            // would succeed.
            if (address.isEmpty()) {
                // The system's defaults do not trust the test's authority.
                postFormAndWait(QLatin1String("https://") + secure.host() + QLatin1String("/p"),
                                {QStringLiteral("a=1")}, 5000);
            } else {
                post(address, {QStringLiteral("a=1")});
            }
            QFAIL("no error raised");
        } catch (const FormPostError& error) {
            QVERIFY2(error.message().contains(messagePart, Qt::CaseInsensitive), qPrintable(error.message()));
            QCOMPARE(error.failure(), failure);
        }
        // For the untrusted certificate this shows that the handshake ended before the form was
        // sent: no field reached a server whose certificate was not accepted.
        QCOMPARE(secure.requestCount(), 0);
    }

    // An answer is read up to 64 KiB; a larger one is a failure, whether its length is announced or not,
    // and the client reads no further.
    void answerSizeIsBounded_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<int>("bodySize"); // -1: a body without end and without a length
        QTest::addColumn<bool>("answered");
        // Two schemes with three sizes give six rows. The scheme is part of each row's name, so
        // that a failing row can be told from its twin.
        for (const bool https : {false, true}) {
            const char* scheme = https ? "https" : "http";
            // The limit itself is still allowed: 65536 bytes are answered, while the next row's
            // 65537 are refused.
            QTest::addRow("%s: 64 KiB", scheme) << https << int(FormPost::kMaxAnswerBytes) << true;
            QTest::addRow("%s: 64 KiB and a byte", scheme)
                << https << int(FormPost::kMaxAnswerBytes) + 1 << false;
            QTest::addRow("%s: endless", scheme) << https << -1 << false;
        }
    }

    void answerSizeIsBounded()
    {
        QFETCH(bool, https);
        QFETCH(int, bodySize);
        QFETCH(bool, answered);
        const auto server = startServer(https);
        if (bodySize < 0)
            server->setMode(LocalHttpServer::Mode::EndlessBody);
        else
            server->queueAnswer({200, "OK", QByteArray(bodySize, 'a')});
        try {
            // The long deadline keeps a timeout from ending the exchange before the size limit
            // does; the failure checked below must be AnswerTooLarge, not TimedOut.
            const QString answer = post(addressOf(*server, https), {QStringLiteral("a=1")}, 20000);
            QVERIFY(answered);
            // The body is all ASCII, so the characters of the answer and the bytes sent are equal
            // in number.
            QCOMPARE(answer.size(), bodySize);
        } catch (const FormPostError& error) {
            QVERIFY2(!answered, qPrintable(error.message()));
            QCOMPARE(error.failure(), ServiceFailure::AnswerTooLarge);
        }
        // Also makes the count below final, as nothing more is streamed once no connection is
        // open.
        QTRY_COMPARE(server->openConnections(), 0);
        // The endless server stopped well short of what a client without a limit would have taken.
        if (bodySize < 0)
            QVERIFY2(server->streamedBytes() < 64 * 1024 * 1024,
                     qPrintable(QString::number(server->streamedBytes())));
    }

    // The deadline covers the whole exchange: a server sending one byte a second does not move it.
    void slowAnswerEndsAtTheDeadline_data() { schemeRows(); }

    // At one byte a second the 30 bytes would take about half a minute, against a deadline of 1.5
    // seconds. A timer restarted by each byte would never run out, since the next byte always
    // comes within a second.
    void slowAnswerEndsAtTheDeadline()
    {
        QFETCH(bool, https);
        const auto server = startServer(https);
        server->setMode(LocalHttpServer::Mode::Trickle);
        server->setDefaultAnswer({200, "OK", QByteArray(30, 'a')});
        try {
            post(addressOf(*server, https), {QStringLiteral("a=1")}, 1500);
            QFAIL("no error raised");
        } catch (const FormPostError& error) {
            QCOMPARE(error.failure(), ServiceFailure::TimedOut);
            QVERIFY2(error.message().contains(QLatin1String("1500 ms")), qPrintable(error.message()));
        }
        // Fewer than 30 bytes sent means the client left in the middle of the body and did not
        // wait for its end.
        QVERIFY2(server->streamedBytes() < 30, qPrintable(QString::number(server->streamedBytes())));
        QTRY_COMPARE(server->openConnections(), 0);
    }

    // The service is spoken to in its own scheme only: a failed https exchange is not tried again over
    // http, even where plain http would answer on the same port.
    void exchangeKeepsToTheServicesScheme()
    {
        LocalHttpServer server(m_certificates.serverCertificate(), m_certificates.serverKey());
        // Makes a retry over http succeed if one were made, so that the checks below would notice
        // it.
        server.setAnswersPlainToo(true);
        QVERIFY(server.start());
        server.setDefaultAnswer({200, "OK", "OK"});
        // The system's authorities do not know the test's.
        ServiceExchange exchange({server.baseUrl(), std::nullopt});
        // The spy must exist before start(), or an early signal would go unseen.
        QSignalSpy finished(&exchange, &ServiceExchange::finished);
        exchange.start(QStringLiteral("php/feedback.php"),
                       {QStringLiteral("cmd=feedback"), QStringLiteral("email=a@b.c")}, 3000);
        // Runs the event loop until the signal comes, for 5 seconds by default. The exchange's own
        // deadline of 3 seconds is shorter, so even a timeout would be reported in time.
        QVERIFY(finished.wait());
        QCOMPARE(finished.size(), 1);
        // The signal's argument is the answer, empty on failure. An empty answer alone does not
        // tell what went wrong; failure() does.
        QCOMPARE(finished.constFirst().constFirst().toString(), QString());
        QCOMPARE(exchange.failure(), ServiceFailure::UntrustedCertificate);
        QCOMPARE(server.requestCount(), 0);

        // The same server is answered when its certificate is trusted, and over plain http when that is the
        // service's scheme.
        ServiceExchange trusted({server.baseUrl(), m_certificates.clientConfiguration()});
        QSignalSpy trustedFinished(&trusted, &ServiceExchange::finished);
        trusted.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(trustedFinished.wait());
        QCOMPARE(trustedFinished.constFirst().constFirst().toString(), QStringLiteral("OK"));
        QCOMPARE(trusted.failure(), ServiceFailure::None);

        ServiceExchange plain({QLatin1String("http://") + server.host(), std::nullopt});
        QSignalSpy plainFinished(&plain, &ServiceExchange::finished);
        plain.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(plainFinished.wait());
        QCOMPARE(plainFinished.constFirst().constFirst().toString(), QStringLiteral("OK"));
        // Two requests in all, from the trusted and the plain exchange; the first exchange added
        // none.
        QCOMPARE(server.requestCount(), 2);
        // The base address given last has no slash at its end and the path none at its start, so
        // the exchange must put one between them.
        QCOMPARE(server.requests().constLast().path, QByteArray("/php/feedback.php"));
    }

    // An error status over https counts as an answer here too: the body arrives and failure()
    // stays None, so a caller has to judge the text itself.
    void exchangeAnswersWithAnErrorStatusOverHttps()
    {
        LocalHttpServer secure(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(secure.start());
        secure.queueAnswer({500, "Internal Server Error", "broken"});
        ServiceExchange exchange({secure.baseUrl(), m_certificates.clientConfiguration()});
        QSignalSpy finished(&exchange, &ServiceExchange::finished);
        exchange.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), QStringLiteral("broken"));
        QCOMPARE(secure.requestCount(), 1);
        QCOMPARE(exchange.failure(), ServiceFailure::None);
    }

    void exchangeFailsOnceWhenNothingAnswers()
    {
        // This base address ends in a slash, unlike the plain one above. The test's configuration
        // is passed, but the connection is refused before any certificate matters.
        ServiceExchange exchange(
            {QStringLiteral("https://127.0.0.1:9/"), m_certificates.clientConfiguration()});
        QSignalSpy finished(&exchange, &ServiceExchange::finished);
        exchange.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(finished.wait());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().toString(), QString());
        QCOMPARE(exchange.failure(), ServiceFailure::Unreachable);
        QVERIFY(!exchange.errorString().isEmpty());
    }
};

// Creates an application object without a GUI, which gives the signal spies their event loop and
// needs no display.
QTEST_GUILESS_MAIN(TestPostFields)
#include "tst_postfields.moc"
