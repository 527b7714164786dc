/*
 * Feeds argument lists to CommandLine::parse and compares the result with tables of expected
 * fields. One pair of slots covers how the form is chosen and how the words are sorted into input,
 * output and sources; three more pairs cover loudness, the number of encoders, and the details,
 * cover, chapters and bit rate of the joined file. Each data slot declares the columns that its
 * partner fetches by name and type, so the two have to change together. For a mistake, a row lists
 * fragments that the message must contain and not its whole text.
 */
#include "CommandLine.h"
#include "OutputFormats.h"

#include <QTest>

namespace {

// Forms are compared as text so that a failed comparison prints their names. The switch has no
// default, which lets a compiler that warns about unhandled enumerators point to a newly added
// form.
QString formName(CommandLine::Form form)
{
    switch (form) {
    case CommandLine::Form::None:
        return QStringLiteral("None");
    case CommandLine::Form::List:
        return QStringLiteral("List");
    case CommandLine::Form::Paired:
        return QStringLiteral("Paired");
    case CommandLine::Form::Script:
        return QStringLiteral("Script");
    case CommandLine::Form::Help:
        return QStringLiteral("Help");
    case CommandLine::Form::Version:
        return QStringLiteral("Version");
    case CommandLine::Form::UsageError:
        return QStringLiteral("UsageError");
    }
    return QStringLiteral("?");
}

// A choice as the table writes it: "yes" or "no", or "" for none.
QString choiceName(const std::optional<bool>& choice)
{
    // Tested before the value is read, as an empty optional has none. The null string returned
    // here compares equal to the "" of a table.
    if (!choice)
        return QString();
    return *choice ? QStringLiteral("yes") : QStringLiteral("no");
}

// Lets a row write its arguments as plain literals, taken as UTF-8. An empty literal becomes an
// empty argument and is not dropped, which the rows about empty arguments need.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

} // namespace

// addColumn and QFETCH handle values by their metatype, so the enum has to be made known before
// the test data uses it.
Q_DECLARE_METATYPE(CommandLine::Form)

class TestCommandLineParse final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then its partner once for each row that was
    // added.
    void parse_data();
    void parse();
    void loudness_data();
    void loudness();
    void jobs_data();
    void jobs();
    void outputOptions_data();
    void outputOptions();
};

// Values are streamed into a row by position, so each row must fill all nine columns in the order
// declared here. In the rows for mistakes the six columns between the form and the error are left
// empty, and parse() does not compare them.
void TestCommandLineParse::parse_data()
{
    using Form = CommandLine::Form;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("reencode");  // "", "yes" or "no"
    QTest::addColumn<QString>("chapters");  // "", "yes" or "no"
    QTest::addColumn<QStringList>("error"); // what the error names; empty: no error at all

    // These two fill the columns a row does not use: none for text, nothing for lists. In the last
    // column, nothing means that no mistake is expected.
    const QString none;
    const QStringList nothing;

    // An empty command line is a form of its own and not a mistake, so it carries no message.
    QTest::newRow("no arguments") << QStringList() << Form::None << none << none << nothing << none << none
                                  << none << nothing;

    // The list form: the arguments as they are, single-dash words among them; the first "--" is no item,
    // and what follows it is taken whole, keywords and options alike.
    QTest::newRow("list form") << words({"a.mp3", "my folder", "-v", "--", "b.mp3"}) << Form::List << none
                               << none << words({"a.mp3", "my folder", "-v", "b.mp3"}) << none << none << none
                               << nothing;
    // The empty word keeps its place, so the items match the arguments in number and order.
    QTest::newRow("list form keeps an empty argument")
        << words({"", "a.mp3"}) << Form::List << none << none << words({"", "a.mp3"}) << none << none << none
        << nothing;
    // Only the first "--" disappears; the one at the end comes after it and is an item. -input and
    // -output stand in the order of the paired form here, but behind the separator they are plain
    // words.
    QTest::newRow("list form: after -- nothing is an option or a keyword")
        << words({"a.mp3", "--", "--loud.mp3", "-input", "l.txt", "-output", "x.mp3", "--"}) << Form::List
        << none << none << words({"a.mp3", "--loud.mp3", "-input", "l.txt", "-output", "x.mp3", "--"}) << none
        << none << none << nothing;
    // Only the pair in this order is the paired form; each keyword alone is a word of the list.
    QTest::newRow("-output before -input is the list form")
        << words({"-output", "x.mp3", "-input", "l.txt"}) << Form::List << none << none
        << words({"-output", "x.mp3", "-input", "l.txt"}) << none << none << none << nothing;

    // The paired form.
    QTest::newRow("paired form") << words({"-input", "list.txt", "-output", "out.mp3"}) << Form::Paired
                                 << QStringLiteral("list.txt") << QStringLiteral("out.mp3") << nothing << none
                                 << none << none << nothing;
    // A path is made of the words between its keyword and the next one, or the end of the line,
    // joined with one space: /my, lists/a and list.txt give "/my lists/a list.txt".
    QTest::newRow("paired form joins the words of unquoted paths")
        << words({"-input", "/my", "lists/a", "list.txt", "-output", "/joined", "audio.mp3"}) << Form::Paired
        << QStringLiteral("/my lists/a list.txt") << QStringLiteral("/joined audio.mp3") << nothing << none
        << none << none << nothing;
    // The -output in the second argument is only a part of it, and -input-d.mp3 merely begins like
    // a keyword, so both remain in the paths.
    QTest::newRow("keywords count only as whole arguments")
        << words({"-input", "a -output b/x-input.txt", "-output", "c", "-input-d.mp3"}) << Form::Paired
        << QStringLiteral("a -output b/x-input.txt") << QStringLiteral("c -input-d.mp3") << nothing << none
        << none << none << nothing;
    // Behind the first keyword a word with two dashes belongs to the path and is not refused as an
    // unknown option. An option that stands before -input is another matter and makes the line a
    // mistake, as a later row shows.
    QTest::newRow("long options are words of the paired form's paths")
        << words({"-input", "list.txt", "-output", "out", "--reencode.mp3"}) << Form::Paired
        << QStringLiteral("list.txt") << QStringLiteral("out --reencode.mp3") << nothing << none << none
        << none << nothing;
    // -input has to be an argument by itself. Here only -output is, which does not make a pair, so
    // the line falls back to the list form with all three words as items.
    QTest::newRow("-input=LIST is no keyword")
        << words({"-input=list.txt", "-output", "out.mp3"}) << Form::List << none << none
        << words({"-input=list.txt", "-output", "out.mp3"}) << none << none << none << nothing;

    // The form for scripts. The format column is the format the line names, by --format or by the output's
    // extension; the re-encode column is empty where the join chooses; chapters are on unless refused.
    QTest::newRow("script form") << words({"--output", "out.mp3", "a.mp3", "my folder"}) << Form::Script
                                 << none << QStringLiteral("out.mp3") << words({"a.mp3", "my folder"})
                                 << QStringLiteral("MP3") << none << QStringLiteral("yes") << nothing;
    // The name m4b is accepted in small letters and comes back as the display name M4B. It also
    // agrees with the extension of the output, which is required whenever that extension belongs
    // to a format.
    QTest::newRow("script form with every option")
        << words({"--output", "book.m4b", "--format", "m4b", "--reencode", "--no-chapters", "a.mp3"})
        << Form::Script << none << QStringLiteral("book.m4b") << words({"a.mp3"}) << QStringLiteral("M4B")
        << QStringLiteral("yes") << QStringLiteral("no") << nothing;
    // --copy is the "no" of the re-encode choice. --chapters only says aloud what holds anyway, so
    // its column reads the same as in rows without it.
    QTest::newRow("--copy and --chapters")
        << words({"--copy", "--chapters", "--output", "out.mp3", "a.mp3"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"a.mp3"}) << QStringLiteral("MP3") << QStringLiteral("no")
        << QStringLiteral("yes") << nothing;
    // The first = separates the name from the value and later ones belong to the value, so the
    // file is called "my out=1.mp3".
    QTest::newRow("--output=FILE and --format=NAME")
        << words({"--output=my out=1.mp3", "--format=mp3", "a.mp3"}) << Form::Script << none
        << QStringLiteral("my out=1.mp3") << words({"a.mp3"}) << QStringLiteral("MP3") << none
        << QStringLiteral("yes") << nothing;
    // Written as an argument of its own, such a name would be taken for an option and leave
    // --output without a value. The spelling with = avoids that.
    QTest::newRow("--output=--FILE names a file beginning with --")
        << words({"--output=--joined.mp3", "a.mp3"}) << Form::Script << none << QStringLiteral("--joined.mp3")
        << words({"a.mp3"}) << QStringLiteral("MP3") << none << QStringLiteral("yes") << nothing;
    // Up to the separator, options and sources may be mixed freely, and the sources keep their
    // order among themselves.
    QTest::newRow("options between sources")
        << words({"a.mp3", "--output", "out.mp3", "b.mp3", "--copy", "c.mp3"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"a.mp3", "b.mp3", "c.mp3"}) << QStringLiteral("MP3")
        << QStringLiteral("no") << QStringLiteral("yes") << nothing;
    // The second "--" is a source, as only the first one separates. The option and the word -x
    // behind it are file names too.
    QTest::newRow("-- ends the options")
        << words({"--output", "out.mp3", "--", "--reencode", "--", "-x"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"--reencode", "--", "-x"}) << QStringLiteral("MP3") << none
        << QStringLiteral("yes") << nothing;
    // The output must still be e2.mp3; if -output were read here, the join would write to
    // hijack.mp3 instead.
    QTest::newRow("after -- the paired form's keywords are sources")
        << words({"--output", "e2.mp3", "--", "-input", "list.txt", "-output", "hijack.mp3"}) << Form::Script
        << none << QStringLiteral("e2.mp3") << words({"-input", "list.txt", "-output", "hijack.mp3"})
        << QStringLiteral("MP3") << none << QStringLiteral("yes") << nothing;
    // Repeating a switch adds nothing and is accepted. An option that takes a value is refused the
    // second time.
    QTest::newRow("a choice given twice")
        << words({"--reencode", "--output", "out.mp3", "--reencode", "a.mp3"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"a.mp3"}) << QStringLiteral("MP3") << QStringLiteral("yes")
        << QStringLiteral("yes") << nothing;
    // The extension is matched without regard to case, while the output keeps its capitals.
    QTest::newRow("the format by the extension, in any case")
        << words({"--output", "BOOK.M4B", "a.mp3"}) << Form::Script << none << QStringLiteral("BOOK.M4B")
        << words({"a.mp3"}) << QStringLiteral("M4B") << none << QStringLiteral("yes") << nothing;
    // The message has to quote the option with its value and name the extension, then offer a way
    // out: extensions that would do, of which two are checked, and --format.
    QTest::newRow("an extension no format has")
        << words({"--output", "joined.audio", "a.mp3"}) << Form::UsageError << none << none << nothing << none
        << none << none << words({"--output joined.audio", ".audio", ".mp3", ".wv", "--format"});
    QTest::newRow("no extension") << words({"--output", "/out/joined", "--reencode", "a.mp3"})
                                  << Form::UsageError << none << none << nothing << none << none << none
                                  << words({"--output /out/joined", "no extension", "--format"});
    // Only the file name is searched for an extension. Taking the last dot of the whole path would
    // find "music/joined" behind it.
    QTest::newRow("a dot that ends the folder's name is no extension")
        << words({"--output", "/my.music/joined", "a.mp3"}) << Form::UsageError << none << none << nothing
        << none << none << none << words({"--output /my.music/joined", "no extension"});
    // --format decides where the name has no extension. The output stays "album", with no
    // extension added to it.
    QTest::newRow("--format with an extension no format has")
        << words({"--output", "album", "--format", "flac", "a.mp3"}) << Form::Script << none
        << QStringLiteral("album") << words({"a.mp3"}) << QStringLiteral("FLAC") << none
        << QStringLiteral("yes") << nothing;
    // No format owns .part, so it cannot contradict OGG and the name is accepted as it is.
    QTest::newRow("--format with an extension of no format")
        << words({"--output", "mix.part", "--format=OGG", "--copy", "a.ogg"}) << Form::Script << none
        << QStringLiteral("mix.part") << words({"a.ogg"}) << QStringLiteral("OGG") << QStringLiteral("no")
        << QStringLiteral("yes") << nothing;

    // --help and --version answer whatever else is given (bar a mistake); help first.
    QTest::newRow("--help") << words({"--help"}) << Form::Help << none << none << nothing << none << none
                            << none << nothing;
    // Without --help this line would lack its --output. The request for help is answered before
    // the needs of the join are checked.
    QTest::newRow("--help without the form's other needs")
        << words({"a.mp3", "--reencode", "--help"}) << Form::Help << none << none << nothing << none << none
        << none << nothing;
    QTest::newRow("--version") << words({"--version"}) << Form::Version << none << none << nothing << none
                               << none << none << nothing;
    // --help wins although --version comes first on the line, so the order of the two does not
    // matter.
    QTest::newRow("--help and --version") << words({"--version", "--help"}) << Form::Help << none << none
                                          << nothing << none << none << none << nothing;
    QTest::newRow("--help after -- is a source")
        << words({"--output", "out.mp3", "--", "--help"}) << Form::Script << none << QStringLiteral("out.mp3")
        << words({"--help"}) << QStringLiteral("MP3") << none << QStringLiteral("yes") << nothing;

    // Mistakes of use name the option.
    QTest::newRow("unknown option") << words({"--output", "out.mp3", "--louder", "a.mp3"}) << Form::UsageError
                                    << none << none << nothing << none << none << none << words({"--louder"});
    QTest::newRow("unknown option with a value")
        << words({"--volume=3", "a.mp3"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--volume"});
    // Option names have to match in full: --help-me is not taken for --help, and the otherwise
    // complete line is still refused.
    QTest::newRow("unknown option after a valid script form")
        << words({"--output", "out.mp3", "a.mp3", "--help-me"}) << Form::UsageError << none << none << nothing
        << none << none << none << words({"--help-me"});
    QTest::newRow("--output at the end") << words({"a.mp3", "--output"}) << Form::UsageError << none << none
                                         << nothing << none << none << none << words({"--output"});
    // An empty value counts as no value, both after = and, in the next row, as an argument of its
    // own.
    QTest::newRow("--output=") << words({"--output=", "a.mp3"}) << Form::UsageError << none << none << nothing
                               << none << none << none << words({"--output"});
    QTest::newRow("--output with an empty argument")
        << words({"--output", "", "a.mp3"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--output"});
    // The word after --output is not taken as its value when it begins with two dashes. Otherwise
    // a forgotten file name would make "--format" the output and mp3 a source.
    QTest::newRow("--output followed by an option")
        << words({"--output", "--format", "mp3", "a.mp3"}) << Form::UsageError << none << none << nothing
        << none << none << none << words({"--output needs a value"});
    // The separator is no value either, or the output would be a file called "--".
    QTest::newRow("--output followed by --")
        << words({"--output", "--", "a.mp3"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--output needs a value"});
    QTest::newRow("--format at the end")
        << words({"--output", "out.mp3", "a.mp3", "--format"}) << Form::UsageError << none << none << nothing
        << none << none << none << words({"--format"});
    QTest::newRow("--format=") << words({"--output", "out.mp3", "--format=", "a.mp3"}) << Form::UsageError
                               << none << none << nothing << none << none << none << words({"--format"});
    // The switch makes this the form for scripts, which needs an output. The line does not fall
    // back to the list form, where --reencode would have to be dropped or taken for a file.
    QTest::newRow("no --output") << words({"--reencode", "a.mp3"}) << Form::UsageError << none << none
                                 << nothing << none << none << none << words({"--output"});
    // A switch is not counted as a source, and neither is the bare separator in the next row.
    QTest::newRow("no sources") << words({"--output", "out.mp3", "--copy"}) << Form::UsageError << none
                                << none << nothing << none << none << none << words({"no files"});
    QTest::newRow("no sources after --") << words({"--output", "out.mp3", "--"}) << Form::UsageError << none
                                         << none << nothing << none << none << none << words({"no files"});
    // An option given twice would leave one of the two unread.
    QTest::newRow("--output twice") << words({"--output", "a.mp3", "--output", "b.mp3", "c.mp3"})
                                    << Form::UsageError << none << none << nothing << none << none << none
                                    << words({"--output", "twice"});
    // Both times the value is a.mp3 and the line is still refused: giving the option twice is the
    // mistake, whatever the values are.
    QTest::newRow("--output twice, one with =")
        << words({"--output=a.mp3", "c.mp3", "--output", "a.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--output", "twice"});
    QTest::newRow("--format twice") << words(
                                           {"--format", "mp3", "--output", "a.mp3", "--format=mp3", "c.mp3"})
                                    << Form::UsageError << none << none << nothing << none << none << none
                                    << words({"--format", "twice"});
    // Switches take no value rather than ignoring it.
    QTest::newRow("--chapters=no") << words({"--output", "a.mp3", "--chapters=no", "c.mp3"})
                                   << Form::UsageError << none << none << nothing << none << none << none
                                   << words({"--chapters=no", "no value"});
    QTest::newRow("--reencode=off") << words({"--output", "a.mp3", "--reencode=off", "c.mp3"})
                                    << Form::UsageError << none << none << nothing << none << none << none
                                    << words({"--reencode=off", "no value"});
    // A value makes this a mistake even for --help, so the line is not answered with the help
    // text.
    QTest::newRow("--help=all") << words({"--help=all"}) << Form::UsageError << none << none << nothing
                                << none << none << none << words({"--help=all"});
    // The format: one this program writes, and one the output's extension does not contradict.
    QTest::newRow("a format there is not")
        << words({"--output", "x.mp3", "--format", "mp4", "a.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--format mp4", "MP3, WAV"});
    // The extension .mp3 belongs to MP3, so WAV contradicts it. The message has to name both sides
    // and the extension that would fit. --format comes before --output here, so the check has to
    // wait until both are known.
    QTest::newRow("--format against the extension")
        << words({"--format", "WAV", "--output", "i.mp3", "a.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--format WAV", ".mp3", "MP3", ".wav"});
    QTest::newRow("--format against the audiobook extension")
        << words({"--output=book.m4b", "--format=mp3", "a.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--format mp3", ".m4b", "M4B"});
    // Opposite choices are refused, in either order, rather than the last one winning.
    QTest::newRow("--reencode with --copy")
        << words({"--output", "out.mp3", "--reencode", "--copy", "a.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--reencode", "--copy"});
    // The first switch opens the line and the second comes after the source, and the pair is still
    // found.
    QTest::newRow("--copy with --reencode")
        << words({"--copy", "--output", "out.mp3", "a.mp3", "--reencode"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--reencode", "--copy"});
    // Chapters are on by default, so this conflict can only be noticed if the parser remembers
    // that --chapters was really given.
    QTest::newRow("--chapters with --no-chapters")
        << words({"--output", "out.mp3", "--no-chapters", "--chapters", "a.mp3"}) << Form::UsageError << none
        << none << nothing << none << none << none << words({"--chapters", "--no-chapters"});
    // The unknown option comes after --help, so reading must not stop as soon as help is asked
    // for.
    QTest::newRow("a mistake outweighs --help")
        << words({"--help", "--louder"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--louder"});
    // The two joining forms do not mix: neither may read the other's words and silently drop its own.
    QTest::newRow("the paired form's keywords among options")
        << words({"--output", "e2.mp3", "a.mp3", "-output", "hijack.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"-output", "after --"});
    // The keywords are in the right order, yet an option stands before them. Reading the line as
    // either form would lose a part of it: --output in one case, the list file in the other.
    QTest::newRow("the paired form after an option")
        << words({"--output", "e2.mp3", "-input", "list.txt", "-output", "hijack.mp3"}) << Form::UsageError
        << none << none << nothing << none << none << none << words({"-input LIST -output FILE", "--output"});
    // The paired form takes its files from the list that -input names, so a separator, which
    // introduces sources, has no place in it.
    QTest::newRow("the paired form with --")
        << words({"-input", "list.txt", "-output", "out.mp3", "--", "a.mp3"}) << Form::UsageError << none
        << none << nothing << none << none << none << words({"-input LIST -output FILE", "no sources"});
    QTest::newRow("-output without its path")
        << words({"-input", "list.txt", "-output"}) << Form::UsageError << none << none << nothing << none
        << none << none << words({"-output needs"});
    // The other keyword ends the path at once, so the path is missing; "-output" itself must not
    // be taken as the name of the list.
    QTest::newRow("-input without its path")
        << words({"-input", "-output", "out.mp3"}) << Form::UsageError << none << none << nothing << none
        << none << none << words({"-input needs"});
    // A repeated keyword is not joined into the path, which would otherwise become "a.txt -input
    // b.txt". The next row checks the same for the output.
    QTest::newRow("-input twice") << words({"-input", "a.txt", "-input", "b.txt", "-output", "out.mp3"})
                                  << Form::UsageError << none << none << nothing << none << none << none
                                  << words({"-input", "twice"});
    QTest::newRow("-output twice") << words({"-input", "a.txt", "-output", "b.mp3", "-output", "c.mp3"})
                                   << Form::UsageError << none << none << nothing << none << none << none
                                   << words({"-output", "twice"});
}

// The form is compared first because it decides which other fields mean anything. A mistake ends
// the check after its message, and --help and --version end it before the fields of a join are
// compared.
void TestCommandLineParse::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Form, form);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QStringList, items);
    QFETCH(QString, format);
    QFETCH(QString, reencode);
    QFETCH(QString, chapters);
    QFETCH(QStringList, error);

    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(formName(line.form), formName(form));
    if (form == CommandLine::Form::UsageError) {
        // A mistake carries its words and nothing of a join.
        for (const QString& named : std::as_const(error))
            QVERIFY2(line.error.contains(named), qPrintable(line.error));
        QVERIFY(line.input.isEmpty());
        QVERIFY(line.output.isEmpty());
        QVERIFY(line.items.isEmpty());
        QVERIFY(!line.format);
        return;
    }
    // From here on the row expects a valid line. Comparing with an empty string instead of only
    // testing for one prints the unexpected message when the check fails.
    QCOMPARE(line.error, QString());
    // The answers need nothing else.
    if (form == CommandLine::Form::Help || form == CommandLine::Form::Version)
        return;
    QCOMPARE(line.input, input);
    QCOMPARE(line.output, output);
    QCOMPARE(line.items, items);
    // An absent format is compared as an empty string. For the others the display name is used, so
    // m4b, .M4B and M4B all compare as "M4B".
    QCOMPARE(line.format ? line.format->displayName() : QString(), format);
    QCOMPARE(choiceName(line.reencode), reencode);
    // Chapters are a choice of the form for scripts alone.
    if (form == CommandLine::Form::Script)
        QCOMPARE(choiceName(line.chapters), chapters);
}

// What the joined file says and how it sounds: each option read into its place, and the mistakes named.
void TestCommandLineParse::outputOptions_data()
{
    QTest::addColumn<QStringList>("arguments"); // after "--output OUTPUT"
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("details"); // field number=value of what is set
    QTest::addColumn<QString>("cover");       // "", "none" or the file
    QTest::addColumn<QString>("chapterNames");
    QTest::addColumn<bool>("noSourceChapters");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<QStringList>("error"); // what the mistake names; empty: none

    // Serves two columns: no detail is set, and no mistake is expected.
    const QStringList nothing;
    // Rows that expect success must leave a.mp3 as the only source, as outputOptions() compares
    // the items with exactly that.
    QTest::newRow("none given") << words({"a.mp3"}) << "out.m4b" << nothing << QString() << QString() << false
                                << 0 << false << nothing;
    // Mixes the spelling with = and the one with a separate argument. The description contains =,
    // ; and #, which must come through unchanged. In the expected list the number is the index of
    // the field, from 0 for the title to 6 for the description, and 64k is read as 64.
    QTest::newRow("every one") << words({"--title",
                                         "The Book",
                                         "--author=A. Writer",
                                         "--narrator",
                                         "N. Reader",
                                         "--album",
                                         "Books",
                                         "--year",
                                         "2024",
                                         "--genre",
                                         "Audiobook",
                                         "--description",
                                         "A = b; #c",
                                         "--cover",
                                         "front.jpg",
                                         "--chapter-names",
                                         "names.txt",
                                         "--no-source-chapters",
                                         "--bitrate",
                                         "64k",
                                         "--mono",
                                         "a.mp3"})
                               << "out.m4b"
                               << words({"0=The Book", "1=A. Writer", "2=N. Reader", "3=Books", "4=2024",
                                         "5=Audiobook", "6=A = b; #c"})
                               << "front.jpg"
                               << "names.txt" << true << 64 << true << nothing;
    // 320 is the upper limit and still accepted, and the number means the same with or without the
    // k. Refusing a cover is a choice that is recorded, so the column says "none" and is not left
    // empty.
    QTest::newRow("--no-cover and a bit rate without k")
        << words({"--no-cover", "--bitrate=320", "a.mp3"}) << "out.mp3" << nothing << "none" << QString()
        << false << 320 << false << nothing;
    // 40 lies within the general range of 32 to 320, although the OGG row at the end refuses it.
    // FLAC has no list of rates to check against, so the number is simply kept.
    QTest::newRow("a lossless format has no bit rate to refuse")
        << words({"--bitrate", "40", "a.mp3"}) << "out.flac" << nothing << QString() << QString() << false
        << 40 << false << nothing;
    QTest::newRow("a detail given twice")
        << words({"--title", "a", "--title", "b", "a.mp3"}) << "out.mp3" << nothing << QString() << QString()
        << false << 0 << false << words({"--title", "twice"});
    QTest::newRow("--cover with --no-cover")
        << words({"--cover", "x.jpg", "--no-cover", "a.mp3"}) << "out.mp3" << nothing << QString()
        << QString() << false << 0 << false << words({"--cover", "--no-cover"});
    QTest::newRow("a switch given a value")
        << words({"--mono=yes", "a.mp3"}) << "out.mp3" << nothing << QString() << QString() << false << 0
        << false << words({"--mono=yes"});
    // --mono is not taken as the narrator's name: as with --output, a word with two dashes cannot
    // be a separate value.
    QTest::newRow("a detail without its value")
        << words({"--narrator", "--mono", "a.mp3"}) << "out.mp3" << nothing << QString() << QString() << false
        << 0 << false << words({"--narrator"});
    // The message has to give both limits besides the value that was refused.
    QTest::newRow("a bit rate out of range")
        << words({"--bitrate", "500k", "a.mp3"}) << "out.mp3" << nothing << QString() << QString() << false
        << 0 << false << words({"--bitrate 500k", "32", "320"});
    QTest::newRow("a bit rate that is no number")
        << words({"--bitrate", "fast", "a.mp3"}) << "out.mp3" << nothing << QString() << QString() << false
        << 0 << false << words({"--bitrate fast"});
    // Whether a rate is accepted depends on the format, which is known here only from the
    // extension .ogg. The message has to offer rates that would do, 48 and 56 among them.
    QTest::newRow("a bit rate the format's encoder does not take")
        << words({"--bitrate", "40k", "a.mp3"}) << "out.ogg" << nothing << QString() << QString() << false
        << 0 << false << words({"--bitrate 40", "OGG", "48, 56"});
}

// The output is put in front of the arguments of each row. Its name is a column because the
// extension picks the format and, through it, the bit rates that are allowed.
void TestCommandLineParse::outputOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QStringList, details);
    QFETCH(QString, cover);
    QFETCH(QString, chapterNames);
    QFETCH(bool, noSourceChapters);
    QFETCH(int, bitrate);
    QFETCH(bool, mono);
    QFETCH(QStringList, error);

    const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("--output"), output} + arguments);
    // For a mistake only the form and the message are compared; the other columns of such a row
    // are just filled in.
    if (!error.isEmpty()) {
        QCOMPARE(formName(line.form), formName(CommandLine::Form::UsageError));
        for (const QString& named : std::as_const(error))
            QVERIFY2(line.error.contains(named), qPrintable(line.error));
        return;
    }
    QCOMPARE(line.error, QString());
    QCOMPARE(formName(line.form), formName(CommandLine::Form::Script));
    QCOMPARE(line.items, QStringList{QStringLiteral("a.mp3")});
    const OutputOptions& given = line.outputOptions;
    // Gathers the fields that are set, not just the expected ones, so a detail set by accident
    // fails as surely as a missing one. They come out by rising index, and a row has to list them
    // in that order.
    QStringList set;
    for (int i = 0; i < OutputDetails::kFieldCount; ++i) {
        // The number is filled in first and the value last, so a % sign in the value is not taken
        // for a place marker.
        if (given.details.isSet(OutputDetails::Field(i)))
            set << QStringLiteral("%1=%2").arg(i).arg(given.details.value(OutputDetails::Field(i)));
    }
    QCOMPARE(set, details);
    // Three cases have to stay apart: an empty optional when nothing was said, a choice of kind
    // None for --no-cover, and a choice of kind File with its path. Testing the optional first
    // keeps the other two checks from reading an absent value.
    if (cover.isEmpty())
        QVERIFY(!given.cover);
    else if (cover == QLatin1String("none"))
        QVERIFY(given.cover && given.cover->kind == CoverChoice::Kind::None);
    else
        QVERIFY(given.cover && given.cover->kind == CoverChoice::Kind::File && given.cover->file == cover);
    QCOMPARE(given.chapterNamesFile, chapterNames);
    QCOMPARE(given.noSourceChapters, noSourceChapters);
    QCOMPARE(given.bitrateKbps, bitrate);
    QCOMPARE(given.mono, mono);
}

// A target of 0 can stand for "not levelled" because it lies outside the range that is accepted.
// In the rows with an error it is only a filler.
void TestCommandLineParse::loudness_data()
{
    QTest::addColumn<QStringList>("options"); // between "--output out.mp3" and the source
    QTest::addColumn<double>("target");       // 0: not levelled
    QTest::addColumn<bool>("keepBalance");
    QTest::addColumn<QStringList>("error"); // what the error names; empty: no error

    const QStringList fine;
    QTest::newRow("not asked for") << QStringList() << 0.0 << false << fine;
    // -18 begins with a dash and is still taken as the value. Only a word with two dashes means
    // that the value is missing, as the row with --copy shows.
    QTest::newRow("speech") << words({"--loudness", "-18"}) << -18.0 << false << fine;
    QTest::newRow("broadcast, keeping the balance")
        << words({"--loudness=-23", "--loudness-mode", "all"}) << -23.0 << true << fine;
    // "file" is also what applies when no mode is given, so keepBalance is false in both cases.
    // The mode may come before the target it belongs to.
    QTest::newRow("each file, said") << words({"--loudness-mode=file", "--loudness", "-16"}) << -16.0 << false
                                     << fine;
    QTest::newRow("any value in range") << words({"--loudness", "-20.5"}) << -20.5 << false << fine;
    // -40 is accepted and -40.5 is not; at the other end -10 passes and -9 is refused.
    QTest::newRow("the range's ends") << words({"--loudness", "-40"}) << -40.0 << false << fine;
    QTest::newRow("with --reencode") << words({"--reencode", "--loudness", "-10"}) << -10.0 << false << fine;
    QTest::newRow("too loud") << words({"--loudness", "-9"}) << 0.0 << false << words({"--loudness", "-9"});
    QTest::newRow("too quiet") << words({"--loudness", "-40.5"}) << 0.0 << false << words({"-40.5"});
    QTest::newRow("not a number") << words({"--loudness", "loud"}) << 0.0 << false << words({"loud"});
    QTest::newRow("without its value")
        << words({"--loudness", "--copy"}) << 0.0 << false << words({"--loudness needs"});
    QTest::newRow("given twice") << words({"--loudness", "-18", "--loudness=-16"}) << 0.0 << false
                                 << words({"twice"});
    // Even loudness needs a re-encode, which --copy rules out, so the two are refused together
    // instead of one silently winning.
    QTest::newRow("with --copy") << words({"--copy", "--loudness", "-18"}) << 0.0 << false
                                 << words({"--copy"});
    // A mode by itself levels nothing, and it is refused instead of being ignored.
    QTest::newRow("a mode without a target")
        << words({"--loudness-mode", "all"}) << 0.0 << false << words({"--loudness-mode needs --loudness"});
    // The mode has to be written exactly, unlike the name of a format, which is accepted in small
    // or capital letters.
    QTest::newRow("an unknown mode") << words({"--loudness", "-18", "--loudness-mode", "ALL"}) << 0.0 << false
                                     << words({"ALL"});
}

// The options read into even loudness, which re-encodes.
void TestCommandLineParse::loudness()
{
    QFETCH(QStringList, options);
    QFETCH(double, target);
    QFETCH(bool, keepBalance);
    QFETCH(QStringList, error);

    const CommandLine line = CommandLine::parse(words({"--output", "out.mp3"}) + options + words({"a.mp3"}));
    if (!error.isEmpty()) {
        QCOMPARE(formName(line.form), formName(CommandLine::Form::UsageError));
        for (const QString& named : std::as_const(error))
            QVERIFY2(line.error.contains(named), qPrintable(line.error));
        return;
    }
    QCOMPARE(formName(line.form), formName(CommandLine::Form::Script));
    QCOMPARE(line.items, words({"a.mp3"}));
    // Covers both kinds of valid row: levelling is off where the target is 0 and on everywhere
    // else.
    QCOMPARE(line.levelling.on, target != 0);
    if (target == 0) {
        // Nothing in such a row asks for a re-encode, so the choice must stay open for the join to
        // make.
        QCOMPARE(choiceName(line.reencode), QString());
        return;
    }
    QCOMPARE(line.levelling.target, target);
    QCOMPARE(line.levelling.mode == Levelling::Mode::KeepBalance, keepBalance);
    // Only one row gives --reencode itself. In the others the parser has to set the choice because
    // a target was given.
    QCOMPARE(choiceName(line.reencode), QStringLiteral("yes"));
}

// 0 is what the field holds when the option is absent, and it cannot be asked for: "--jobs 0" is
// refused. The rows accept 1 and 64 and refuse 0 and 65, which marks both ends of the range.
void TestCommandLineParse::jobs_data()
{
    QTest::addColumn<QStringList>("options"); // between "--output out.flac" and the source
    QTest::addColumn<int>("jobs");            // 0: one per processor
    QTest::addColumn<QString>("error");       // what the error names; empty: no error

    QTest::newRow("not asked for") << QStringList() << 0 << QString();
    QTest::newRow("one") << words({"--jobs", "1"}) << 1 << QString();
    QTest::newRow("with =") << words({"--jobs=8"}) << 8 << QString();
    QTest::newRow("the most") << words({"--jobs", "64"}) << 64 << QString();
    QTest::newRow("none") << words({"--jobs", "0"}) << 0 << QStringLiteral("--jobs");
    QTest::newRow("too many") << words({"--jobs", "65"}) << 0 << QStringLiteral("65");
    QTest::newRow("not a number") << words({"--jobs", "all"}) << 0 << QStringLiteral("all");
    // The value has to be a whole number from end to end; reading digits up to the dot would
    // quietly give 1.
    QTest::newRow("a fraction") << words({"--jobs=1.5"}) << 0 << QStringLiteral("1.5");
    QTest::newRow("without its value")
        << words({"--jobs", "--reencode"}) << 0 << QStringLiteral("--jobs needs");
    QTest::newRow("given twice") << words({"--jobs", "2", "--jobs=3"}) << 0 << QStringLiteral("twice");
}

// How many encoders a re-encode may run at once.
void TestCommandLineParse::jobs()
{
    QFETCH(QStringList, options);
    QFETCH(int, jobs);
    QFETCH(QString, error);

    const CommandLine line = CommandLine::parse(words({"--output", "out.flac"}) + options + words({"a.mp3"}));
    // One fragment is enough for these rows, so the column is a plain string and not a list as in
    // the other tables. Empty means that the row is valid.
    if (!error.isEmpty()) {
        QCOMPARE(formName(line.form), formName(CommandLine::Form::UsageError));
        QVERIFY2(line.error.contains(error), qPrintable(line.error));
        return;
    }
    QCOMPARE(formName(line.form), formName(CommandLine::Form::Script));
    // Reached by valid rows only; for the row without the option it checks that the 0 is still in
    // place.
    QCOMPARE(line.jobs, jobs);
}

// Parsing needs no window system, so a core application without a display is enough to run these
// tests.
QTEST_GUILESS_MAIN(TestCommandLineParse)
#include "tst_commandlineparse.moc"
