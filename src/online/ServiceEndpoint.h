#pragma once

#include <QSslConfiguration>
#include <QString>

// Where the maker's web service is and which certificates its https answers are checked against.
struct ServiceEndpoint
{
    QString host; // ServiceHost: no scheme, no trailing slash; a port may follow the name
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();

    static QString https() { return QStringLiteral("https://"); }
    static QString http() { return QStringLiteral("http://"); }

    // host + "/" + path, without a scheme.
    QString serviceAddress(const QString& path) const { return host + QLatin1Char('/') + path; }
    QString HomePageAddress() const { return http() + host; }
};
