#include "ExecutableResources.h"
#include "PeFixture.h"
#include "TestEnvironment.h"
#include "VersionBlock.h"
#include "VersionInfo.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Strings = QList<std::pair<QString, QString>>;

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

} // namespace

class TestVersionInfo final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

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
        QCOMPARE(data.productName, QString());
        QCOMPARE(data.fileDescription, QString());
    }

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
        QTest::newRow("no translation table") << makePeWithVersionResource(VersionBlock::write(
                                                     contentsWith({}, {{QStringLiteral("040904E4"), {}}})))
                                              << QStringLiteral("no translation table");
        QTest::newRow("damaged block")
            << makePeWithVersionResource(QByteArray("\xFF\xFF\x00\x00\x00\x00\x00\x00", 8))
            << QStringLiteral("bad length");
    }

    void failuresCarryTheReason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonPart);
        const QString path = writeFile(QStringLiteral("broken.bin"), bytes);
        VersionStrings data;
        data.companyName = QStringLiteral("untouched");
        try {
            readVersionStrings(path, data);
            QFAIL("no error raised");
        } catch (const VersionInfoError& e) {
            QVERIFY2(e.message().contains(reasonPart), qPrintable(e.message()));
            QVERIFY(e.message().contains(path));
        }
        QCOMPARE(data.companyName, QStringLiteral("untouched"));
    }

    void missingFileIsAnError()
    {
        VersionStrings data;
        QVERIFY_THROWS_EXCEPTION(VersionInfoError,
                                 readVersionStrings(m_dir.filePath(QStringLiteral("nope")), data));
    }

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
        const auto block = VersionBlock::Reader::parse(found.block);
        QVERIFY(block.has_value());
        const auto fixed = block->fixedFileInfo();
        QVERIFY(fixed.has_value());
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
