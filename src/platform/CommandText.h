#pragma once

#include <QString>
#include <QStringList>

// A program and its arguments as one line a POSIX shell would run the same way, for logs: each word that
// holds anything but letters, digits and "_-./:=+,@%" is put in single quotes.
QString commandText(const QString& program, const QStringList& arguments);
