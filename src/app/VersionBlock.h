#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// The VS_VERSIONINFO block: the version resource layout of Windows executables. The program carries one in
// a section of its own executable; the same layout is read from the resource section of PE files.
namespace VersionBlock {

// One language / code page pair of the "\VarFileInfo\Translation" array.
struct Translation
{
    quint16 language = 0;
    quint16 codePage = 0;
};

struct StringTable
{
    QString key; // eight hex digits: language then code page, e.g. "040904E4"
    QList<std::pair<QString, QString>> strings;
};

// What the writer puts into a block.
struct Contents
{
    std::array<quint16, 4> fileVersion{};
    std::array<quint16, 4> productVersion{};
    quint32 fileFlags = 0;
    quint32 fileType = 1; // VFT_APP
    QList<Translation> translations;
    QList<StringTable> stringTables;
    bool withFixedInfo = true;
};

QByteArray write(const Contents& contents);

// VS_FIXEDFILEINFO, as far as this program reads it.
struct FixedFileInfo
{
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    quint32 fileFlags = 0;
    quint32 fileType = 0;
};

// A parsed block. query() follows the rules of VerQueryValue: "\" is the fixed info,
// "\VarFileInfo\Translation" an array of translations, "\StringFileInfo\<table>\<name>" a string. Keys
// compare without regard to case and empty path components (a trailing backslash) are ignored.
class Reader final
{
public:
    // Fails (returns nothing) when the bytes are not a well-formed VS_VERSIONINFO block.
    static std::optional<Reader> parse(const QByteArray& block, QString* whyNot = nullptr);

    std::optional<FixedFileInfo> fixedFileInfo() const;
    std::optional<QList<Translation>> translations(const QString& path) const;
    std::optional<QString> string(const QString& path) const;

private:
    struct Node
    {
        QString key;
        quint16 type = 0; // 1: text, 0: binary
        QByteArray value;
        QList<Node> children;
    };

    explicit Reader(Node root)
        : m_root(std::move(root))
    {}
    const Node* find(const QString& path) const;
    static std::optional<Node> parseNode(const QByteArray& data, qsizetype offset, qsizetype limit, int depth,
                                         QString* whyNot);

    Node m_root;
};

} // namespace VersionBlock
