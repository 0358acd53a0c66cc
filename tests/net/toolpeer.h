/*
 * Runs the tool's peer command as a child process and gathers its standard output into lines that
 * a test can search while the process is still running. Commands go in through say(), and output
 * comes in only while the event loop runs, so waiting goes through pumpUntil. state() and
 * quitAndWait() combine the two: they send a command, then pump until its effect shows.
 */
#pragma once

// A `hearthlark-tool peer` process and the lines it printed, for tests and benchmarks.

#include "core/json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <functional>
#include <optional>

namespace hl::test {

// Runs the event loop until pred holds or the time is up.
inline bool pumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
        // from using a whole core.
        QThread::msleep(1);
    }
    return true;
}

class ToolPeer {
public:
    ToolPeer(const QString& toolPath, const QStringList& peerArguments)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            // Output arrives in arbitrary pieces: from "ab\ncd" the line "ab" is stored and "cd"
            // waits for its newline. Decoding whole lines also keeps multi-byte characters intact.
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
                if (line.startsWith(QLatin1String("state ")))
                    ++m_states;
                lines.append(line);
            }
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(toolPath, QStringList{QStringLiteral("peer")} + peerArguments);
    }
    ~ToolPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ToolPeer(const ToolPeer&) = delete;
    ToolPeer& operator=(const ToolPeer&) = delete;

    void say(const QString& command) { m_process.write((command + '\n').toUtf8()); }
    [[nodiscard]] bool printed(const QString& line) const { return lines.contains(line); }
    [[nodiscard]] int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(prefix);
        return n;
    }
    // The last line starting with prefix, without it.
    [[nodiscard]] std::optional<QString> last(const QString& prefix) const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->startsWith(prefix))
                return it->mid(prefix.size());
        return std::nullopt;
    }
    // Asks for the game state and waits for the answer.
    [[nodiscard]] QJsonObject state(int timeoutMs = 15000)
    {
        // The count is taken before asking, so an earlier state line cannot pass for the answer,
        // even one with identical text.
        const int before = m_states;
        say(QStringLiteral("state"));
        pumpUntil([&] { return m_states > before; }, timeoutMs);
        const auto text = last(QStringLiteral("state "));
        const auto json = text ? parseJsonText(*text) : std::nullopt;
        return json ? json->toObject() : QJsonObject{};
    }
    // Says quit, closes the input and waits; the exit code, or -1 for a crash or a hang.
    [[nodiscard]] int quitAndWait(int timeoutMs = 15000)
    {
        say(QStringLiteral("quit"));
        m_process.closeWriteChannel();
        // Waiting in the event loop lets lines printed during shutdown still reach the list.
        if (!pumpUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

    QStringList lines;

private:
    QProcess m_process;
    QByteArray m_buffer;
    int m_states = 0;
};

} // namespace hl::test
