/*
 * Turns the kind of a failed exchange into a translated clause without capital or full stop, ready
 * to end a sentence.
 */
#include "ServiceFailure.h"

#include "Translation.h"

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(ServiceFailure)

} // namespace

QString describeServiceFailure(ServiceFailure failure)
{
    // There is no default case: a compiler that checks enum switches can then point out a new
    // enumerator that has no words here.
    switch (failure) {
    case ServiceFailure::None:
        break;
    case ServiceFailure::Unreachable:
        return tr("the server could not be reached");
    case ServiceFailure::UntrustedCertificate:
        return tr("the server's certificate is not trusted");
    case ServiceFailure::SecureConnection:
        return tr("no secure connection could be made to the server");
    case ServiceFailure::TimedOut:
        return tr("the server did not answer in time");
    case ServiceFailure::AnswerTooLarge:
        return tr("the server's answer was too large");
    case ServiceFailure::ErrorStatus:
        return tr("the server answered with an error");
    case ServiceFailure::Stopped:
        return tr("the exchange was stopped");
    }
    // None has no words and ends here as empty text.
    return {};
}
