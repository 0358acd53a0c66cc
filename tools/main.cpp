// hearthlark-tool: inspection commands for developers and operators.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help")) {
        QTextStream(stdout) << "usage: hearthlark-tool COMMAND [ARGS]\n"
                               "commands:\n"
                               "  version            print the version\n";
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("version")) {
        QTextStream(stdout) << HEARTHLARK_VERSION << "\n";
        return 0;
    }
    err << "hearthlark-tool: unknown command \"" << args.first() << "\"\n";
    return 2;
}
