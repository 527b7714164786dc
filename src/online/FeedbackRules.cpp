/*
 * Holds the rules for sending feedback, apart from the sending itself: which addresses pass, which
 * fields go out, which answer means success and how a failure is worded.
 */
#include "FeedbackRules.h"

#include "ServiceText.h"
#include "Translation.h"

#include <QRegularExpression>

bool isFeedbackEmail(const QString& mail)
{
    static const QRegularExpression kMail(QRegularExpression::anchoredPattern(
        QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$")));
    return kMail.match(mail).hasMatch();
}

QStringList feedbackFields(const QString& appTitle, const QString& versionString, FeedbackChoice choice,
                           const QString& text, const QString& mail)
{
    QString message;
    if (choice == FeedbackChoice::Like)
        message = QStringLiteral("I like it!\r");
    else if (choice == FeedbackChoice::Dislike)
        message = QStringLiteral("I dislike it!\r");
    message += text;

    QStringList fields{
        QStringLiteral("cmd=feedback"),
        QLatin1String("appname=") + appTitle,
        QLatin1String("version=") + versionString,
        QLatin1String("feedback=") + message,
    };
    if (!mail.isEmpty())
        fields.append(QLatin1String("email=") + mail);
    return fields;
}

bool isFeedbackDelivered(const QString& answer)
{
    return trimControls(answer) == QLatin1String("OK");
}

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(FeedbackRules)

} // namespace

QString feedbackFailureText(ServiceFailure failure)
{
    return tr("The message could not be sent: %1.").arg(describeServiceFailure(failure));
}
