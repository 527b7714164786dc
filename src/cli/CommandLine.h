#pragma once

#include "Levelling.h"

#include <QString>
#include <QStringList>
#include <optional>

struct OutputFormat;

// The program's arguments, in one of these forms:
// - the list form, files and folders for the window's list;
// - the paired form "-input LIST -output FILE", which joins a concat list into a file without dialogs.
//   "-input" and "-output" count only as arguments of their own, each once, and a path is every argument
//   after its keyword up to the next keyword or the end, joined with one blank, so that an unquoted path with
//   blanks still works;
// - the form for scripts, "--output FILE [--format NAME] [--reencode | --copy] [--chapters | --no-chapters]
//   [--loudness LUFS [--loudness-mode file|all]] SOURCE...", which joins files and folders without a window;
//   "--output=FILE", "--format=NAME" and the like work too;
// - "--help" and "--version".
// Every argument after the first "--" is a source or a list item, whatever it looks like: nothing after it is
// read as an option or a keyword. Any other "--option", an option given twice, a "--format" that another
// format's extension on the output contradicts, and a paired form mixed with options are mistakes of use.
struct CommandLine
{
    enum class Form
    {
        None,
        List,
        Paired,
        Script,
        Help,
        Version,
        UsageError,
    };

    Form form = Form::None;
    QString input;     // paired form
    QString output;    // paired form and the form for scripts
    QStringList items; // list form: the arguments as they are; form for scripts: the sources
    // The form for scripts: what the options ask for; nothing where the saved setting counts. The format is
    // the one --format names, else the one the output's extension names (.m4b is M4A).
    const OutputFormat* format = nullptr;
    std::optional<bool> reencode;
    std::optional<bool> chapters;
    // Even loudness, from --loudness and --loudness-mode only (never the saved choice); it implies
    // --reencode.
    Levelling levelling;
    QString error; // a mistake of use, in words that name the option

    static CommandLine parse(const QStringList& arguments);

    // Why `output` cannot take the joined file, said before anything runs (it is a folder); empty when it
    // can. `suffix` is the extension the example name in the message gets.
    static QString outputRefusal(const QString& output, const QString& suffix);
};
