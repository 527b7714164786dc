#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The program's arguments, in one of these forms:
// - the list form, files and folders for the window's list;
// - the paired form "-input LIST -output FILE", which joins a concat list into a file without dialogs.
//   "-input" and "-output" count only as arguments of their own, and a path is every argument after its
//   keyword up to the next keyword or the end, joined with one blank, so that an unquoted path with blanks
//   still works;
// - the form for scripts, "--output FILE [--format NAME] [--reencode | --copy] [--chapters | --no-chapters]
//   SOURCE...", which joins files and folders without a window; "--output=FILE" and "--format=NAME" work too,
//   and "--" ends the options;
// - "--help" and "--version".
// Any other "--option" is a mistake of use.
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
    // The form for scripts: what the options ask for; nothing where the saved setting counts.
    QString format;
    std::optional<bool> reencode;
    std::optional<bool> chapters;
    QString error; // a mistake of use, in words that name the option

    static CommandLine parse(const QStringList& arguments);
};
