/*
 * Serves HTTP, over TLS when given a certificate, from a listener that lives on a thread of its
 * own, so a test may block while its requests are answered. The test's thread sets the mode and
 * the answers and reads the records through one mutex-guarded structure; the listener's thread
 * owns the sockets. A connection is accepted, buffered until a request is complete, recorded, and
 * then treated as the mode says. Work on the sockets is passed to the listener's thread by
 * blocking calls, which need a running event loop there, so start() comes first.
 */
#include "LocalHttpServer.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQueue>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <sys/socket.h>
#include <unistd.h>

// Everything both threads touch; each access takes the mutex. The server and its listener hold it
// jointly through a shared pointer.
struct LocalHttpServer::Shared
{
    mutable QMutex mutex;
    Mode mode = Mode::Answer;
    QQueue<Answer> answers;
    Answer defaultAnswer;
    QList<Request> requests;
    int open = 0;
    int droppedTls = 0;
    qint64 streamed = 0;
};

class LocalHttpServer::Listener final : public QTcpServer
{
public:
    Listener(std::shared_ptr<Shared> shared, QSslCertificate certificate, QSslKey key, bool answersPlainToo)
        : m_shared(std::move(shared))
        , m_certificate(std::move(certificate))
        , m_key(std::move(key))
        , m_answersPlainToo(answersPlainToo)
    {}

    void releaseHeld()
    {
        // The list is emptied before answering, so each held request is answered once, in the
        // order of arrival.
        const QList<Held> held = std::exchange(m_held, {});
        for (const Held& h : held) {
            if (h.socket)
                answer(h.socket, h.close);
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_certificate.isNull() || !m_answersPlainToo) {
            serve(descriptor, !m_certificate.isNull());
            return;
        }
        // Both on one port: a TLS client opens with a handshake record (0x16), a plain one with its request.
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor] {
            // The notifier has done its work after one byte: left enabled, it would go on watching
            // a descriptor that then belongs to the socket or is closed.
            notifier->setEnabled(false);
            notifier->deleteLater();
            char first = 0;
            // MSG_PEEK leaves the byte in the kernel's queue, so the socket made next still reads
            // the whole handshake or request. Anything but one byte means that the client has gone
            // or the read failed.
            if (::recv(int(descriptor), &first, 1, MSG_PEEK) != 1) {
                ::close(int(descriptor));
                return;
            }
            serve(descriptor, first == '\x16');
        });
    }

private:
    struct Held
    {
        // The client may hang up while its request is held; the pointer then turns null once the
        // socket is deleted, and releaseHeld() skips it.
        QPointer<QTcpSocket> socket;
        bool close = false;
    };

    void serve(qintptr descriptor, bool overTls)
    {
        QTcpSocket* socket = nullptr;
        if (!overTls) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* tls = new QSslSocket(this);
            tls->setLocalCertificate(m_certificate);
            tls->setPrivateKey(m_key);
            tls->setSocketDescriptor(descriptor);
            tls->startServerEncryption();
            socket = tls;
        }
        {
            // Counted as soon as the connection is accepted, for TLS before the handshake has
            // finished.
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->open;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            {
                QMutexLocker lock(&m_shared->mutex);
                --m_shared->open;
            }
            // Buffers are keyed by the socket's address, which a later socket may get again; it
            // must not inherit these bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }

    void read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so the bytes gather here until it is complete.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A TLS handshake that reaches a plain socket is counted and cut off.
        if (!qobject_cast<QSslSocket*>(socket) && buffer.startsWith('\x16')) {
            {
                QMutexLocker lock(&m_shared->mutex);
                ++m_shared->droppedTls;
            }
            // abort() may emit disconnected at once, which removes the buffer referred to above,
            // so nothing may use it afterwards.
            socket->abort();
            return;
        }
        // One read can bring several requests; the loop takes each complete one and leaves the
        // rest in the buffer.
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            length = request.header("Content-Length").toLongLong();
            // For "POST / HTTP/1.1" with only "Content-Length: 5", the header ends at 34, so 34 +
            // 4 + 5 = 43 bytes are needed. Without that header the length is 0 and the request
            // ends at the blank line.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);
            const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
            Mode mode;
            {
                // The request is recorded before any answer goes out, so a client that has its
                // answer can count on finding it in requests(). The mode is read under the same
                // lock and holds for this request, even if it is changed right after.
                QMutexLocker lock(&m_shared->mutex);
                m_shared->requests.append(request);
                mode = m_shared->mode;
            }
            if (mode == Mode::Answer)
                answer(socket, close);
            else if (mode == Mode::Hold)
                m_held.append({socket, close});
            else if (mode == Mode::EndlessBody)
                streamEndlessly(socket);
            else if (mode == Mode::Trickle)
                trickle(socket);
        }
    }

    void addStreamed(qint64 bytes)
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->streamed += bytes;
    }

    // Keeps a quarter of a megabyte waiting to go out, topped up every few milliseconds, for as long as the
    // connection lasts.
    void streamEndlessly(QTcpSocket* socket)
    {
        // There is no Content-Length, so to the client the body lasts until the connection ends.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
        const QByteArray chunk(16 * 1024, 'x');
        // As a child of the socket, the timer goes when the socket is deleted.
        auto* pump = new QTimer(socket);
        connect(pump, &QTimer::timeout, socket, [this, socket, chunk] {
            qint64 waiting = socket->bytesToWrite();
            // A TLS socket keeps encrypted bytes in a second buffer; without counting them, the
            // pump would overfill it when the client reads slowly.
            if (auto* tls = qobject_cast<QSslSocket*>(socket))
                waiting += tls->encryptedBytesToWrite();
            while (waiting < 256 * 1024 && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(chunk);
                // Counts what was handed to the socket, which can be more than the client has
                // received.
                addStreamed(chunk.size());
                waiting += chunk.size();
            }
        });
        pump->start(5);
    }

    // The status and the length at once, then the body one byte a second.
    void trickle(QTcpSocket* socket)
    {
        Answer a;
        {
            QMutexLocker lock(&m_shared->mutex);
            a = m_shared->answers.isEmpty() ? m_shared->defaultAnswer : m_shared->answers.dequeue();
        }
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                      "\r\nConnection: close\r\n\r\n");
        auto* drip = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(drip, &QTimer::timeout, socket, [this, socket, drip, sent, body = a.body] {
            // The closing takes a tick of its own: a body of 3 bytes goes out at 1, 2 and 3
            // seconds, and the connection closes at 4.
            if (*sent >= body.size()) {
                drip->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
            addStreamed(1);
        });
        drip->start(1000);
    }

    void answer(QTcpSocket* socket, bool close)
    {
        Answer a;
        {
            QMutexLocker lock(&m_shared->mutex);
            // The answer is chosen when it is sent, not when the request arrives, so a held
            // request can still get one queued in the meantime. Each queued answer serves one
            // request; then the default applies.
            a = m_shared->answers.isEmpty() ? m_shared->defaultAnswer : m_shared->answers.dequeue();
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        response += "Content-Type: text/plain; charset=utf-8\r\n";
        response += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        response += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        response += "\r\n" + a.body;
        socket->write(response);
        // A keep-alive connection stays open: only the client can end it.
        if (close)
            socket->disconnectFromHost();
    }

    std::shared_ptr<Shared> m_shared;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_answersPlainToo = false;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Held> m_held;
};

// Gives the first header of that name, whatever its case. An absent header and one without a value
// both come out empty; hasHeader() tells them apart.
QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool LocalHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> LocalHttpServer::Request::formFields() const
{
    const auto decode = [](QByteArray part) {
        // Plus signs become blanks before the percent decoding, so an encoded plus survives:
        // "a+b%2Bc" gives "a b+c".
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray& field : body.split('&')) {
        // Only the first equals sign separates: "a=b=c" is the field "a" with the value "b=c". A
        // field without one gets a null value.
        const qsizetype equals = field.indexOf('=');
        if (equals < 0)
            fields.append({decode(field), QString()});
        else
            fields.append({decode(field.left(equals)), decode(field.mid(equals + 1))});
    }
    return fields;
}

LocalHttpServer::LocalHttpServer()
    : m_shared(std::make_shared<Shared>())
{}

LocalHttpServer::LocalHttpServer(const QSslCertificate& certificate, const QSslKey& key)
    : m_shared(std::make_shared<Shared>())
    , m_certificate(certificate)
    , m_key(key)
{}

LocalHttpServer::~LocalHttpServer()
{
    if (!m_thread)
        return;
    // Deleted on its own thread as that thread ends, with its connections.
    m_listener->deleteLater();
    m_thread->quit();
    // The thread must have ended before its object is deleted.
    m_thread->wait();
    delete m_thread;
}

bool LocalHttpServer::start()
{
    m_thread = new QThread;
    m_listener = new Listener(m_shared, m_certificate, m_key, m_answersPlainToo);
    // The listener has no parent, which moving it to another thread requires.
    m_listener->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    // listen() runs on the listener's thread, where its notifiers must live. The blocking call
    // keeps the captured local valid and the result ready on return; port 0 lets the system choose
    // a free one.
    QMetaObject::invokeMethod(
        m_listener, [&] { listening = m_listener->listen(QHostAddress::LocalHost, 0); },
        Qt::BlockingQueuedConnection);
    return listening;
}

quint16 LocalHttpServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

QString LocalHttpServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString LocalHttpServer::baseUrl() const
{
    // With a certificate this is https even when plain requests are answered too.
    return (m_certificate.isNull() ? QLatin1String("http://") : QLatin1String("https://")) + host() +
           QLatin1Char('/');
}

void LocalHttpServer::setAnswersPlainToo(bool on)
{
    // Takes effect only before start(), which copies the value into the listener.
    m_answersPlainToo = on;
}

void LocalHttpServer::setMode(Mode mode)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->mode = mode;
}

void LocalHttpServer::queueAnswer(const Answer& answer)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answers.enqueue(answer);
}

void LocalHttpServer::setDefaultAnswer(const Answer& answer)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->defaultAnswer = answer;
}

// Returns once the held answers are written to their sockets. It must not be called from the
// listener's own thread, where the blocking call would wait for itself.
void LocalHttpServer::releaseHeld()
{
    QMetaObject::invokeMethod(
        m_listener, [this] { m_listener->releaseHeld(); }, Qt::BlockingQueuedConnection);
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    // Returns a copy, so the caller can go through it while further requests are recorded.
    return m_shared->requests;
}

int LocalHttpServer::requestCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->requests.size());
}

int LocalHttpServer::openConnections() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->open;
}

int LocalHttpServer::droppedTlsAttempts() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->droppedTls;
}

qint64 LocalHttpServer::streamedBytes() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->streamed;
}
