#pragma once

#include "OutputFormats.h"

#include <QString>
#include <QtGlobal>

// The output format of that name; a name no format has stops the test run, since the test itself is wrong.
inline const OutputFormat& outputFormat(const QString& name)
{
    const OutputFormat* format = OutputFormats::find(name);
    if (!format)
        qFatal("no output format is named %s", qPrintable(name));
    return *format;
}

inline const OutputFormat& outputFormat(const char* name)
{
    return outputFormat(QString::fromLatin1(name));
}
