#include "FormPost.h"
#include "LocalHttpServer.h"
#include "PostFields.h"
#include "ServiceExchange.h"
#include "TestCertificates.h"

#include <QSignalSpy>
#include <QTest>

using Answer = LocalHttpServer::Answer;

class TestPostFields final : public QObject
{
    Q_OBJECT

private:
    TestCertificates m_certificates;

    // A value with everything a form must carry through: separators, blanks, line breaks, non-ASCII letters.
    static QString awkward() { return QStringLiteral("a&b=c d+e%f\r\ng\u00e9\u00df\u4e2d\U0001F600"); }

    QString post(const QString& address, const QStringList& fields, int timeoutMs = 5000)
    {
        return postFormAndWait(address, fields, timeoutMs, m_certificates.clientConfiguration());
    }

    // A started server, https or plain.
    std::unique_ptr<LocalHttpServer> startServer(bool https)
    {
        auto server = https ? std::make_unique<LocalHttpServer>(m_certificates.serverCertificate(),
                                                                m_certificates.serverKey())
                            : std::make_unique<LocalHttpServer>();
        if (!server->start())
            qFatal("the local server did not start");
        return server;
    }

    static QString addressOf(const LocalHttpServer& server, bool https, const char* path = "/p")
    {
        return (https ? QLatin1String("https://") : QLatin1String("http://")) + server.host() +
               QLatin1String(path);
    }

    static void schemeRows()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

private slots:
    void initTestCase() { QVERIFY2(m_certificates.generate(), qPrintable(m_certificates.errorString())); }

    void fieldsArriveInOrderAndIntact_data() { schemeRows(); }

    void fieldsArriveInOrderAndIntact()
    {
        QFETCH(bool, https);
        const auto server = startServer(https);
        server->queueAnswer({200, "OK", "fine \xc3\xa9"});

        const QStringList fields{QStringLiteral("cmd=check"), QLatin1String("text=") + awkward(),
                                 QStringLiteral("empty="), QStringLiteral("last=1=2")};
        QCOMPARE(post(addressOf(*server, https, "/php/check2.php"), fields), QStringLiteral("fine \u00e9"));

        QCOMPARE(server->requestCount(), 1);
        const LocalHttpServer::Request request = server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/php/check2.php"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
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
        try {
            const QString answer = post(addressOf(*server, https), {QStringLiteral("a=1")});
            QVERIFY2(!raises, qPrintable(answer));
            QCOMPARE(answer, QStringLiteral("body of the answer"));
        } catch (const FormPostError& error) {
            QVERIFY2(raises, qPrintable(error.message()));
            QVERIFY2(error.message().contains(QString::number(status)), qPrintable(error.message()));
        }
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
            QFAIL("no error raised");
        } catch (const FormPostError& error) {
            QVERIFY2(error.message().contains(QLatin1String("300 ms")), qPrintable(error.message()));
        }
        QCOMPARE(server->requestCount(), 1);
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void failuresRaiseWithTheClientsMessage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("messagePart");
        // Port 9 (discard) is closed on the test machine's loopback.
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:9/p") << QStringLiteral("refused");
        QTest::newRow("untrusted certificate") << QString() << QStringLiteral("certificate");
    }

    void failuresRaiseWithTheClientsMessage()
    {
        QFETCH(QString, address);
        QFETCH(QString, messagePart);
        LocalHttpServer secure(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(secure.start());
        try {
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
        }
        QCOMPARE(secure.requestCount(), 0);
    }

    void fallbackTakesHttpWhenHttpsFails()
    {
        LocalHttpServer plain;
        QVERIFY(plain.start());
        plain.queueAnswer({200, "OK", "OK\r\n"});
        ServiceExchange exchange({plain.host(), m_certificates.clientConfiguration()});
        QSignalSpy finished(&exchange, &ServiceExchange::finished);
        exchange.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), QStringLiteral("OK\r\n"));
        QCOMPARE(plain.droppedTlsAttempts(), 1);
        QCOMPARE(plain.requestCount(), 1);
        QCOMPARE(plain.requests().constFirst().path, QByteArray("/php/feedback.php"));
        QCOMPARE(exchange.errors().size(), 1);
        QVERIFY(exchange.errors().constFirst().startsWith(QLatin1String("https: ")));
    }

    void fallbackStopsAtHttpsWhenItAnswers()
    {
        LocalHttpServer secure(m_certificates.serverCertificate(), m_certificates.serverKey());
        QVERIFY(secure.start());
        secure.queueAnswer({500, "Internal Server Error", "broken"});
        ServiceExchange exchange({secure.host(), m_certificates.clientConfiguration()});
        QSignalSpy finished(&exchange, &ServiceExchange::finished);
        exchange.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(finished.wait());
        QCOMPARE(finished.constFirst().constFirst().toString(), QStringLiteral("broken"));
        QCOMPARE(secure.requestCount(), 1);
        QVERIFY(exchange.errors().isEmpty());
    }

    void fallbackGivesEmptyTextWhenBothFail()
    {
        ServiceExchange exchange({QStringLiteral("127.0.0.1:9"), m_certificates.clientConfiguration()});
        QSignalSpy finished(&exchange, &ServiceExchange::finished);
        exchange.start(QStringLiteral("php/feedback.php"), {QStringLiteral("cmd=feedback")}, 3000);
        QVERIFY(finished.wait());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().toString(), QString());
        QCOMPARE(exchange.errors().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestPostFields)
#include "tst_postfields.moc"
