#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <memory>

class QThread;

// A small HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS, running on a thread of its own so that a
// test may block while it serves. It records every request, answers from a script, and can hold its answers
// back, never answer at all, send a body without end or send it one byte a second. A plain server drops a
// connection that opens with a TLS handshake, so an https attempt against it fails at once; a TLS server
// can be told to answer plain HTTP on the same port as well.
class LocalHttpServer final
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
        QByteArray body;

        // The value of the first header with this name (any letter case); empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        // The body read as an HTML form: names and values decoded from percent-encoded UTF-8, in order.
        QList<QPair<QString, QString>> formFields() const;
    };

    struct Answer
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
    };

    enum class Mode
    {
        Answer,      // answer every request at once
        Hold,        // keep the answers until releaseHeld()
        NeverAnswer, // accept and read, never answer, keep the connection open
        EndlessBody, // a 200 status without a length, then body bytes as fast as they go, until the client
                     // leaves
        Trickle,     // the answer's status and length at once, then its body one byte a second
    };

    // A plain server; with a certificate and key an https one.
    LocalHttpServer();
    LocalHttpServer(const QSslCertificate& certificate, const QSslKey& key);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens on a free port of 127.0.0.1.
    bool start();
    quint16 port() const;
    // "127.0.0.1:<port>".
    QString host() const;
    // "https://127.0.0.1:<port>/" for a TLS server, else "http://...": a service base address for the
    // program.
    QString baseUrl() const;

    // A TLS server that also answers plain HTTP on its port (it tells the two apart by the first byte a
    // client sends). Set before start().
    void setAnswersPlainToo(bool on);

    void setMode(Mode mode);
    // Answers in turn; when they run out, the default answer (200, empty body unless set).
    void queueAnswer(const Answer& answer);
    void setDefaultAnswer(const Answer& answer);
    // Sends the answers held back in Hold mode.
    void releaseHeld();

    QList<Request> requests() const;
    int requestCount() const;
    // Connections the server sees open now.
    int openConnections() const;
    // TLS handshakes dropped by a plain server.
    int droppedTlsAttempts() const;
    // Body bytes handed to the connections in the EndlessBody and Trickle modes.
    qint64 streamedBytes() const;

    struct Shared;
    class Listener;

private:
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    Listener* m_listener = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_answersPlainToo = false;
};

Q_DECLARE_METATYPE(LocalHttpServer::Mode)
