/*
 * Reads the argument list in one pass, then checks that the join options fit together. A missing
 * or malformed value stops the pass at once with `error` set, so the other fields are then only
 * partly filled. Arguments that match no option are tried as a game link and otherwise skipped
 * without an error.
 */
#include "host/commandline.h"

#include <QUrlQuery>

namespace hl::host {

std::optional<QUrl> gameLinkFrom(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    // Ordinary words and file names also parse as relative addresses; requiring a scheme keeps
    // them out.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    if (!QUrlQuery(url).hasQueryItem(QStringLiteral("room")))
        return std::nullopt;
    return url;
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--version")) {
            cl.version = true;
        } else if (arg == QLatin1String("--grab")) {
            // The following argument is taken as the value whatever it looks like, even when it
            // starts with dashes.
            if (++i >= arguments.size()) {
                cl.error = QStringLiteral("--grab needs a file name");
                return cl;
            }
            cl.grabFile = arguments[i];
        } else if (arg == QLatin1String("--after")) {
            bool ok = false;
            // `ok` stays false when the value is missing, so one test covers a missing,
            // non-numeric or too large number. "-5" parses but is refused as negative; 0 is
            // accepted.
            cl.grabAfterMs = ++i < arguments.size() ? arguments[i].toInt(&ok) : 0;
            if (!ok || cl.grabAfterMs < 0) {
                cl.error = QStringLiteral("--after needs a number of milliseconds");
                return cl;
            }
        } else if (arg == QLatin1String("--join") || arg == QLatin1String("--name") || arg == QLatin1String("--signal")) {
            if (++i >= arguments.size()) {
                cl.error = arg + QStringLiteral(" needs a value");
                return cl;
            }
            (arg == QLatin1String("--join") ? cl.joinCode : arg == QLatin1String("--name") ? cl.joinName : cl.joinSignal) =
                arguments[i];
        } else if (arg == QLatin1String("--loopback")) {
            cl.loopback = true;
        } else if (arg == QLatin1String("--exit-on-first-frame")) {
            cl.exitOnFirstFrame = true;
        } else if (auto link = gameLinkFrom(arg); link && cl.gameLink.isEmpty()) {
            cl.gameLink = *link;
        }
        // Anything else (Qt's own options, an address without a room) is left alone.
    }
    // Checked after the loop because the options may come in any order. A name of blanks counts as
    // missing, though joinName keeps its text untrimmed.
    if (!cl.joinCode.isEmpty() && cl.joinName.trimmed().isEmpty())
        cl.error = QStringLiteral("--join needs --name with a name");
    else if (cl.joinCode.isEmpty() && (!cl.joinName.isEmpty() || !cl.joinSignal.isEmpty()))
        cl.error = QStringLiteral("--name and --signal go with --join");
    return cl;
}

} // namespace hl::host
