// Runs the built hearthlark-tool's fold command on fixture files.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The -1 default stands for a run that never started, so a comparison with 0 or 2 fails instead of
// passing by accident.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    // HEARTHLARK_TOOL has to be a string literal for QStringLiteral. "fold" goes in front of the
    // arguments, so an empty list runs the bare command.
    process.start(QStringLiteral(HEARTHLARK_TOOL), QStringList{"fold"} + args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing the channel gives the tool its end of input. Without it, a run that reads "-" would
    // wait for more bytes until the timeout below.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // A crash has no meaningful exit code and is reported as -1, like a failed start.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString fixture(const char* name)
{
    return QStringLiteral(HEARTHLARK_FIXTURES "/") + QLatin1String(name);
}

QByteArray readFixture(const char* name)
{
    // A file that cannot be opened reads as empty bytes, so a missing fixture shows up only
    // through the comparison that uses it.
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(FoldTool, PrintsTheLogAsPlainSentences)
{
    const ToolRun run = runTool({"--log", fixture("fold-game.json")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out).toStdString(),
              QString::fromUtf8(readFixture("fold-game.log")).toStdString());
}

TEST(FoldTool, PrintsTheGameStateFromAFileOrStandardInput)
{
    const ToolRun fromFile = runTool({fixture("fold-game.json")});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    const ToolRun fromStdin = runTool({"-"}, readFixture("fold-game.json"));
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    EXPECT_EQ(fromFile.out, fromStdin.out);

    const QJsonObject state = QJsonDocument::fromJson(fromFile.out).object();
    const QJsonArray players = state.value("players").toArray();
    ASSERT_EQ(players.size(), 3);
    const QJsonObject bob = players.at(1).toObject();
    EXPECT_EQ(bob.value("id").toString(), "b");
    EXPECT_EQ(bob.value("life").toDouble(), 32);
    EXPECT_EQ(bob.value("cmdr").toObject().value("c").toArray(), (QJsonArray{5, 0}));
    EXPECT_EQ(players.at(0).toObject().value("life").toDouble(), 40); // the retracted gain
    EXPECT_EQ(players.at(2).toObject().value("tax").toArray(), (QJsonArray{1, 0}));
    EXPECT_EQ(state.value("turn").toObject(), (QJsonObject{{"player", "a"}, {"number", 1}}));
    EXPECT_EQ(state.value("monarch").toString(), "c");
    EXPECT_EQ(state.value("day").toString(), "night");
    // With three players, c has one vote out of the two needed, which is why all three are still
    // in `players` above.
    EXPECT_EQ(state.value("kicks").toObject(),
              (QJsonObject{{"c", QJsonObject{{"voters", QJsonArray{"b"}}, {"needed", 2}}}}));
    EXPECT_EQ(state.value("log").toArray().size(), 9);
    // One log line can stand for several events: this one merges three and lists their ids in
    // order.
    const QJsonObject plays = state.value("log").toArray().at(3).toObject();
    EXPECT_EQ(plays.value("ids").toArray(), (QJsonArray{"e06", "e07", "e08"}));
    EXPECT_EQ(state.value("cardCounters").toArray().size(), 1);
    EXPECT_EQ(state.value("virtualCards").toArray().at(0).toObject().value("name").toString(),
              "Sol Ring");
    EXPECT_TRUE(state.value("boards").toObject().contains("c"));
}

TEST(FoldTool, AnEmptyObjectIsAnEmptyGame)
{
    // Every field of the saved document is optional. Starting life falls back to 40.
    const ToolRun run = runTool({"-"}, "{}");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject state = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(state.value("startingLife").toDouble(), 40);
    EXPECT_TRUE(state.value("players").toArray().isEmpty());
}

TEST(FoldTool, RejectsWhatIsNotASavedDocument)
{
    // The rows cover broken or empty JSON, a top level that is not an object, and fields of the
    // wrong type. An array is refused for `players` too. The last four are argument errors: an
    // unreadable file, no operand, an unknown option and two operands.
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"-"}, "{\"events\": ["},
        {{"-"}, ""},
        {{"-"}, "[]"},
        {{"-"}, "\"text\""},
        {{"-"}, "{\"events\": 5}"},
        {{"-"}, "{\"players\": []}"},
        {{"-"}, "{\"boards\": 1}"},
        {{"-"}, "{\"cardCounters\": \"x\"}"},
        {{"-"}, "{\"virtualCards\": true}"},
        {{fixture("no-such-file.json")}, {}},
        {{}, {}},
        {{"--bogus", "-"}, "{}"},
        {{"a.json", "b.json"}, {}},
    };
    for (const auto& [args, input] : cases) {
        const ToolRun run = runTool(args, input);
        // Bad input and bad arguments end alike: exit code 2, a prefixed message on standard error
        // and nothing on standard output.
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString() << " <- " << input.toStdString();
        EXPECT_TRUE(run.err.startsWith("hearthlark-tool fold: ")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}
