/*
 * Checks how version strings and the packed major and minor numbers are read from PE and ELF
 * files, most of all from fixtures the tests build themselves. Contents go through
 * VersionBlock::write into a fixture executable, land in one shared temporary folder, and come
 * back through readVersionStrings and readMajorMinor. The two report failure differently: the
 * first throws VersionInfoError, the second returns 0xFFFFFFFF. The rows of hostileExecutables
 * start from a sound block or file, damage a part of it, and name the words that the error must
 * contain.
 */
#include "ElfFixture.h"
#include "ExecutableResources.h"
#include "PeFixture.h"
#include "TestEnvironment.h"
#include "VersionBlock.h"
#include "VersionInfo.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

using Strings = QList<std::pair<QString, QString>>;

// File and product version get the same four numbers, so the expected text holds whichever of the
// two is read. Translations and tables are passed on in the order given, which
// firstTranslationWins relies on.
VersionBlock::Contents contentsWith(const QList<VersionBlock::Translation>& translations,
                                    const QList<VersionBlock::StringTable>& tables,
                                    std::array<quint16, 4> version = {1, 3, 0, 0})
{
    VersionBlock::Contents c;
    c.fileVersion = version;
    c.productVersion = version;
    c.translations = translations;
    c.stringTables = tables;
    return c;
}

// Apart from the two versions, the values are meant to differ from each other, so that two fields
// mixed up by the reader would show.
Strings fullTable(const QString& company, const QString& product)
{
    return {{QStringLiteral("CompanyName"), company},
            {QStringLiteral("FileDescription"), QStringLiteral("A description")},
            {QStringLiteral("FileVersion"), QStringLiteral("1.3.0.0")},
            {QStringLiteral("InternalName"), QStringLiteral("internal")},
            {QStringLiteral("LegalCopyright"), QStringLiteral("(c) someone")},
            {QStringLiteral("LegalTrademarks"), QStringLiteral("tm")},
            {QStringLiteral("OriginalFilename"), QStringLiteral("orig.exe")},
            {QStringLiteral("ProductName"), product},
            {QStringLiteral("ProductVersion"), QStringLiteral("1.3.0.0")},
            {QStringLiteral("Comments"), QStringLiteral("comment")},
            {QStringLiteral("PrivateBuild"), QStringLiteral("private")},
            {QStringLiteral("SpecialBuild"), QStringLiteral("special")}};
}

// The table's key is its translation written as eight hex digits, language first: 0x0409 and
// 0x04E4 give "040904E4". The two must agree, or the translation leads to no table.
VersionBlock::Contents programContents()
{
    return contentsWith({{0x0409, 0x04E4}},
                        {{QStringLiteral("040904E4"),
                          fullTable(QStringLiteral("TARNWICK"), QStringLiteral("Chainwave Studio"))}});
}

// Works on its own copy of the bytes, so one sound fixture can serve many rows. The caller must
// pass an offset with at least two bytes left after it.
QByteArray with16(QByteArray bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

// The four-byte counterpart of with16, with four bytes needed from the offset on.
QByteArray with32(QByteArray bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

// A block whose string table entry holds `depth` more levels of nodes, each inside the one before.
QByteArray nestedBlock(int depth)
{
    // Built from the inside out: each pass wraps what exists in a new 12-byte node, so a depth of
    // 3 gives lengths of 12, 24 and 36 from the innermost node outwards.
    QByteArray inner;
    for (int level = 0; level < depth; ++level) {
        QByteArray node(12, '\0'); // header, the key "x" and its terminator, padding to four bytes
        node[6] = 'x';
        node.append(inner);
        // The length is a 16-bit field that counts the node with all it holds. A depth of 2000
        // gives 24000 bytes, which fits; past 65535 it would wrap, and the length would be wrong
        // instead of the depth.
        qToLittleEndian(quint16(node.size()), node.data());
        inner = node;
    }
    const VersionBlock::Contents contents = programContents();
    QByteArray block = VersionBlock::write(contents);
    // Appended as one more child of the root, whose length grows to cover it.
    while (block.size() % 4 != 0)
        block.append('\0');
    // Children begin at multiples of four, hence the padding first; without it the node would not
    // start where a reader looks for it.
    block.append(inner);
    // With the old length the added node would lie outside the root's entry.
    qToLittleEndian(quint16(block.size()), block.data());
    return block;
}

} // namespace

// The readers take a path and not bytes, so a case writes a real file first, except where the file
// is meant to be missing or is the built program.
class TestVersionInfo final : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and deleted with this object. A name used again, such as hostile.bin for
    // each row, replaces the earlier file, since opening for writing alone truncates it.
    QTemporaryDir m_dir;

    // A file that cannot be written ends the whole run, as the checks after it would say nothing
    // about the reader. The buffer is flushed when f goes out of scope, so the bytes are in the
    // file before a caller can use the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return path;
    }

    QString writePe(const QString& name, const VersionBlock::Contents& contents)
    {
        return writeFile(name, makePeWithVersionResource(VersionBlock::write(contents)));
    }

private slots:
    // The table of the second translation is stored first, so the result also shows that the
    // choice follows the list of translations and not the order of the tables.
    void firstTranslationWins()
    {
        // The second language's table is complete, the first one's is not: only the first is read.
        const auto contents = contentsWith(
            {{0x0407, 0x04B0}, {0x0409, 0x04E4}},
            {{QStringLiteral("040904E4"), fullTable(QStringLiteral("English Co"), QStringLiteral("English"))},
             {QStringLiteral("040704B0"),
              {{QStringLiteral("CompanyName"), QStringLiteral("Deutsche Firma")}}}});
        VersionStrings data;
        readVersionStrings(writePe(QStringLiteral("two-translations.exe"), contents), data);
        QCOMPARE(data.companyName, QStringLiteral("Deutsche Firma"));
        // What the German table lacks stays empty and is not filled in from the English one, which
        // has it.
        QCOMPARE(data.productName, QString());
        QCOMPARE(data.fileDescription, QString());
    }

    // Three entries are left out and the other nine must arrive in their own fields, so a gap
    // neither stops the reading nor shifts a later value.
    void missingEntriesStayEmpty()
    {
        Strings table = fullTable(QStringLiteral("TARNWICK"), QStringLiteral("Chainwave Studio"));
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [](const auto& s) {
                                       return s.first == QLatin1String("Comments") ||
                                              s.first == QLatin1String("PrivateBuild") ||
                                              s.first == QLatin1String("SpecialBuild");
                                   }),
                    table.end());
        const auto contents = contentsWith({{0x0409, 0x04E4}}, {{QStringLiteral("040904E4"), table}});
        VersionStrings data;
        readVersionStrings(writePe(QStringLiteral("no-comments.exe"), contents), data);
        QCOMPARE(data.companyName, QStringLiteral("TARNWICK"));
        QCOMPARE(data.fileDescription, QStringLiteral("A description"));
        QCOMPARE(data.fileVersion, QStringLiteral("1.3.0.0"));
        QCOMPARE(data.internalName, QStringLiteral("internal"));
        QCOMPARE(data.legalCopyright, QStringLiteral("(c) someone"));
        QCOMPARE(data.legalTrademarks, QStringLiteral("tm"));
        QCOMPARE(data.originalFileName, QStringLiteral("orig.exe"));
        QCOMPARE(data.productName, QStringLiteral("Chainwave Studio"));
        QCOMPARE(data.productVersion, QStringLiteral("1.3.0.0"));
        QVERIFY(data.comments.isEmpty());
        QVERIFY(data.privateBuild.isEmpty());
        QVERIFY(data.specialBuild.isEmpty());
    }

    // A field the file does not have keeps what the caller put there, so a caller that wants it
    // empty must pass a fresh VersionStrings.
    void readerOnlyWritesFoundFields()
    {
        const auto contents = contentsWith(
            {{0x0409, 0x04E4}},
            {{QStringLiteral("040904E4"), {{QStringLiteral("ProductName"), QStringLiteral("P")}}}});
        VersionStrings data;
        data.companyName = QStringLiteral("kept");
        readVersionStrings(writePe(QStringLiteral("product-only.exe"), contents), data);
        QCOMPARE(data.companyName, QStringLiteral("kept"));
        QCOMPARE(data.productName, QStringLiteral("P"));
    }

    void versionString_data()
    {
        QTest::addColumn<quint16>("major");
        QTest::addColumn<quint16>("minor");
        QTest::addColumn<quint16>("release");
        QTest::addColumn<quint16>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.3.0.0") << quint16(1) << quint16(3) << quint16(0) << quint16(0)
                                 << QStringLiteral("1.3");
        QTest::newRow("2.10.5.7") << quint16(2) << quint16(10) << quint16(5) << quint16(7)
                                  << QStringLiteral("2.10");
        QTest::newRow("65535.0") << quint16(65535) << quint16(0) << quint16(1) << quint16(1)
                                 << QStringLiteral("65535.0");
    }

    // The string table is present but has no entries, because the number comes from the fixed part
    // of the block and needs no strings.
    void versionString()
    {
        QFETCH(quint16, major);
        QFETCH(quint16, minor);
        QFETCH(quint16, release);
        QFETCH(quint16, build);
        QFETCH(QString, expected);
        const auto contents = contentsWith({{0x0409, 0x04E4}}, {{QStringLiteral("040904E4"), {}}},
                                           {major, minor, release, build});
        const QString path = writePe(QStringLiteral("version-%1.exe").arg(expected), contents);
        QCOMPARE(versionStringFrom(readMajorMinor(path)), expected);
    }

    // Three ways to have no number: no file, a file that is no executable, and a block without its
    // fixed part. None may throw. 0xFFFFFFFF splits into two halves of 65535, hence the text
    // 65535.65535.
    void failedVersionQueryGivesAllOnes()
    {
        QCOMPARE(readMajorMinor(m_dir.filePath(QStringLiteral("does-not-exist.exe"))), 0xFFFFFFFFu);
        QCOMPARE(versionStringFrom(readMajorMinor(writeFile(QStringLiteral("plain.txt"), "hello"))),
                 QStringLiteral("65535.65535"));
        auto contents = contentsWith({{0x0409, 0x04E4}}, {});
        contents.withFixedInfo = false;
        QCOMPARE(versionStringFrom(readMajorMinor(writePe(QStringLiteral("no-fixed.exe"), contents))),
                 QStringLiteral("65535.65535"));
    }

    void failuresCarryTheReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("not an executable") << QByteArray("just text") << QStringLiteral("not an executable");
        QTest::newRow("pe without resources")
            << makePeWithoutResources() << QStringLiteral("no version information");
        // The string table is there, but with no translation nothing leads to it.
        QTest::newRow("no translation table") << makePeWithVersionResource(VersionBlock::write(
                                                     contentsWith({}, {{QStringLiteral("040904E4"), {}}})))
                                              << QStringLiteral("no translation table");
        // The size is passed because the bytes contain zeros, at which a constructor without it
        // would stop. The first two bytes claim a length of 65535 for a block of 8.
        QTest::newRow("damaged block")
            << makePeWithVersionResource(QByteArray("\xFF\xFF\x00\x00\x00\x00\x00\x00", 8))
            << QStringLiteral("bad length");
    }

    // The message has to hold the path as well as the reason. companyName is filled beforehand to
    // show that a failed read leaves the caller's data alone.
    void failuresCarryTheReason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonPart);
        const QString path = writeFile(QStringLiteral("broken.bin"), bytes);
        VersionStrings data;
        data.companyName = QStringLiteral("untouched");
        try {
            readVersionStrings(path, data);
            // QFAIL returns from the slot, so the comparison after the handler is reached only
            // when the error was raised.
            QFAIL("no error raised");
        } catch (const VersionInfoError& e) {
            QVERIFY2(e.message().contains(reasonPart), qPrintable(e.message()));
            QVERIFY(e.message().contains(path));
        }
        QCOMPARE(data.companyName, QStringLiteral("untouched"));
    }

    void elfSectionIsRead()
    {
        // The fixture for the hostile edits below is sound to begin with.
        const QString path = writeFile(QStringLiteral("sound.elf"),
                                       ElfFixture(VersionBlock::write(programContents())).bytes());
        VersionStrings data;
        readVersionStrings(path, data);
        QCOMPARE(data.companyName, QStringLiteral("TARNWICK"));
        QCOMPARE(data.productName, QStringLiteral("Chainwave Studio"));
        QCOMPARE(versionStringFrom(readMajorMinor(path)), QStringLiteral("1.3"));
    }

    // Executables edited to mislead the reader: every offset, length and count is checked against the file
    // and the section it belongs to, and each failure is an error that says what is wrong.
    void hostileExecutables_data()
    {
        using namespace PeFixtureLayout;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reasonPart");
        // One sound block serves both formats. Each ELF row edits a fixture of its own, while the
        // PE rows copy one finished file.
        const QByteArray block = VersionBlock::write(programContents());

        {
            // The whole file as the version section: what is parsed must not be the file's mapping, which
            // is gone by then.
            ElfFixture elf(block);
            // Read as a block, the ELF magic 7F 45 4C 46 gives a length of 0x457F = 17791 and a
            // value length of 0x464C = 17996. The tail makes the file long enough for the first to
            // pass, so it is the value that runs past its entry.
            elf.appendTail(20000, 'x', {});
            elf.setVersionSection(0, elf.size());
            QTest::newRow("elf: version section at 0 spanning the file")
                << elf.bytes() << QStringLiteral("runs past its entry");
        }
        {
            // The names table is the whole file, and the version section's name runs into its very end
            // (a page boundary) without a terminating zero.
            ElfFixture elf(block);
            const QByteArray name(ExecutableResources::kVersionSectionName);
            elf.appendTail(8192, 'x', name);
            elf.setNamesSection(0, elf.size());
            // The table starts at offset 0, so an index into it is also an offset in the file.
            elf.setVersionNameIndex(quint32(elf.size() - quint64(name.size())));
            QTest::newRow("elf: names table spanning the file")
                << elf.bytes() << QStringLiteral("section names of the file are damaged");
        }
        {
            ElfFixture elf(block);
            // Starts inside the file and ends 0x100 bytes past it, so a check of the start alone
            // would not do.
            elf.setVersionSection(0x100, elf.size());
            QTest::newRow("elf: version section past the end")
                << elf.bytes() << QStringLiteral("lies outside the file");
        }
        {
            ElfFixture elf(block);
            // The end wraps around in 64 bits: 0xFFFFFFFFFFFFFFF0 + 0x20 = 0x10, which looks like
            // a place inside the file. A check built on that sum would let it through.
            elf.setVersionSection(Q_UINT64_C(0xFFFFFFFFFFFFFFF0), 0x20);
            QTest::newRow("elf: version section at a huge offset")
                << elf.bytes() << QStringLiteral("lies outside the file");
        }
        {
            ElfFixture elf(block);
            elf.setVersionSection(0x100, 0);
            QTest::newRow("elf: empty version section") << elf.bytes() << QStringLiteral("section is empty");
        }
        {
            ElfFixture elf(block);
            // Such a section takes up no bytes in the file, whatever size its header gives.
            elf.setVersionSectionType(8); // SHT_NOBITS
            QTest::newRow("elf: version section without bytes")
                << elf.bytes() << QStringLiteral("section is empty");
        }
        {
            ElfFixture elf(block);
            elf.setSectionCount(0);
            QTest::newRow("elf: no sections") << elf.bytes() << QStringLiteral("no section table");
        }
        {
            ElfFixture elf(block);
            // 65535 headers of 64 bytes would need about 4 MB, more than the file has.
            elf.setSectionCount(0xFFFF);
            QTest::newRow("elf: huge section count") << elf.bytes() << QStringLiteral("no section table");
        }
        {
            ElfFixture elf(block);
            // The size is the largest signed 64-bit number, so adding the offset 0x40 to it
            // overflows in signed arithmetic.
            elf.setNamesSection(0x40, Q_UINT64_C(0x7FFFFFFFFFFFFFFF));
            QTest::newRow("elf: names table past the end")
                << elf.bytes() << QStringLiteral("section names of the file are damaged");
        }
        {
            ElfFixture elf(block);
            elf.setVersionNameIndex(0xFFFFFFF0u);
            QTest::newRow("elf: name past the names table")
                << elf.bytes() << QStringLiteral("section names of the file are damaged");
        }

        // The constants used as positions from here on come from PeFixtureLayout and must match
        // the file built by this call.
        const QByteArray pe = makePeWithVersionResource(block);
        QTest::newRow("pe: huge section count")
            << with16(pe, kSectionCount, 0xFFFF) << QStringLiteral("section table of the file is damaged");
        // The section table begins where the optional header ends, so this size decides where the
        // sections are looked for.
        QTest::newRow("pe: huge optional header")
            << with16(pe, kOptionalHeaderSize, 0xFFFF) << QStringLiteral("executable header is not valid");
        QTest::newRow("pe: resource section's bytes past the end")
            << with32(pe, kResourceRawSize, 0x7FFFFFFF)
            << QStringLiteral("section table of the file is damaged");
        QTest::newRow("pe: resources outside every section")
            << with32(pe, kResourceRva, 0x00F00000) << QStringLiteral("resources of the file are damaged");
        // At 8 bytes an entry, 65535 entries would need 524280 bytes of directory.
        QTest::newRow("pe: huge entry count") << with16(pe, kTypeDirectoryIdCount, 0xFFFF)
                                              << QStringLiteral("resources of the file are damaged");
        QTest::newRow("pe: huge version resource")
            << with32(pe, kVersionDataSize, 0xFFFFFFFF) << QStringLiteral("lies outside the file");
        // The smallest possible overrun, which shows that the bound is exact.
        QTest::newRow("pe: version resource one byte too long")
            << with32(pe, kVersionDataSize, quint32(block.size() + 1))
            << QStringLiteral("lies outside the file");
        QTest::newRow("pe: empty version resource")
            << with32(pe, kVersionDataSize, 0) << QStringLiteral("resource is empty");

        // 0x5C is where the first child starts: 6 bytes of header and 32 of key make 38, padded to
        // 40, and 52 bytes of fixed information bring it to 92.
        QTest::newRow("block: child longer than the block")
            << makePeWithVersionResource(with16(block, 0x5C, 0xFFF0)) << QStringLiteral("bad length");
        // Offset 2 holds the root's value length, right after its own length at offset 0.
        QTest::newRow("block: value longer than its entry")
            << makePeWithVersionResource(with16(block, 2, 0xFFFF)) << QStringLiteral("runs past its entry");
        // The lengths in this block are right, so only a limit on depth can refuse it.
        QTest::newRow("block: nested deeper than the layout")
            << makePeWithVersionResource(nestedBlock(2000)) << QStringLiteral("nested too deeply");
    }

    // Both calls get the same file: the first must throw with the expected words, the second must
    // give its failure value without throwing.
    void hostileExecutables()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonPart);
        const QString path = writeFile(QStringLiteral("hostile.bin"), bytes);
        VersionStrings data;
        try {
            readVersionStrings(path, data);
            QFAIL("no error raised");
        } catch (const VersionInfoError& e) {
            QVERIFY2(e.message().contains(reasonPart), qPrintable(e.message()));
        }
        QCOMPARE(readMajorMinor(path), 0xFFFFFFFFu);
    }

    void missingFileIsAnError()
    {
        VersionStrings data;
        QVERIFY_THROWS_EXCEPTION(VersionInfoError,
                                 readVersionStrings(m_dir.filePath(QStringLiteral("nope")), data));
    }

    // Needs the program to be built already, as it is read from the folder of binaries. Its
    // strings and numbers are the ones a new release has to change here too.
    void ownExecutableCarriesTheProgramsIdentity()
    {
        const QString program = TestEnvironment::binDir() + QLatin1String("/chainwave-studio");
        VersionStrings data;
        readVersionStrings(program, data);
        QCOMPARE(data.companyName, QStringLiteral("TARNWICK"));
        QCOMPARE(data.productName, QStringLiteral("Chainwave Studio"));
        QCOMPARE(data.fileDescription, QStringLiteral("Chainwave Studio"));
        QCOMPARE(data.fileVersion, QStringLiteral("1.3.0.0"));
        QCOMPARE(data.productVersion, QStringLiteral("1.3.0.0"));
        QCOMPARE(versionStringFrom(readMajorMinor(program)), QStringLiteral("1.3"));

        // The fixed part: file and product version 1.3.0.0, an application, no flags; translation 0409 /
        // 04E4.
        const auto found = ExecutableResources::readVersionBlock(program);
        // Parses the block directly, since the two calls used so far give neither the flags nor
        // the low halves of the versions.
        const auto block = VersionBlock::Reader::parse(found.block);
        QVERIFY(block.has_value());
        const auto fixed = block->fixedFileInfo();
        QVERIFY(fixed.has_value());
        // Major and minor take 16 bits each in the high half, so 1.3 is 0x00010003; release and
        // build fill the low half and are both 0.
        QCOMPARE(fixed->fileVersionMS, 0x00010003u);
        QCOMPARE(fixed->fileVersionLS, 0u);
        QCOMPARE(fixed->productVersionMS, 0x00010003u);
        QCOMPARE(fixed->productVersionLS, 0u);
        QCOMPARE(fixed->fileType, 1u);
        QCOMPARE(fixed->fileFlags, 0u);
        const auto translations = block->translations(QStringLiteral("\\VarFileInfo\\Translation"));
        QVERIFY(translations.has_value());
        QCOMPARE(translations->size(), 1);
        QCOMPARE(translations->first().language, quint16(0x0409));
        QCOMPARE(translations->first().codePage, quint16(0x04E4));
    }
};

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
