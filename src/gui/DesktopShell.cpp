#include "DesktopShell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

constexpr int kFileManagerTimeoutMs = 5000;

constexpr QLatin1String kNotificationsService("org.freedesktop.Notifications");
constexpr QLatin1String kNotificationsPath("/org/freedesktop/Notifications");

// Plain text as the notification body's markup shows it, letter for letter: the body is XML-based, so a file
// named "Rock & Roll <b>LOUD" must neither turn bold nor break the markup and lose the whole text.
QString asBodyMarkup(const QString& text)
{
    QString markup;
    markup.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            markup += QLatin1String("&amp;");
            break;
        case u'<':
            markup += QLatin1String("&lt;");
            break;
        case u'>':
            markup += QLatin1String("&gt;");
            break;
        case u'"':
            markup += QLatin1String("&quot;");
            break;
        case u'\'':
            markup += QLatin1String("&apos;");
            break;
        default:
            markup += c;
        }
    }
    return markup;
}

} // namespace

bool DesktopShell::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void DesktopShell::callFileManager(const QString& method, const QString& path)
{
    const QFileInfo info(path);
    const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Asynchronous: starting a file manager can take a while and the window must not wait for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

void DesktopShell::showInFileManager(const QString& path)
{
    callFileManager(QStringLiteral("ShowItems"), path);
}

void DesktopShell::showFileProperties(const QString& path)
{
    callFileManager(QStringLiteral("ShowItemProperties"), path);
}

void DesktopShell::notify(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Whether the body is read as markup is the service's to say; the summary is always plain text.
    const QDBusMessage question = QDBusMessage::createMethodCall(
        kNotificationsService, kNotificationsPath, kNotificationsService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, summary, body] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *watcher;
        // A desktop without the service answers with an error; nothing is shown there.
        if (capabilities.isError())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                           kNotificationsService, QStringLiteral("Notify"));
        const QVariantMap hints{
            {QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
            {QStringLiteral("category"), QStringLiteral("transfer.complete")},
        };
        const bool readsMarkup = capabilities.value().contains(QStringLiteral("body-markup"));
        // The icon has the desktop entry's name.
        call << QGuiApplication::applicationDisplayName() << 0u << QGuiApplication::desktopFileName()
             << summary << (readsMarkup ? asBodyMarkup(body) : body) << QStringList() << hints << -1;
        // Sent without waiting for the answer, which tells only the notification's number.
        QDBusConnection::sessionBus().send(call);
    });
}

void DesktopShell::beep()
{
    QApplication::beep();
}

bool DesktopShell::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}
