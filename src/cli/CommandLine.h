#pragma once

#include "Levelling.h"
#include "OutputOptions.h"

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
//   [--loudness LUFS [--loudness-mode file|all]] [--jobs N] [OUTPUT OPTIONS] SOURCE...", which joins files
//   and folders without a window; "--output=FILE", "--format=NAME" and the like work too (OutputOptions holds
//   what is said of the joined file and its quality);
// - "--help" and "--version".
// Every argument after the first "--" is a source or a list item, whatever it looks like: nothing after it is
// read as an option or a keyword. Any other "--option", an option given twice, a "--format" that another
// format's extension on the output contradicts, an output whose extension names no format without "--format",
// and a paired form mixed with options are mistakes of use.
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
    // The form for scripts: what its options and its output's name ask for, and nothing else (the window's
    // saved choices do not count). The format is the one --format names, else the one the output's extension
    // names (OutputFormats::withExtension); --reencode or --copy, or nothing where the join copies when the
    // sources allow it and re-encodes otherwise; chapters unless --no-chapters.
    const OutputFormat* format = nullptr;
    std::optional<bool> reencode;
    bool chapters = true;
    OutputOptions outputOptions; // the details, cover, chapters' names and quality
    // Even loudness, from --loudness and --loudness-mode; it implies --reencode.
    Levelling levelling;
    // How many encoders a re-encode may run at once, from --jobs; 0: one per processor.
    int jobs = 0;
    static constexpr int kMostJobs = 64;
    QString error; // a mistake of use, in words that name the option

    static CommandLine parse(const QStringList& arguments);

    // Why `output` cannot take the joined file, said before anything runs (it is a folder); empty when it
    // can. `suffix` is the extension the example name in the message gets.
    static QString outputRefusal(const QString& output, const QString& suffix);
};
