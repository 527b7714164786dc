/*
 * Runs the update check against a local HTTP or HTTPS server and compares what was sent, what the
 * results object holds and what was left in the settings file. Tests go through setup() and
 * check(), which run one worker to its end on the test's own thread, except for the last two,
 * which drive UpdateCheck and its tick(). The certificates are made once; init() renews the
 * temporary folder, the date and the machine id before each test row, so nothing stored carries
 * over. Within a test the order matters: stored values and the server's answer have to be in place
 * before the check starts.
 */
#include "ClientIdentity.h"
#include "LocalHttpServer.h"
#include "ServiceText.h"
#include "TestCertificates.h"
#include "UpdateCheck.h"
#include "UpdateCheckResults.h"
#include "UpdateCheckWorker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The place marker occurs twice and one arg() call fills both, so "1.4" gives the version element
// 1.4 and an address ending in cs-1.4.exe. The service's lines end in CR LF.
const QString kVersionAnswer =
    QStringLiteral("<version>%1</version>\r\n<url>https://dl.example/cs-%1.exe</url>\r\n");

QString answerFor(const QString& version)
{
    return kVersionAnswer.arg(version);
}

} // namespace

class TestUpdateCheck final : public QObject
{
    Q_OBJECT

private:
    TestCertificates m_certificates;
    // Held by pointer so that init() can swap in a new folder. Destroying the old object deletes
    // its folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The date the check takes for today. It reaches the check through the function in setup(), so
    // a test moves to the next day by changing this member.
    QDate m_today{2024, 3, 15};

    // The two folders above the file do not exist in a new temporary folder.
    // storeThatCannotBeOpened() relies on that when it puts a plain file where the first one
    // belongs.
    QString storePath() const
    {
        return m_dir->filePath(QStringLiteral("TARNWICK/Chainwave Studio/update-check.ini"));
    }
    QString machineIdPath() const { return m_dir->filePath(QStringLiteral("machine-id")); }

    // A failing QVERIFY in here leaves only this helper: the test is marked as failed, but its
    // caller goes on.
    void writeMachineId(const QByteArray& content)
    {
        QFile file(machineIdPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    void setStored(const QString& name, const QString& value)
    {
        // The QSettings object writes its changes to the file when it is destroyed at the end of
        // this method, so the check that follows finds the value on disk.
        QSettings settings(storePath(), QSettings::IniFormat);
        settings.setValue(QLatin1String("Settings/") + name, value);
    }

    // A key that was never written comes back as an invalid QVariant. Tests use isValid() to tell
    // "not written" from "written as an empty text".
    QVariant stored(const QString& name) const
    {
        const QSettings settings(storePath(), QSettings::IniFormat);
        return settings.value(QLatin1String("Settings/") + name);
    }

    // The program's check against the service at `baseUrl`, trusting the test's authority.
    UpdateCheckSetup setup(const QString& baseUrl)
    {
        // The function at the end captures this and reads m_today when it is called, not now. A
        // setup therefore follows later changes of the date, and must not outlive the test object.
        return {QStringLiteral("TARNWICK - Chainwave Studio"),
                QStringLiteral("1.3"),
                {baseUrl, m_certificates.clientConfiguration()},
                storePath(),
                machineIdPath(),
                [this] { return m_today; }};
    }

    // One start of the program's check, run on the test's thread.
    std::unique_ptr<UpdateCheckResults> check(const UpdateCheckSetup& setup)
    {
        auto results = std::make_unique<UpdateCheckResults>();
        // The worker lives only for this call, while the results go to the caller. Everything a
        // test looks at must therefore be in the results or in the settings file once checkOnce()
        // returns.
        UpdateCheckWorker checker(setup, *results);
        checker.checkOnce();
        return results;
    }
    std::unique_ptr<UpdateCheckResults> check(const QString& baseUrl) { return check(setup(baseUrl)); }

    // The stored date is compared as text in the short format of the default locale, so the
    // expected text is built the same way instead of being written out.
    QString todayText() const { return QLocale().toString(m_today, QLocale::ShortFormat); }

    std::unique_ptr<LocalHttpServer> secureServer()
    {
        auto server =
            std::make_unique<LocalHttpServer>(m_certificates.serverCertificate(), m_certificates.serverKey());
        // QVERIFY cannot stand here, since it returns without a value and this helper has to
        // return one. qFatal() ends the whole run instead.
        if (!server->start())
            qFatal("no server");
        return server;
    }

private slots:
    // When this fails, Qt Test runs none of the tests, so no test has to deal with missing
    // certificates.
    void initTestCase() { QVERIFY2(m_certificates.generate(), qPrintable(m_certificates.errorString())); }

    // Qt Test calls this before every data row, not just once for each test. The date is set back
    // because sixStartsOnOneDayThenTheNext() moves it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_today = QDate(2024, 3, 15);
        writeMachineId("0123456789abcdef0123456789abcdef\n");
    }

    void sendsTheIdentityFieldsInOrder()
    {
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        const auto results = check(server->baseUrl());
        QVERIFY(results->finished.load());
        // Has to come before constFirst() below, which must not be called on an empty list.
        QCOMPARE(server->requestCount(), 1);
        const LocalHttpServer::Request request = server->requests().constFirst();
        QCOMPARE(request.path, QByteArray("/php/check2.php"));
        // A list of pairs rather than a map, so that the comparison also fails on a wrong order, a
        // repeated field or an additional one.
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("cmd"), QStringLiteral("check")},
            {QStringLiteral("appname"), QStringLiteral("TARNWICK - Chainwave Studio")},
            {QStringLiteral("version"), QStringLiteral("1.3")},
            {QStringLiteral("os"), osDescription()},
            {QStringLiteral("local"), localeTag()},
            {QStringLiteral("guid"), readMachineGuid(machineIdPath())},
        };
        QCOMPARE(request.formFields(), expected);
        // The guid may depend on the machine id, but the digits written by init() must not appear
        // in the body as they are.
        QVERIFY(!QString::fromUtf8(request.body).contains(QLatin1String("0123456789abcdef")));
    }

    void versionDecidesTheNotice_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("notice");
        QTest::newRow("1.4 newer") << QStringLiteral("1.4") << true;
        QTest::newRow("1.3 same") << QStringLiteral("1.3") << false;
        // An older version gives a notice too: what counts is that the number differs from the
        // program's own 1.3, not that it is higher.
        QTest::newRow("1.2 older") << QStringLiteral("1.2") << true;
        // Text that is not a number gives no notice although it differs from 1.3. It is still
        // stored and reported as the service's version.
        QTest::newRow("1.4b no number") << QStringLiteral("1.4b") << false;
        // The answer then holds an empty version element and an address ending in cs-.exe. The
        // address is expected in the results all the same, so an empty version does not stop the
        // second line from being read.
        QTest::newRow("empty element") << QString() << false;
    }

    void versionDecidesTheNotice()
    {
        QFETCH(QString, version);
        QFETCH(bool, notice);
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(version).toUtf8()});
        const auto results = check(server->baseUrl());
        QCOMPARE(results->newVersionFound, notice);
        QCOMPARE(results->serviceVersion, version);
        QCOMPARE(results->downloadUrl, QStringLiteral("https://dl.example/cs-%1.exe").arg(version));
        QCOMPARE(results->errors.text(), QString());
        // Stored whether or not it gives a notice; the address only in scrambled form.
        QCOMPARE(stored(QStringLiteral("CurrentVersion")).toString(), version);
        QCOMPARE(unscrambleText(stored(QStringLiteral("CurrentURL")).toString()), results->downloadUrl);
        QVERIFY(!stored(QStringLiteral("CurrentURL")).toString().contains(QLatin1String("dl.example")));
        // The program's own version is stored beside the service's.
        QCOMPARE(stored(QStringLiteral("InstalledVersion")).toString(), QStringLiteral("1.3"));
    }

    void sixStartsOnOneDayThenTheNext()
    {
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        // The three lists are indexed by the start, counted from 0. The first three starts give a
        // notice, and the first five send a request. At index 3 the request goes out and the count
        // becomes 4, but no notice is given; at index 5 nothing is sent and the count stays at 5.
        const QList<bool> notices{true, true, true, false, false, false};
        const QList<int> requests{1, 2, 3, 4, 5, 5};
        const QList<int> counts{1, 2, 3, 4, 5, 5};
        for (int start = 0; start < 6; ++start) {
            // Each start uses a new worker and new results, so the count can pass from one start
            // to the next only through the settings file. The server stays the same, which is why
            // its request count adds up.
            const auto results = check(server->baseUrl());
            QVERIFY(results->finished.load());
            QCOMPARE(results->newVersionFound, notices.at(start));
            QCOMPARE(server->requestCount(), requests.at(start));
            QCOMPARE(stored(QStringLiteral("LastUpdateCheckCount")).toString(),
                     QString::number(counts.at(start)));
            QCOMPARE(stored(QStringLiteral("LastUpdateCheck")).toString(), todayText());
        }
        // A new date starts the count again at 1, and notices come back. The server has then seen
        // the five requests of the first day and one more.
        m_today = m_today.addDays(1);
        const auto nextDay = check(server->baseUrl());
        QVERIFY(nextDay->newVersionFound);
        QCOMPARE(server->requestCount(), 6);
        QCOMPARE(stored(QStringLiteral("LastUpdateCheckCount")).toString(), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("LastUpdateCheck")).toString(), todayText());
    }

    void showUpdateValue_data()
    {
        QTest::addColumn<QString>("showUpdate"); // empty: no value
        // What the results must hold after the stored text is read: a missing value and one that
        // is not a number both become 1.
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("notice");
        QTest::newRow("0: nothing sent") << QStringLiteral("0") << 0 << false << false;
        QTest::newRow("2: sent, no notice") << QStringLiteral("2") << 2 << true << false;
        QTest::newRow("absent: as 1") << QString() << 1 << true << true;
        QTest::newRow("not a number: as 1") << QStringLiteral("yes") << 1 << true << true;
    }

    void showUpdateValue()
    {
        QFETCH(QString, showUpdate);
        QFETCH(int, value);
        QFETCH(bool, requested);
        QFETCH(bool, notice);
        // The empty row must leave the key out altogether; storing an empty text would be a
        // different case.
        if (!showUpdate.isEmpty())
            setStored(QStringLiteral("ShowUpdate"), showUpdate);
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        const auto results = check(server->baseUrl());
        QVERIFY(results->finished.load());
        QCOMPARE(results->showUpdates, value);
        QCOMPARE(server->requestCount(), requested ? 1 : 0);
        QCOMPARE(results->newVersionFound, notice);
        // Expected in every row, also for 0, where no request is sent: storing the installed
        // version does not depend on asking the service.
        QCOMPARE(stored(QStringLiteral("InstalledVersion")).toString(), QStringLiteral("1.3"));
        // With 0, neither the date nor the count is written, so a start that sends nothing uses up
        // none of the day's checks.
        QCOMPARE(stored(QStringLiteral("LastUpdateCheck")).isValid(), requested);
        QCOMPARE(stored(QStringLiteral("LastUpdateCheckCount")).isValid(), requested);
        QCOMPARE(stored(QStringLiteral("CurrentVersion")).isValid(), requested);
    }

    void answerBeginningWithErrorIsNotRead()
    {
        // An old version is stored first, so that the last comparison can tell a store left alone
        // from one overwritten with 1.4 or with an empty text.
        setStored(QStringLiteral("CurrentVersion"), QStringLiteral("1.1"));
        auto server = secureServer();
        // The second line is a well-formed version element. Only the beginning of the answer keeps
        // it from being taken for a newer version.
        server->setDefaultAnswer({200, "OK", "ERROR: no such product\r\n<version>1.4</version>\r\n"});
        const auto results = check(server->baseUrl());
        QVERIFY(!results->newVersionFound);
        QCOMPARE(results->serviceVersion, QString());
        QCOMPARE(results->errors.text(), QStringLiteral("INVALIDSERVERRESPONSE"));
        QCOMPARE(stored(QStringLiteral("CurrentVersion")).toString(), QStringLiteral("1.1"));
    }

    void earlyErrorBlocksAnHttpsAnswer()
    {
        // A machine id that cannot be used gives an error before anything is sent. The request
        // still goes out, with the guid field present but empty.
        writeMachineId("not a machine id\n");
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        const auto results = check(server->baseUrl());
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(server->requests().constFirst().formFields().constLast(),
                 (QPair<QString, QString>(QStringLiteral("guid"), QString())));
        QVERIFY(results->errors.hasErrors());
        // The whole text is compared, so this also shows that the exchange added no error of its
        // own. The early error alone keeps the good answer from giving a notice or being stored.
        QCOMPARE(results->errors.text(), QStringLiteral("Error: GUID generate problem!"));
        QVERIFY(!results->newVersionFound);
        QVERIFY(!stored(QStringLiteral("CurrentVersion")).isValid());
    }

    // The service answers https with a certificate nobody trusts, and plain http on the same port: the check
    // records the failure and sends nothing in plain text, so no answer from there is believed.
    void untrustedCertificateEndsTheCheck()
    {
        // With an address already stored, the test can see that the failed check reports this one
        // and not the address in the server's answer.
        setStored(QStringLiteral("CurrentURL"), scrambleText(QStringLiteral("https://old.example/")));
        // Built by hand because secureServer() returns a server that is already running, and plain
        // answers are switched on here before start().
        auto server =
            std::make_unique<LocalHttpServer>(m_certificates.serverCertificate(), m_certificates.serverKey());
        server->setAnswersPlainToo(true);
        QVERIFY(server->start());
        server->setDefaultAnswer(
            {200, "OK", "<version>9.9</version>\r\n<url>http://elsewhere.example/get.exe</url>\r\n"});
        UpdateCheckSetup systemTrust = setup(server->baseUrl());
        systemTrust.service.tls.reset(); // the system's authorities, which do not know the test's
        const auto results = check(systemTrust);

        // The server counts no request: the TLS handshake fails before one is sent, and none
        // follows in plain text, although this server would answer it.
        QCOMPARE(server->requestCount(), 0);
        QVERIFY(results->finished.load());
        QVERIFY(!results->newVersionFound);
        const QString text = results->errors.text();
        QVERIFY2(text.startsWith(QLatin1String("HTTPS Response:\rthe server's certificate is not trusted")),
                 qPrintable(text));
        // The heading of the https failure does not contain this text, because of its S. Finding
        // it would mean that a plain http attempt was recorded as well.
        QVERIFY2(!text.contains(QLatin1String("HTTP Response")), qPrintable(text));
        QCOMPARE(results->downloadUrl, QStringLiteral("https://old.example/"));
        QVERIFY(!stored(QStringLiteral("CurrentVersion")).isValid());
        // A failed check counts as one of the day's checks.
        QCOMPARE(stored(QStringLiteral("LastUpdateCheckCount")).toString(), QStringLiteral("1"));
    }

    void onlyTheServicesSchemeIsSpoken_data()
    {
        QTest::addColumn<bool>("httpsService");
        QTest::addColumn<bool>("httpsServer");
        QTest::addColumn<bool>("answered");
        QTest::newRow("https service, https server") << true << true << true;
        QTest::newRow("http service, plain server") << false << false << true;
        QTest::newRow("https service, plain server") << true << false << false;
    }

    void onlyTheServicesSchemeIsSpoken()
    {
        QFETCH(bool, httpsService);
        QFETCH(bool, httpsServer);
        QFETCH(bool, answered);
        // A server made without a certificate speaks plain http. Only this one needs starting
        // below, since secureServer() has started its own.
        auto server = httpsServer ? secureServer() : std::make_unique<LocalHttpServer>();
        if (!httpsServer)
            QVERIFY(server->start());
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        const QString scheme = httpsService ? QStringLiteral("https://") : QStringLiteral("http://");
        // The address is put together from host() so that the row chooses the scheme, whatever the
        // server itself speaks.
        const auto results = check(scheme + server->host() + QLatin1Char('/'));
        QCOMPARE(server->requestCount(), answered ? 1 : 0);
        QCOMPARE(results->newVersionFound, answered);
        QCOMPARE(results->errors.hasErrors(), !answered);
        if (!answered) {
            // Exactly one TLS attempt and no request: the check neither tried again nor fell back
            // to plain http.
            QCOMPARE(server->droppedTlsAttempts(), 1);
            QVERIFY2(results->errors.text().startsWith(QLatin1String("HTTPS Response:\r")),
                     qPrintable(results->errors.text()));
        }
    }

    void unreachableServiceIsRecordedOnce()
    {
        // The test counts on nothing listening on port 9 of the loopback address, so that the
        // connection is refused.
        const auto results = check(QStringLiteral("https://127.0.0.1:9/"));
        QVERIFY(results->finished.load());
        QVERIFY(!results->newVersionFound);
        const QString text = results->errors.text();
        QVERIFY2(text.startsWith(QLatin1String("HTTPS Response:\rthe server could not be reached")),
                 qPrintable(text));
        // A CR separates the heading from the reason. Two in a row would mean an empty entry
        // between them.
        QVERIFY2(!text.contains(QLatin1String("\r\r")), qPrintable(text));
        // The run was counted all the same.
        QCOMPARE(stored(QStringLiteral("LastUpdateCheckCount")).toString(), QStringLiteral("1"));
    }

    // A server that sends without end, or one byte a second, cannot hold the check beyond its deadline nor
    // fill the memory.
    void answersAreBounded_data()
    {
        QTest::addColumn<LocalHttpServer::Mode>("mode");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("endless body")
            << LocalHttpServer::Mode::EndlessBody << QStringLiteral("the server's answer was too large");
        QTest::newRow("one byte a second")
            << LocalHttpServer::Mode::Trickle << QStringLiteral("the server did not answer in time");
    }

    void answersAreBounded()
    {
        QFETCH(LocalHttpServer::Mode, mode);
        QFETCH(QString, recorded);
        auto server = secureServer();
        server->setMode(mode);
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        UpdateCheckSetup quick = setup(server->baseUrl());
        // Short enough to keep the test quick, and it suits both rows: at one byte a second only a
        // byte or two arrive in time, while the endless body has to pass the size limit before 1.5
        // seconds are over, or the other message would be recorded.
        quick.deadlineMs = 1500;
        const auto results = check(quick);
        QVERIFY(results->finished.load());
        QVERIFY(!results->newVersionFound);
        QVERIFY2(results->errors.text().contains(recorded), qPrintable(results->errors.text()));
        QVERIFY(!stored(QStringLiteral("CurrentVersion")).isValid());
        // Polled rather than compared once, because the server may notice the closed connection a
        // little after the check has returned.
        QTRY_COMPARE(server->openConnections(), 0);
    }

    void errorStatusOverHttpsIsAnAnswer()
    {
        auto server = secureServer();
        // The status code alone is no error: the body is read like that of any other answer, and
        // nothing is recorded.
        server->setDefaultAnswer({503, "Service Unavailable", "<html>busy</html>"});
        const auto results = check(server->baseUrl());
        QCOMPARE(server->requestCount(), 1);
        QVERIFY(!results->newVersionFound);
        QCOMPARE(results->errors.text(), QString());
        // Line 1 is no version element: an empty version is stored.
        QCOMPARE(stored(QStringLiteral("CurrentVersion")).toString(), QString());
    }

    void downloadAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("storedAddress");
        QTest::newRow("url line") << answerFor(QStringLiteral("1.4"))
                                  << QStringLiteral("https://dl.example/cs-1.4.exe")
                                  << QStringLiteral("https://dl.example/cs-1.4.exe");
        // An answer with one line only leaves the stored address alone, and the results report
        // that old address.
        QTest::newRow("no url line keeps the stored address")
            << QStringLiteral("<version>1.4</version>") << QStringLiteral("https://old.example/")
            << QStringLiteral("https://old.example/");
        // Here a second line exists but holds another element. Unlike a missing line, it replaces
        // the stored address with an empty one.
        QTest::newRow("line 2 not a url element stores an empty address")
            << QStringLiteral("<version>1.4</version>\n<link>https://x.example/</link>") << QString()
            << QString();
        QTest::newRow("CR alone splits lines")
            << QStringLiteral("<version>1.4</version>\r<url>https://cr.example/</url>")
            << QStringLiteral("https://cr.example/") << QStringLiteral("https://cr.example/");
    }

    void downloadAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, address);
        QFETCH(QString, storedAddress);
        // Stored for every row, so that keeping, replacing and emptying the address can be told
        // apart.
        setStored(QStringLiteral("CurrentURL"), scrambleText(QStringLiteral("https://old.example/")));
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answer.toUtf8()});
        const auto results = check(server->baseUrl());
        QVERIFY(results->newVersionFound);
        QCOMPARE(results->downloadUrl, address);
        QCOMPARE(unscrambleText(stored(QStringLiteral("CurrentURL")).toString()), storedAddress);
    }

    void storeThatCannotBeOpened()
    {
        // The store's folder would have to be made inside a file.
        QFile blocker(m_dir->filePath(QStringLiteral("TARNWICK")));
        // A plain file at this place stops the folder from being made whoever runs the test; file
        // permissions would not stop root.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        const auto results = check(server->baseUrl());
        QVERIFY(results->finished.load());
        QVERIFY(!results->store->isOpen());
        // Without a store the setting falls back to 1, so the request is still sent. The recorded
        // error then keeps the answer from giving a notice.
        QCOMPARE(results->showUpdates, 1);
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(results->errors.text(),
                 QStringLiteral("Error: cannot open the update check's settings file %1!")
                     .arg(results->store->path()));
        QVERIFY(!results->newVersionFound);
    }

    void workerPublishesToTheTimer()
    {
        auto server = secureServer();
        server->setDefaultAnswer({200, "OK", answerFor(QStringLiteral("1.4")).toUtf8()});
        UpdateCheck check(setup(server->baseUrl()));
        // Inside this test the name check means this object and hides the helper methods. The
        // first tick() cannot have a result yet.
        QVERIFY(!check.tick()); // starts the worker
        // Calls tick() again and again while running the event loop. The macro may evaluate it
        // once more after it has returned true, so tick() has to stay true from then on.
        QTRY_VERIFY(check.tick());
        // The results are read only after tick() has returned true; until then the worker may
        // still be filling them.
        QVERIFY(check.results().newVersionFound);
        QCOMPARE(check.results().serviceVersion, QStringLiteral("1.4"));

        // Writes the same 0 and 1 that showUpdateValue() has the check read, so a choice made here
        // decides whether the next start sends anything.
        check.storeShowUpdate(false);
        QCOMPARE(stored(QStringLiteral("ShowUpdate")).toString(), QStringLiteral("0"));
        check.storeShowUpdate(true);
        QCOMPARE(stored(QStringLiteral("ShowUpdate")).toString(), QStringLiteral("1"));
    }

    void closingStopsARunningCheck()
    {
        auto server = secureServer();
        server->setMode(LocalHttpServer::Mode::NeverAnswer);
        auto check = std::make_unique<UpdateCheck>(setup(server->baseUrl()));
        QVERIFY(!check->tick());
        // Once the request has arrived, the worker is certainly in the middle of its exchange.
        // Closing earlier might end it before it had connected.
        QTRY_COMPARE(server->requestCount(), 1);
        QCOMPARE(server->openConnections(), 1);
        QElapsedTimer closing;
        closing.start();
        check.reset();
        // The worker gave up its exchange instead of waiting for its deadline.
        QVERIFY2(closing.elapsed() < 10000, qPrintable(QString::number(closing.elapsed())));
        QTRY_COMPARE(server->openConnections(), 0);
        // Giving up must not make the worker send its request a second time.
        QCOMPARE(server->requestCount(), 1);
    }
};

// Runs under QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
