#pragma once

#include "FfmpegCommand.h"

#include <QString>
#include <QStringList>
#include <optional>

// The form for scripts' options for what the joined file says and how a re-encode sounds:
// --title, --author, --narrator, --album, --year, --genre, --description TEXT; --cover FILE or --no-cover;
// --chapter-names FILE (one name a line, in the sources' order); --no-source-chapters; --bitrate N[k];
// --mono. What is not given is left to the sources and the format's own quality.
struct OutputOptions
{
    OutputDetails details;            // the details given
    std::optional<CoverChoice> cover; // nothing: the sources' own
    QString chapterNamesFile;         // empty when not given
    bool noSourceChapters = false;
    int bitrateKbps = 0; // 0 when not given
    bool mono = false;

    // Whether `name` ("--title") is one of these options, and whether it takes a value.
    static bool isOption(const QString& name);
    static bool takesValue(const QString& name);

    // Takes option `name` with `value` (empty for a switch); the mistake of use, in words, when it is one.
    QString take(const QString& name, const QString& value);
    // A mistake of use the options make with the output's format, when that is known: a bit rate the
    // format's encoder does not take.
    QString checkWith(const OutputFormat& format) const;

    // `options` with these applied, for the join of `sources` into `format`. A file of chapter names that
    // cannot be read fails (false, `error` set, `usageMistake` false); one that does not hold a name for each
    // source is a mistake of use (false, `usageMistake` true).
    bool apply(JoinOptions& options, const QStringList& sources, QString* error, bool* usageMistake) const;

    // Their lines of the usage text.
    static QString usage();
};
