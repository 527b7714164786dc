#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

// Where the maker's web service is and which certificates its https answers are checked against. The
// program speaks to it only in the scheme of its base address: an https service is never asked again over
// plain http.
struct ServiceEndpoint
{
    QString baseUrl; // with its scheme, e.g. "https://tarnwick.example/"
    // The certificates to trust; nothing means the system's, looked up only when a request is made (setting
    // up TLS costs a noticeable part of a start-up).
    std::optional<QSslConfiguration> tls;

    // The base address + path ("php/check2.php"), with one slash between them.
    QString serviceAddress(const QString& path) const
    {
        if (baseUrl.endsWith(QLatin1Char('/')))
            return baseUrl + path;
        return baseUrl + QLatin1Char('/') + path;
    }
    // The service's home page, where people are sent when there is no better address: the base address.
    QString homePageAddress() const { return baseUrl; }
};
