#pragma once

#include <QString>

// Why an exchange with the web service brought no answer.
enum class ServiceFailure
{
    None,                 // it brought one
    Unreachable,          // no connection: no such host, refused, dropped, a proxy in the way
    UntrustedCertificate, // the server's certificate was refused (unknown authority, wrong name, expired)
    SecureConnection,     // the TLS handshake failed for another reason
    TimedOut,             // the whole exchange took longer than its deadline
    AnswerTooLarge,       // the answer was larger than the program reads
    ErrorStatus,          // over plain http, a status of 400 or more
    Stopped,              // the program ended it
};

// The failure in plain words that finish a sentence such as "The message could not be sent: ...":
// "the server's certificate is not trusted".
QString describeServiceFailure(ServiceFailure failure);
