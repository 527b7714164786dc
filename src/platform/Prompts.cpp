/*
 * Builds the Yes/No confirmation on the virtual ask(); an answer other than Yes counts as a
 * refusal.
 */
#include "Prompts.h"

#include <QCoreApplication>

bool Prompts::confirm(const QString& text)
{
    const auto tr = [](const char* source) { return QCoreApplication::translate("Prompts", source); };
    return ask(text, Icon::Question, Yes | No, tr("Confirmation"), {tr("Yes"), tr("No")}) == Answer::Yes;
}
