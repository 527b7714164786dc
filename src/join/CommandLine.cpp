/*
 * Sorts the arguments into the paired form or, whenever a keyword or its path is missing, the
 * plain list; no arguments at all leave the form None.
 */
#include "CommandLine.h"

namespace {

const QString kInput = QStringLiteral("-input");
const QString kOutput = QStringLiteral("-output");

bool isKeyword(const QString& argument)
{
    return argument == kInput || argument == kOutput;
}

// The words after the keyword at `at`, up to the next keyword or the end, joined with one blank.
QString pathAfter(const QStringList& arguments, qsizetype at)
{
    QStringList words;
    for (qsizetype i = at + 1; i < arguments.size() && !isKeyword(arguments[i]); ++i)
        words.append(arguments[i]);
    return words.join(QLatin1Char(' '));
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine result;
    if (arguments.isEmpty())
        return result;
    const qsizetype output = arguments.indexOf(kOutput);
    // Only the part before the first "-output" is searched, so "-output b -input a" becomes a
    // list.
    const qsizetype input = output > 0 ? arguments.mid(0, output).indexOf(kInput) : -1;
    if (input >= 0) {
        result.input = pathAfter(arguments, input);
        result.output = pathAfter(arguments, output);
        if (!result.input.isEmpty() && !result.output.isEmpty()) {
            result.form = Form::Paired;
            return result;
        }
    }
    // One path may be set while the other is empty, as after "-input a -output", and must not leak
    // into the list form.
    result.input.clear();
    result.output.clear();
    result.form = Form::List;
    result.items = arguments;
    return result;
}
