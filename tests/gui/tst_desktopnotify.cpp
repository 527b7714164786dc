#include "DesktopShell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QVariantMap>
#include <QXmlStreamReader>

namespace {

// The notification service of a desktop, as far as the program uses it: it records what it is sent.
class NotificationRecorder final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Note
    {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Note> notes;
    QStringList capabilities;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        notes.append({appName, icon, summary, body, hints, timeout});
        return uint(notes.size());
    }
};

// The recorder as the desktop's notification service on the bus at `address`, for as long as this lives.
struct ServiceOnBus
{
    ServiceOnBus(const QString& address, NotificationRecorder& recorder)
        : connection(QDBusConnection::connectToBus(address, QStringLiteral("service")))
    {
        registered = connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                               QDBusConnection::ExportAllSlots) &&
                     connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~ServiceOnBus()
    {
        connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }
    Q_DISABLE_COPY_MOVE(ServiceOnBus)

    QDBusConnection connection;
    bool registered = false;
};

} // namespace

// Notifications reach the desktop's notification service on the session bus: here a bus of the test's own
// (dbus-daemon --session), with the service played by the test.
class TestDesktopNotify final : public QObject
{
    Q_OBJECT

private:
    QProcess m_bus;
    QString m_address;

private slots:
    void initTestCase()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address")});
        QVERIFY2(m_bus.waitForStarted(10000), "dbus-daemon is needed (Debian package dbus)");
        QTRY_VERIFY(m_bus.canReadLine());
        m_address = QString::fromLatin1(m_bus.readLine().trimmed());
        // Read by the session bus connection when it is first used, which is below.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
        QGuiApplication::setDesktopFileName(QStringLiteral("com.tarnwick.ChainwaveStudio"));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void withoutAServiceNothingHappens()
    {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));
        DesktopShell shell;
        shell.notify(QStringLiteral("Files joined"), QStringLiteral("mix.mp3 is ready."));
        QTest::qWait(100); // the error answer arrives and is dropped
    }

    void theServiceIsToldSummaryBodyAndWhoSends()
    {
        NotificationRecorder recorder;
        recorder.capabilities = QStringList{QStringLiteral("body"), QStringLiteral("body-markup")};
        const ServiceOnBus service(m_address, recorder);
        QVERIFY(service.registered);

        DesktopShell shell;
        shell.notify(QStringLiteral("Files joined"), QStringLiteral("mix.mp3 is ready."));
        QTRY_COMPARE(recorder.notes.size(), 1);
        const NotificationRecorder::Note& note = recorder.notes.constFirst();
        QCOMPARE(note.summary, QStringLiteral("Files joined"));
        QCOMPARE(note.body, QStringLiteral("mix.mp3 is ready."));
        QCOMPARE(note.appName, QGuiApplication::applicationDisplayName());
        QCOMPARE(note.icon, QStringLiteral("com.tarnwick.ChainwaveStudio"));
        QCOMPARE(note.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.tarnwick.ChainwaveStudio"));
        QCOMPARE(note.timeout, -1);
    }

    // A file's name reaches the desktop as the text it is. A service that reads the body as markup gets it
    // escaped, and its XML reading gives back the name with no tag in it; a service that shows the body as
    // plain text gets it unchanged. The summary is plain text for every service.
    void namesAreShownAsTheyAre_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("tags and an ampersand") << QStringLiteral("Rock & Roll <b>LOUD<u>x<.mp3 is ready.");
        QTest::newRow("quotes") << QStringLiteral("\"Don't\" <a href=\"x\">stop</a>.flac is ready.");
        QTest::newRow("an entity as text") << QStringLiteral("&amp; &lt;i&gt; &#60;.ogg is ready.");
        QTest::newRow("a closing tag first") << QStringLiteral("</b></body>]]>.mp3 is ready.");
    }

    void namesAreShownAsTheyAre()
    {
        QFETCH(QString, text);
        NotificationRecorder recorder;
        const ServiceOnBus service(m_address, recorder);
        QVERIFY(service.registered);
        DesktopShell shell;

        recorder.capabilities = QStringList{QStringLiteral("body"), QStringLiteral("body-markup")};
        shell.notify(text, text);
        QTRY_COMPARE(recorder.notes.size(), 1);
        QCOMPARE(recorder.notes[0].summary, text);
        // As the service reads it: the markup's text, and no element.
        QXmlStreamReader markup(QStringLiteral("<body>") + recorder.notes[0].body +
                                QStringLiteral("</body>"));
        QString shown;
        int elements = 0;
        while (!markup.atEnd()) {
            markup.readNext();
            if (markup.isStartElement())
                ++elements;
            else if (markup.isCharacters())
                shown += markup.text();
        }
        QVERIFY2(!markup.hasError(),
                 qPrintable(markup.errorString() + QLatin1String(": ") + recorder.notes[0].body));
        QCOMPARE(elements, 1);
        QCOMPARE(shown, text);

        recorder.capabilities = QStringList{QStringLiteral("body")};
        shell.notify(text, text);
        QTRY_COMPARE(recorder.notes.size(), 2);
        QCOMPARE(recorder.notes[1].summary, text);
        QCOMPARE(recorder.notes[1].body, text);
    }
};

QTEST_MAIN(TestDesktopNotify)
#include "tst_desktopnotify.moc"
