/*
 * Collects media files by walking a folder tree with POSIX directory calls. Walk holds the state
 * of one scan: the caller's list, the collator and the folders already entered. A folder is read
 * to its end and closed before its sorted entries are followed, so deep trees do not pile up open
 * descriptors.
 */
#include "FolderScanner.h"

#include "MediaFiles.h"
#include "NaturalOrder.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

class Walk final
{
public:
    explicit Walk(QStringList& found)
        : m_found(found)
    {}

    void folder(const QString& path, const QByteArray& encoded)
    {
        // Open the folder once and list it through its descriptor, so that its identity and its entries
        // belong to the same folder even if names change meanwhile.
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st
        {};
        // Device and inode identify a folder whatever path led to it, and insert() answers false
        // for one already entered.
        if (::fstat(fd, &st) != 0 || !m_visited.insert({st.st_dev, st.st_ino}).second) {
            ::close(fd);
            return;
        }
        // From here the stream owns fd and closedir() closes it; only when this call fails is fd
        // closed by hand.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        const QByteArray encodedPrefix = QFile::encodeName(prefix);
        // The folder's entries first, then in the order people expect, each subfolder at its place.
        QList<Entry> entries;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            // A link's type says nothing of its target, and some file systems report no type. Flag
            // 0 makes fstatat() follow links; if it fails, the entry counts as a file.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target
                {};
                isFolder = ::fstatat(::dirfd(dir), name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            const QString decoded = QFile::decodeName(name);
            if (isFolder || MediaFiles::isMediaFile(decoded))
                entries.append({decoded, QByteArray(name), isFolder});
        }
        ::closedir(dir);
        m_order.sort(entries, [](const Entry& e) -> const QString& { return e.name; });
        for (const Entry& entry : std::as_const(entries)) {
            if (entry.isFolder)
                folder(prefix + entry.name, encodedPrefix + entry.encoded);
            else
                m_found.append(prefix + entry.name);
        }
    }

private:
    struct Entry
    {
        QString name;
        // The bytes as readdir() gave them, used to open subfolders, because decoding a name can
        // lose bytes that do not fit the encoding.
        QByteArray encoded;
        bool isFolder = false;
    };

    QStringList& m_found;
    NaturalOrder m_order;
    std::set<FolderId> m_visited;
};

} // namespace

void FolderScanner::scanFolder(const QString& folder, QStringList& found)
{
    Walk walk(found);
    walk.folder(folder, QFile::encodeName(folder));
}
