/*
 * Creates a throwaway certificate chain by running the openssl command line tool in a temporary
 * folder and loading the resulting PEM files into Qt's types. generate() has to return true before
 * the certificates, the key or clientConfiguration() are of use. The files vanish with the object,
 * while the loaded copies live in its members.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    // The file names in the arguments are relative, so this is what makes them resolve inside the
    // temporary folder.
    process.setWorkingDirectory(m_dir.path());
    // Merging stderr into stdout lets the single readAll() below pick up the tool's own error text
    // for m_error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when the program could not be started, so a missing openssl
    // ends up here as well as a run longer than 60 seconds. The exit code means something only
    // after a normal exit, hence the check before it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QLatin1String("openssl ") + arguments.join(QLatin1Char(' ')) + QLatin1String(": ") +
                  process.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool TestCertificates::generate()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // These extensions are applied when the authority signs the request. The subjectAltName entry
    // is needed because the clients connect to an IP address, which is matched against IP entries
    // there.
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("basicConstraints=critical,CA:FALSE\n"
                         "keyUsage=critical,digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n"
                         "subjectAltName=IP:127.0.0.1\n") < 0) {
        m_error = extensions.errorString();
        return false;
    }
    // Closing flushes the buffered text to disk, and openssl must find the whole file when it
    // signs.
    extensions.close();

    // -nodes leaves the private keys without a passphrase, so openssl does not prompt for one and
    // the server key can be loaded below without one.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the self-signed authority comes first, then the server's key and request,
    // and the last step signs that request with ca.key. The && chain stops at the first failure,
    // so m_error describes that step.
    const bool made =
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                            QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Chainwave test authority"),
                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                            QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
        openssl(QStringList{QStringLiteral("req")} + ecKey +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                            QStringLiteral("server.csr"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=127.0.0.1")}) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                 QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                 QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")});
    if (!made)
        return false;

    m_authority = QSslCertificate(readAll(m_dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
    m_server = QSslCertificate(readAll(m_dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    m_serverKey = QSslKey(readAll(m_dir.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    // A file that is missing or cannot be parsed gives a null object, not an error, so each has to
    // be checked. The key also has to be read as Ec to match how it was generated.
    if (m_authority.isNull() || m_server.isNull() || m_serverKey.isNull()) {
        m_error = QStringLiteral("the generated certificates could not be read");
        return false;
    }
    return true;
}

QSslConfiguration TestCertificates::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities in the copied configuration, so a server certificate
    // signed by anyone else is refused.
    configuration.setCaCertificates({m_authority});
    return configuration;
}
