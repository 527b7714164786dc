#pragma once

#include <QString>
#include <QStringList>

// The program's arguments. The paired form "-input LIST -output FILE" joins a concat list into a file
// without dialogs; any other arguments are files and folders for the list. "-input" and "-output" count only
// as arguments of their own, and a path is every argument after its keyword up to the next keyword or the
// end, joined with one blank, so that an unquoted path with blanks still works.
struct CommandLine
{
    enum class Form
    {
        None,
        Paired,
        List
    };

    Form form = Form::None;
    QString input;     // paired form
    QString output;    // paired form
    QStringList items; // list form: the arguments as they are

    static CommandLine parse(const QStringList& arguments);
};
