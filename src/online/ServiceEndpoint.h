#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

// Where the maker's web service is and which certificates its https answers are checked against.
struct ServiceEndpoint
{
    QString host; // no scheme, no trailing slash; a port may follow the name
    // The certificates to trust; nothing means the system's, looked up only when a request is made (setting
    // up TLS costs a noticeable part of a start-up).
    std::optional<QSslConfiguration> tls;

    static QString https() { return QStringLiteral("https://"); }
    static QString http() { return QStringLiteral("http://"); }

    // host + "/" + path, without a scheme.
    QString serviceAddress(const QString& path) const { return host + QLatin1Char('/') + path; }
    QString homePageAddress() const { return http() + host; }
};
