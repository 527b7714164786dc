#pragma once

#include "ServiceFailure.h"

#include <QString>
#include <QStringList>

// What the feedback form checks and sends, apart from its widgets.

// The time one sending of the form may take in all, from the connection to the last byte of the answer.
inline constexpr int kFeedbackDeadlineMs = 3000;

enum class FeedbackChoice
{
    None,
    Like,
    Dislike
};

// An e-mail address the form accepts: ASCII letters, digits and "_.+-" before the at sign, a domain with at
// least one dot after it, ending with a letter or digit. The address is taken as it stands (trim it first).
bool isFeedbackEmail(const QString& mail);

// The request fields in order: cmd, appname, version, feedback (the choice's words and a CR before the text),
// and email only when there is one.
QStringList feedbackFields(const QString& appTitle, const QString& versionString, FeedbackChoice choice,
                           const QString& text, const QString& mail);

// The service took the feedback: its answer, trimmed, is exactly "OK".
bool isFeedbackDelivered(const QString& answer);

// The first line of the form's message when the feedback could not be sent at all, in plain words: "The
// message could not be sent: the server's certificate is not trusted."
QString feedbackFailureText(ServiceFailure failure);
