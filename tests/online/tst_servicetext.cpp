/*
 * Checks the text helpers used around the service, mostly through tables of an input and the
 * result expected for it. An empty string is the usual sign of no result, so many rows expect one
 * for input that does not fit. The scrambler is tested from several sides: there and back, against
 * fixed digits, and with malformed digits, some of them made by scrambling a short text first. The
 * machine id test works on a file it rewrites step by step, and is the one place where bad content
 * raises an exception. The tests share no state and can run in any order.
 */
#include "CheckErrorRecord.h"
#include "ClientIdentity.h"
#include "ServiceText.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestServiceText final : public QObject
{
    Q_OBJECT

private slots:
    // The element must fill the whole line, from the first character to the last; a blank on
    // either side is enough for an empty result.
    void extractsTags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("element") << QStringLiteral("<version>1.4</version>") << QStringLiteral("version")
                                 << QStringLiteral("1.4");
        QTest::newRow("tag is lower-cased")
            << QStringLiteral("<version>1.4</version>") << QStringLiteral("Version") << QStringLiteral("1.4");
        // Only the tag asked for is lower-cased, not the line: "Version" finds <version>, but
        // <VERSION> is never found.
        QTest::newRow("upper-case element")
            << QStringLiteral("<VERSION>1.4</VERSION>") << QStringLiteral("version") << QString();
        QTest::newRow("leading blank")
            << QStringLiteral(" <version>1.4</version>") << QStringLiteral("version") << QString();
        QTest::newRow("trailing blank")
            << QStringLiteral("<version>1.4</version> ") << QStringLiteral("version") << QString();
        // Gives the same result as a line that does not match, so callers cannot tell an empty
        // element from a missing one.
        QTest::newRow("empty element")
            << QStringLiteral("<version></version>") << QStringLiteral("version") << QString();
        QTest::newRow("other tag") << QStringLiteral("<url>x</url>") << QStringLiteral("version")
                                   << QString();
        // Everything between the outer tags is the value. The "<d>" inside neither ends it nor is
        // removed.
        QTest::newRow("url kept as it stands")
            << QStringLiteral("<url>https://a.example/b?c=<d></url>") << QStringLiteral("url")
            << QStringLiteral("https://a.example/b?c=<d>");
        QTest::newRow("empty line") << QString() << QStringLiteral("version") << QString();
        // An empty tag gives nothing, even though the line has the right shape for it.
        QTest::newRow("empty tag") << QStringLiteral("<>1</>") << QString() << QString();
    }

    void extractsTags()
    {
        QFETCH(QString, line);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        // QString compares a null and an empty string as equal, so the rows with QString() accept
        // either.
        QCOMPARE(extractTag(line, tag), expected);
    }

    void scramblerRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("address") << QStringLiteral(
            "https://tarnwick.example/download/chainwave-studio-1.4.exe");
        QTest::newRow("non-ASCII") << QStringLiteral("\u00c7a\u011f\u0131r \u4e2d\u6587 \U0001F600");
        QTest::newRow("control characters") << QStringLiteral("a\r\n\t\u0001b");
    }

    void scramblerRoundTrips()
    {
        QFETCH(QString, text);
        const QString digits = scrambleText(text);
        // Two digits for each byte of UTF-8, not for each character: the emoji U+1F600 takes four
        // bytes and so eight digits.
        QCOMPARE(digits.size(), text.toUtf8().size() * 2);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(digits).hasMatch());
        QCOMPARE(unscrambleText(digits), text);
        // Digits are written in capitals but read in either case.
        QCOMPARE(unscrambleText(digits.toLower()), text);
    }

    // Scrambled texts are kept in users' update stores: the digits for a given text must never change.
    void scramblerGivesTheKnownDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::newRow("address") << QStringLiteral(
                                        "https://tarnwick.example/download/chainwave-studio-1.4.exe")
                                 << QStringLiteral(
                                        "DFCDA1E465F417E3F836FA77AB7AB6A6EA4F76DE0D4CAA3AFF262F06622B0D0F"
                                        "522F775D0E76173CFD2A1E40F8B383110BBEDD6A5CE7FAB66CB4");
        QTest::newRow("non-ASCII") << QStringLiteral("\u00c7a\u011f\u0131r \u4e2d\u6587 \U0001F600")
                                   << QStringLiteral("7459A8E132FA22E90264C33B2E2E6CBF7012477D");
        QTest::newRow("one letter repeated")
            << QStringLiteral("aaaaaaaaaaaaaaaa") << QStringLiteral("D6D05B31AD9F634E861D0666D522A0E6");
        // U+00FF is C3 BF in UTF-8, so every byte has its top bit set. Arithmetic that takes bytes
        // as signed would show here.
        QTest::newRow("high bytes") << QStringLiteral("\u00ff\u00ff\u00ff\u00ff")
                                    << QStringLiteral("746181E3F936FAE4");
    }

    // A round trip still passes when both directions change together; fixed digits do not. Both
    // directions are compared, since stored digits must also stay readable.
    void scramblerGivesTheKnownDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QCOMPARE(scrambleText(text), digits);
        QCOMPARE(unscrambleText(digits), text);
    }

    void scramblerHidesTheText()
    {
        const QString text = QStringLiteral("aaaaaaaaaaaaaaaa");
        const QString digits = scrambleText(text);
        // The running state changes every byte: the same letter does not give the same digits twice in a row.
        QVERIFY(digits.left(2) != digits.mid(2, 2));
        // The text's plain hexadecimal form, "61" sixteen times over, must not show up in the
        // digits.
        QVERIFY(!digits.contains(QString::fromLatin1(text.toLatin1().toHex().toUpper())));
    }

    void unscrambleRefusesWhatIsNoDigitString_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("expected");
        // Two letters make four digits, a valid string that the rows below spoil in different
        // ways.
        const QString ab = scrambleText(QStringLiteral("ab"));
        QTest::newRow("ZZ") << QStringLiteral("ZZ") << QString();
        // One bad pair empties the whole result; the good pairs before it are not returned.
        QTest::newRow("one bad pair among good ones") << ab + QStringLiteral("G0") << QString();
        QTest::newRow("a blank") << ab.left(2) + QStringLiteral(" ") + ab.mid(2) << QString();
        // "F" is a valid digit but has no partner, so it is dropped and the two whole pairs before
        // it still count.
        QTest::newRow("odd last digit ignored") << ab + QStringLiteral("F") << QStringLiteral("ab");
        // The expected value comes from the function itself: the row says only that the "C" makes
        // no difference, not what "AB" stands for.
        QTest::newRow("ABC is the pair AB") << QStringLiteral("ABC") << unscrambleText(QStringLiteral("AB"));
        QTest::newRow("one digit") << QStringLiteral("A") << QString();
    }

    void unscrambleRefusesWhatIsNoDigitString()
    {
        QFETCH(QString, digits);
        QFETCH(QString, expected);
        QCOMPARE(unscrambleText(digits), expected);
    }

    void checkErrorRecord()
    {
        CheckErrorRecord record;
        QVERIFY(!record.hasErrors());
        // An entry of nothing but blanks and line breaks is not recorded, so it does not count as
        // an error.
        record.add(QStringLiteral(" \t\r\n "));
        QVERIFY(!record.hasErrors());
        QCOMPARE(record.text(), QString());

        record.add(QStringLiteral(" a"));
        QVERIFY(record.hasErrors());
        QCOMPARE(record.text(), QStringLiteral(" a")); // kept as given, not trimmed
        record.add(QStringLiteral("   "));
        record.add(QStringLiteral("b"));
        // Entries are joined by two carriage returns. The blank entry between them leaves no
        // trace, not even a second separator.
        QCOMPARE(record.text(), QStringLiteral(" a\r\rb"));

        record.clear();
        QVERIFY(!record.hasErrors());
        QCOMPARE(record.text(), QString());
    }

    void trimsControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Only the ends are trimmed; the blank between "a" and "b" stays.
        QTest::newRow("blanks and controls")
            << QStringLiteral("\u0001 \t a b \r\n\u001f") << QStringLiteral("a b");
        QTest::newRow("only blanks") << QStringLiteral(" \r\n ") << QString();
        // QString::trimmed() would remove these, as Qt counts U+00A0 as a space; it cannot stand
        // in for trimControls().
        QTest::newRow("non-breaking space stays")
            << QStringLiteral("\u00a0x\u00a0") << QStringLiteral("\u00a0x\u00a0");
    }

    void trimsControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(trimControls(text), expected);
    }

    void localeTags_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << QStringLiteral("en-US");
        QTest::newRow("tr_TR") << QLocale(QStringLiteral("tr_TR")) << QStringLiteral("tr-TR");
        QTest::newRow("pt_BR") << QLocale(QStringLiteral("pt_BR")) << QStringLiteral("pt-BR");
        QTest::newRow("C") << QLocale::c() << QStringLiteral("xx");
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << QStringLiteral("xx");
        // QLocale falls back to the C locale for a name it does not know, so the result is the
        // same "xx" as in the rows above.
        QTest::newRow("unknown to the system") << QLocale(QStringLiteral("qq_QQ")) << QStringLiteral("xx");
    }

    void localeTags()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(localeTag(locale), expected);
    }

    void osDescriptionIsOneLine()
    {
        const QString description = osDescription();
        // Needed beside the pattern below, whose "$" also matches before a line break at the very
        // end.
        QVERIFY(!description.contains(QLatin1Char('\n')));
        QVERIFY2(QRegularExpression(QStringLiteral("^.+ \\(Version .*, Kernel .+, (32|64)-bit Edition\\)$"))
                     .match(description)
                     .hasMatch(),
                 qPrintable(description));
    }

    void machineGuid()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("machine-id"));
        // A file that does not exist gives an empty string and no exception, unlike the unusable
        // content at the end of this test.
        QCOMPARE(readMachineGuid(path), QString());

        const QByteArray id = "0123456789abcdef0123456789abcdef";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(id + '\n');
        // Closing writes out the buffered bytes; the function opens the file by its path and might
        // otherwise find it empty.
        file.close();
        const QString guid = readMachineGuid(path);
        // The fixed "4" and the digit from 8 to b are the version and variant marks of a random
        // UUID, so the result has a valid form whatever the id was.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                     .match(guid)
                     .hasMatch(),
                 qPrintable(guid));
        QCOMPARE(readMachineGuid(path), guid); // stable
        // The raw id does not show through.
        QVERIFY(!QString(guid).remove(QLatin1Char('-')).contains(QLatin1String("0123456789abcdef")));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("fedcba9876543210fedcba9876543210\n");
        file.close();
        // Another id in the same file gives another result: it follows the content and is not
        // remembered from the first reading.
        QVERIFY(readMachineGuid(path) != guid);

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("uninitialized\n");
        file.close();
        // The file exists but holds no id. Raising keeps that apart from a missing file, which
        // gives an empty string.
        QVERIFY_THROWS_EXCEPTION(MachineGuidError, readMachineGuid(path));
    }
};

// No display is needed, as nothing tested here opens a window.
QTEST_GUILESS_MAIN(TestServiceText)
#include "tst_servicetext.moc"
