#include "FuzzFile.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

FuzzFile::FuzzFile()
{
    // No extension: FFmpeg and the executable reader go by the bytes alone.
    QByteArray name = QFile::encodeName(QDir::temp().filePath(QStringLiteral("chainwave-fuzz-XXXXXX")));
    m_fd = ::mkstemp(name.data());
    if (m_fd < 0)
        std::abort(); // nothing can be fuzzed without the file
    m_path = QFile::decodeName(name);
}

FuzzFile::~FuzzFile()
{
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

void FuzzFile::write(const std::uint8_t* data, std::size_t size)
{
    if (::ftruncate(m_fd, 0) != 0)
        std::abort();
    std::size_t written = 0;
    while (written < size) {
        const ssize_t part = ::pwrite(m_fd, data + written, size - written, off_t(written));
        if (part <= 0)
            std::abort();
        written += std::size_t(part);
    }
}
