#include "CommandLine.h"

#include <QTest>

namespace {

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

// An optional choice as the table writes it: "" for none, "yes" or "no".
QString choiceName(const std::optional<bool>& choice)
{
    if (!choice)
        return QString();
    return *choice ? QStringLiteral("yes") : QStringLiteral("no");
}

QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

} // namespace

Q_DECLARE_METATYPE(CommandLine::Form)

class TestCommandLineParse final : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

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

    const QString none;
    const QStringList nothing;

    QTest::newRow("no arguments") << QStringList() << Form::None << none << none << nothing << none << none
                                  << none << nothing;

    // The list form: the arguments as they are, single-dash words and a lone "--" among them.
    QTest::newRow("list form") << words({"a.mp3", "my folder", "-v", "--", "b.mp3"}) << Form::List << none
                               << none << words({"a.mp3", "my folder", "-v", "--", "b.mp3"}) << none << none
                               << none << nothing;
    QTest::newRow("list form keeps an empty argument")
        << words({"", "a.mp3"}) << Form::List << none << none << words({"", "a.mp3"}) << none << none << none
        << nothing;

    // The paired form.
    QTest::newRow("paired form") << words({"-input", "list.txt", "-output", "out.mp3"}) << Form::Paired
                                 << QStringLiteral("list.txt") << QStringLiteral("out.mp3") << nothing << none
                                 << none << none << nothing;
    QTest::newRow("paired form joins the words of unquoted paths")
        << words({"-input", "/my", "lists/a", "list.txt", "-output", "/joined", "audio.mp3"}) << Form::Paired
        << QStringLiteral("/my lists/a list.txt") << QStringLiteral("/joined audio.mp3") << nothing << none
        << none << none << nothing;
    QTest::newRow("keywords count only as whole arguments")
        << words({"-input", "a -output b/x-input.txt", "-output", "c", "-input-d.mp3"}) << Form::Paired
        << QStringLiteral("a -output b/x-input.txt") << QStringLiteral("c -input-d.mp3") << nothing << none
        << none << none << nothing;
    QTest::newRow("long options are words of the paired form's paths")
        << words({"-input", "list.txt", "-output", "out", "--reencode.mp3"}) << Form::Paired
        << QStringLiteral("list.txt") << QStringLiteral("out --reencode.mp3") << nothing << none << none
        << none << nothing;
    QTest::newRow("-input=LIST is no keyword")
        << words({"-input=list.txt", "-output", "out.mp3"}) << Form::List << none << none
        << words({"-input=list.txt", "-output", "out.mp3"}) << none << none << none << nothing;

    // The form for scripts.
    QTest::newRow("script form") << words({"--output", "out.mp3", "a.mp3", "my folder"}) << Form::Script
                                 << none << QStringLiteral("out.mp3") << words({"a.mp3", "my folder"}) << none
                                 << none << none << nothing;
    QTest::newRow("script form with every option")
        << words({"--output", "book.m4b", "--format", "M4B", "--reencode", "--no-chapters", "a.mp3"})
        << Form::Script << none << QStringLiteral("book.m4b") << words({"a.mp3"}) << QStringLiteral("M4B")
        << QStringLiteral("yes") << QStringLiteral("no") << nothing;
    QTest::newRow("--copy and --chapters")
        << words({"--copy", "--chapters", "--output", "out.mp3", "a.mp3"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"a.mp3"}) << none << QStringLiteral("no")
        << QStringLiteral("yes") << nothing;
    QTest::newRow("--output=FILE and --format=NAME")
        << words({"--output=my out=1.mp3", "--format=mp3", "a.mp3"}) << Form::Script << none
        << QStringLiteral("my out=1.mp3") << words({"a.mp3"}) << QStringLiteral("mp3") << none << none
        << nothing;
    QTest::newRow("options between sources")
        << words({"a.mp3", "--output", "out.mp3", "b.mp3", "--copy", "c.mp3"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"a.mp3", "b.mp3", "c.mp3"}) << none << QStringLiteral("no")
        << none << nothing;
    QTest::newRow("-- ends the options")
        << words({"--output", "out.mp3", "--", "--reencode", "--", "-x"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"--reencode", "--", "-x"}) << none << none << none << nothing;
    QTest::newRow("a choice given twice")
        << words({"--reencode", "--output", "out.mp3", "--reencode", "a.mp3"}) << Form::Script << none
        << QStringLiteral("out.mp3") << words({"a.mp3"}) << none << QStringLiteral("yes") << none << nothing;

    // --help and --version answer whatever else is given (bar a mistake); help first.
    QTest::newRow("--help") << words({"--help"}) << Form::Help << none << none << nothing << none << none
                            << none << nothing;
    QTest::newRow("--help without the form's other needs")
        << words({"a.mp3", "--reencode", "--help"}) << Form::Help << none << none << nothing << none << none
        << none << nothing;
    QTest::newRow("--version") << words({"--version"}) << Form::Version << none << none << nothing << none
                               << none << none << nothing;
    QTest::newRow("--help and --version") << words({"--version", "--help"}) << Form::Help << none << none
                                          << nothing << none << none << none << nothing;

    // Mistakes of use name the option.
    QTest::newRow("unknown option") << words({"--output", "out.mp3", "--louder", "a.mp3"}) << Form::UsageError
                                    << none << none << nothing << none << none << none << words({"--louder"});
    QTest::newRow("unknown option with a value")
        << words({"--volume=3", "a.mp3"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--volume"});
    QTest::newRow("unknown option after a valid script form")
        << words({"--output", "out.mp3", "a.mp3", "--help-me"}) << Form::UsageError << none << none << nothing
        << none << none << none << words({"--help-me"});
    QTest::newRow("--output at the end") << words({"a.mp3", "--output"}) << Form::UsageError << none << none
                                         << nothing << none << none << none << words({"--output"});
    QTest::newRow("--output=") << words({"--output=", "a.mp3"}) << Form::UsageError << none << none << nothing
                               << none << none << none << words({"--output"});
    QTest::newRow("--output with an empty argument")
        << words({"--output", "", "a.mp3"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--output"});
    QTest::newRow("--format at the end")
        << words({"--output", "out.mp3", "a.mp3", "--format"}) << Form::UsageError << none << none << nothing
        << none << none << none << words({"--format"});
    QTest::newRow("--format=") << words({"--output", "out.mp3", "--format=", "a.mp3"}) << Form::UsageError
                               << none << none << nothing << none << none << none << words({"--format"});
    QTest::newRow("no --output") << words({"--reencode", "a.mp3"}) << Form::UsageError << none << none
                                 << nothing << none << none << none << words({"--output"});
    QTest::newRow("no sources") << words({"--output", "out.mp3", "--copy"}) << Form::UsageError << none
                                << none << nothing << none << none << none << words({"no files"});
    QTest::newRow("no sources after --") << words({"--output", "out.mp3", "--"}) << Form::UsageError << none
                                         << none << nothing << none << none << none << words({"no files"});
    // Opposite choices are refused, in either order, rather than the last one winning.
    QTest::newRow("--reencode with --copy")
        << words({"--output", "out.mp3", "--reencode", "--copy", "a.mp3"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--reencode", "--copy"});
    QTest::newRow("--copy with --reencode")
        << words({"--copy", "--output", "out.mp3", "a.mp3", "--reencode"}) << Form::UsageError << none << none
        << nothing << none << none << none << words({"--reencode", "--copy"});
    QTest::newRow("--chapters with --no-chapters")
        << words({"--output", "out.mp3", "--no-chapters", "--chapters", "a.mp3"}) << Form::UsageError << none
        << none << nothing << none << none << none << words({"--chapters", "--no-chapters"});
    QTest::newRow("a mistake outweighs --help")
        << words({"--help", "--louder"}) << Form::UsageError << none << none << nothing << none << none
        << none << words({"--louder"});
}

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
        return;
    }
    QCOMPARE(line.error, QString());
    // The answers need nothing else.
    if (form == CommandLine::Form::Help || form == CommandLine::Form::Version)
        return;
    QCOMPARE(line.input, input);
    QCOMPARE(line.output, output);
    QCOMPARE(line.items, items);
    QCOMPARE(line.format, format);
    QCOMPARE(choiceName(line.reencode), reencode);
    QCOMPARE(choiceName(line.chapters), chapters);
}

QTEST_GUILESS_MAIN(TestCommandLineParse)
#include "tst_commandlineparse.moc"
