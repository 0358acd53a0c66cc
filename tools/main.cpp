// hearthlark-tool: inspection commands for developers and operators.
#include "tools/commands.h"

#include <QCoreApplication>
#include <QTextStream>

namespace hl::tools {
namespace {

// Takes an argument list it ignores, because each entry of kCommands has to fit the signature of
// Command::run.
int runVersion(const QStringList&)
{
    QTextStream(stdout) << HEARTHLARK_VERSION << "\n";
    return 0;
}

// Each command registers here with one line.
const Command kCommands[] = {
    {"version", "version                     print the version", runVersion},
    {"fold", "fold [--log] FILE|-         fold a saved game document, print its state or log", runFold},
    {"deck-parse", "deck-parse FILE|-           read a decklist offline, print its name, entries and commanders", runDeckParse},
    {"peer", "peer --signal URL --room CODE --name NAME   join a room headless as a player (--help)", runPeer},
    {"identify", "identify IMAGE --models DIR --point X,Y [--quad ...] [--names FILE] [--deck FILE]   name the card at a point, print the result", runIdentify},
    {"track", "track VIDEO --models DIR [--names FILE] [--areas FILE]   follow the cards of a video, print each change as JSON", runTrack},
};

} // namespace
} // namespace hl::tools

int main(int argc, char** argv)
{
    // Created before any command runs, since identify and peer wait in Qt's event loop.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Asking for help is a success and prints to standard output. Giving no command is an error,
    // so the same text goes to standard error with status 2.
    if (args.isEmpty() || args.first() == QLatin1String("--help")) {
        QTextStream out(args.isEmpty() ? stderr : stdout);
        out << "usage: hearthlark-tool COMMAND [ARGS]\ncommands:\n";
        for (const auto& c : hl::tools::kCommands)
            out << "  " << c.usage << "\n";
        return args.isEmpty() ? 2 : 0;
    }
    // The name must match exactly. The command gets what follows it, so "fold --log g.json" calls
    // runFold with "--log" and "g.json", and its return value becomes the exit status.
    for (const auto& c : hl::tools::kCommands)
        if (args.first() == QLatin1String(c.name))
            return c.run(args.mid(1));
    QTextStream(stderr) << "hearthlark-tool: unknown command \"" << args.first() << "\"\n";
    return 2;
}
