/*
 * Turns prompts into text on one stream, all through write(), and gives questions a fixed answer
 * without reading any input.
 */
#include "ConsolePrompts.h"

void ConsolePrompts::write(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_out);
    // Flushed at once, so that the text does not sit in a buffer while the program works on.
    std::fflush(m_out);
}

void ConsolePrompts::message(Icon, const QString& caption, const QString& text)
{
    write(caption + QLatin1String(": ") + text + QLatin1Char('\n'));
}

void ConsolePrompts::details(const QString& caption, const QString& summary, const QString& text)
{
    QString all = caption + QLatin1String(": ") + summary + QLatin1Char('\n') + text;
    if (!all.endsWith(QLatin1Char('\n')))
        all += QLatin1Char('\n');
    write(all);
}

Prompts::Answer ConsolePrompts::ask(const QString& text, Icon, int, const QString& caption,
                                    const QStringList&)
{
    write(caption + QLatin1String(": ") + text + QLatin1String(" (answered No: no display)\n"));
    return Answer::No;
}

int ConsolePrompts::choose(const ChoiceRequest& request)
{
    // The details, when present, replace the short text, as nothing can be expanded here.
    message(request.icon, request.caption, request.details.isEmpty() ? request.text : request.details);
    // Three buttons give 2; an empty list gives -1.
    return int(request.buttons.size()) - 1;
}

void ConsolePrompts::status(const QString& text)
{
    if (!text.isEmpty())
        write(text + QLatin1Char('\n'));
}
