#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// A file holding the fuzzer's bytes, for code that reads files by their names: one for the process, made in
// the temporary folder, rewritten for each input and removed when the process ends normally.
class FuzzFile final
{
public:
    FuzzFile();
    ~FuzzFile();
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Makes the file hold exactly these bytes.
    void write(const std::uint8_t* data, std::size_t size);
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
