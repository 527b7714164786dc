/*
 * Converts between Contents and the binary version block, and answers lookups in a parsed block.
 * The writer works from the leaves up, because a node's length covers its children: strings are
 * built first, then tables, then the root. The reader goes the other way, descending from the root
 * and confining each child to its parent's bytes, and keeps the result as a tree that path lookups
 * walk. Both directions use little-endian numbers whatever the host's byte order, and align values
 * and children to four bytes.
 */
#include "VersionBlock.h"

#include <QtEndian>

namespace VersionBlock {
namespace {

constexpr quint32 kFixedInfoSignature = 0xFEEF04BD;
constexpr quint32 kFixedInfoStructVersion = 0x00010000;
constexpr quint32 kFixedInfoSize = 52;
constexpr quint32 kVosNtWindows32 = 0x00040004;
constexpr quint32 kFileFlagsMask = 0x3F;
// The layout nests four deep (the block, StringFileInfo, a string table, a string); anything much deeper is
// no version block, and the limit keeps the parser's recursion short whatever the bytes say.
constexpr int kMaxDepth = 8;

// Adds three and clears the two low bits: 5 becomes 8, while 8 stays 8.
qsizetype alignedTo4(qsizetype offset)
{
    return (offset + 3) & ~qsizetype(3);
}

void padTo4(QByteArray& out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

void appendWord(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendDword(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendUtf16z(QByteArray& out, const QString& text)
{
    for (QChar c : text)
        appendWord(out, c.unicode());
    // The terminator is what the parser looks for to find the end of a key, so even an empty text
    // takes two bytes.
    appendWord(out, 0);
}

// Builds one node: header, key, padding, value, padding, children. wLength covers everything but the padding
// after the last child, as the resource compiler writes it.
QByteArray node(const QString& key, quint16 type, const QByteArray& value, quint16 valueLength,
                const QList<QByteArray>& children)
{
    QByteArray out;
    appendWord(out, 0); // wLength, patched below
    appendWord(out, valueLength);
    appendWord(out, type);
    appendUtf16z(out, key);
    padTo4(out);
    out.append(value);
    for (const QByteArray& child : children) {
        // Padding goes before a child rather than after it, which keeps it out of that child's own
        // length while the parent still counts it. Aligning against this buffer's start is enough,
        // since every node is itself placed at a multiple of four.
        padTo4(out);
        out.append(child);
    }
    // The length is the first field but is known only now, with the children in place. Key "A"
    // with text "1" gives 6 header bytes, 4 of key, 2 of padding and 4 of value, so 16.
    qToLittleEndian(quint16(out.size()), out.data());
    return out;
}

QByteArray stringNode(const QString& name, const QString& text)
{
    QByteArray value;
    appendUtf16z(value, text);
    // The length counts UTF-16 units including the terminator, not bytes: "1.0" is stored as 4 and
    // takes 8 bytes.
    return node(name, 1, value, quint16(text.size() + 1), {});
}

// The first number goes in the high half: {1, 2, 3, 4} gives 0x00010002 here and 0x00030004 from
// versionLS.
quint32 versionMS(const std::array<quint16, 4>& v)
{
    return quint32(v[0]) << 16 | v[1];
}
quint32 versionLS(const std::array<quint16, 4>& v)
{
    return quint32(v[2]) << 16 | v[3];
}

// Does no bounds check, nor does readDword; callers first make sure that the bytes lie within the
// data.
quint16 readWord(const QByteArray& data, qsizetype offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 readDword(const QByteArray& data, qsizetype offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

} // namespace

QByteArray write(const Contents& contents)
{
    // Stays empty without fixed info, and the root then records a value length of 0. Otherwise the
    // thirteen dwords make up kFixedInfoSize bytes, and their order sets the offsets that
    // fixedFileInfo() reads, such as 8 for the file version.
    QByteArray fixed;
    if (contents.withFixedInfo) {
        appendDword(fixed, kFixedInfoSignature);
        appendDword(fixed, kFixedInfoStructVersion);
        appendDword(fixed, versionMS(contents.fileVersion));
        appendDword(fixed, versionLS(contents.fileVersion));
        appendDword(fixed, versionMS(contents.productVersion));
        appendDword(fixed, versionLS(contents.productVersion));
        appendDword(fixed, kFileFlagsMask);
        appendDword(fixed, contents.fileFlags);
        appendDword(fixed, kVosNtWindows32);
        appendDword(fixed, contents.fileType);
        appendDword(fixed, 0); // subtype
        appendDword(fixed, 0); // date, high
        appendDword(fixed, 0); // date, low
    }

    QList<QByteArray> tables;
    for (const StringTable& table : contents.stringTables) {
        QList<QByteArray> strings;
        for (const auto& [name, text] : table.strings)
            strings.append(stringNode(name, text));
        tables.append(node(table.key, 1, {}, 0, strings));
    }

    QByteArray translationValue;
    for (const Translation& t : contents.translations) {
        appendWord(translationValue, t.language);
        appendWord(translationValue, t.codePage);
    }

    QList<QByteArray> children;
    if (!tables.isEmpty())
        children.append(node(QStringLiteral("StringFileInfo"), 1, {}, 0, tables));
    if (!contents.translations.isEmpty()) {
        const QByteArray var =
            node(QStringLiteral("Translation"), 0, translationValue, quint16(translationValue.size()), {});
        children.append(node(QStringLiteral("VarFileInfo"), 1, {}, 0, {var}));
    }
    return node(QStringLiteral("VS_VERSION_INFO"), 0, fixed, quint16(fixed.size()), children);
}

// Parses the node at `offset` and, recursively, its children. `limit` is the end of the enclosing
// node, so no child can claim bytes beyond its parent. A failure at any depth fails the whole
// parse, with the reason in `whyNot` unless that is null.
std::optional<Reader::Node> Reader::parseNode(const QByteArray& data, qsizetype offset, qsizetype limit,
                                              int depth, QString* whyNot)
{
    auto fail = [whyNot](const QString& reason) -> std::optional<Node> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    if (depth > kMaxDepth)
        return fail(QStringLiteral("the version block is nested too deeply"));
    if (offset + 6 > limit)
        return fail(QStringLiteral("the version block is cut short"));
    const qsizetype length = readWord(data, offset);
    const quint16 valueLength = readWord(data, offset + 2);
    Node result;
    result.type = readWord(data, offset + 4);
    const qsizetype end = offset + length;
    // The minimum of 6 also keeps the child loop moving: a length of 0 would leave `pos` on the
    // same child forever.
    if (length < 6 || end > limit)
        return fail(QStringLiteral("the version block has a bad length"));

    qsizetype pos = offset + 6;
    while (true) {
        if (pos + 2 > end)
            return fail(QStringLiteral("a key in the version block is not terminated"));
        const quint16 c = readWord(data, pos);
        pos += 2;
        if (c == 0)
            break;
        result.key.append(QChar(c));
    }
    pos = alignedTo4(pos);

    // Text values count their length in UTF-16 units, binary ones in bytes.
    const qsizetype valueBytes = result.type == 1 ? qsizetype(valueLength) * 2 : valueLength;
    if (pos + valueBytes > end)
        return fail(QStringLiteral("a value in the version block runs past its entry"));
    result.value = data.mid(pos, valueBytes);
    pos = alignedTo4(pos + valueBytes);

    // Fewer than 6 remaining bytes cannot hold a header, so they are skipped as padding.
    while (pos + 6 <= end) {
        std::optional<Node> child = parseNode(data, pos, end, depth + 1, whyNot);
        if (!child)
            return std::nullopt;
        // The child's stored length leaves out the padding after it, so the sum is rounded up: a
        // child at 40 with length 30 ends at 70, and the next one starts at 72.
        pos = alignedTo4(pos + readWord(data, pos));
        result.children.append(std::move(*child));
    }
    return result;
}

std::optional<Reader> Reader::parse(const QByteArray& block, QString* whyNot)
{
    // The root may be shorter than the block; bytes past its stated length are ignored.
    std::optional<Node> root = parseNode(block, 0, block.size(), 0, whyNot);
    if (!root)
        return std::nullopt;
    if (root->key != QLatin1String("VS_VERSION_INFO")) {
        if (whyNot)
            *whyNot = QStringLiteral("the block is not a VS_VERSION_INFO block");
        return std::nullopt;
    }
    return Reader(std::move(*root));
}

// Walks one level per path component and takes the first child whose key matches. A path without
// components, such as "\", yields the root. The pointer refers into m_root, so it is valid only as
// long as this Reader.
const Reader::Node* Reader::find(const QString& path) const
{
    const Node* current = &m_root;
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const Node* next = nullptr;
        for (const Node& child : current->children) {
            if (child.key.compare(part, Qt::CaseInsensitive) == 0) {
                next = &child;
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}

std::optional<FixedFileInfo> Reader::fixedFileInfo() const
{
    const QByteArray& v = m_root.value;
    // The size test comes first, so that the signature and the fields below are read within the
    // value.
    if (v.size() < qsizetype(kFixedInfoSize) || readDword(v, 0) != kFixedInfoSignature)
        return std::nullopt;
    FixedFileInfo info;
    info.fileVersionMS = readDword(v, 8);
    info.fileVersionLS = readDword(v, 12);
    info.productVersionMS = readDword(v, 16);
    info.productVersionLS = readDword(v, 20);
    info.fileFlags = readDword(v, 28);
    info.fileType = readDword(v, 36);
    return info;
}

std::optional<QList<Translation>> Reader::translations(const QString& path) const
{
    const Node* n = find(path);
    // The root is refused because its value is the fixed info, not an array of pairs. With the
    // minimum of 4 bytes, a returned list has at least one entry.
    if (!n || n == &m_root || n->value.size() < 4)
        return std::nullopt;
    QList<Translation> result;
    for (qsizetype pos = 0; pos + 4 <= n->value.size(); pos += 4)
        result.append({readWord(n->value, pos), readWord(n->value, pos + 2)});
    return result;
}

std::optional<QString> Reader::string(const QString& path) const
{
    // An entry that exists but holds no text gives an empty string, whereas a missing one gives
    // nothing, so callers can tell the two apart.
    const Node* n = find(path);
    if (!n || n == &m_root)
        return std::nullopt;
    QString text;
    for (qsizetype pos = 0; pos + 2 <= n->value.size(); pos += 2) {
        const quint16 c = readWord(n->value, pos);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace VersionBlock
