#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers for fixtures; each stops the test run when the file system refuses.
namespace TestFiles {

QByteArray readAll(const QString& path);
// Writes the bytes, creating missing folders on the way.
void writeAll(const QString& path, const QByteArray& bytes);
// Creates the file with `size` bytes (sparse), creating missing folders on the way.
void touch(const QString& path, qint64 size = 0);

} // namespace TestFiles
