#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A certificate authority made for one test run, and a server certificate for 127.0.0.1 signed by it. Only a
// client given clientConfiguration() trusts it; nothing is installed anywhere.
class TestCertificates final
{
public:
    TestCertificates() = default;
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Runs the openssl program; false (with the reason in errorString()) when it cannot.
    bool generate();
    QString errorString() const { return m_error; }

    const QSslCertificate& authority() const { return m_authority; }
    const QSslCertificate& serverCertificate() const { return m_server; }
    const QSslKey& serverKey() const { return m_serverKey; }

    // The system's defaults with this authority as the only trusted one.
    QSslConfiguration clientConfiguration() const;

private:
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    QSslCertificate m_authority;
    QSslCertificate m_server;
    QSslKey m_serverKey;
    QString m_error;
};
