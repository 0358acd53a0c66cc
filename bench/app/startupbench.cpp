// Start-up of the program, from process start to the lobby's first rendered frame, as a ratio to the
// smallest Qt Quick window measured in the same run. Both programs print "first frame" the moment
// their first frame is on screen, then exit; runs alternate so that both see the same machine
// state.
//
//   bench_startup [RUNS]      (default 15; QT_QPA_PLATFORM defaults to offscreen)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Milliseconds from the start of the process to its "first frame" line; -1 when it fails.
double runOnce(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    double ms = -1;
    QByteArray said;
    while (ms < 0 && process.waitForReadyRead(60000)) {
        said += process.readAll();
        if (said.contains("first frame\n"))
            ms = double(timer.nsecsElapsed()) / 1e6;
    }
    // The time the program takes to end is not start-up; it must still end well.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString baseline = dir + QStringLiteral("/bench_minimal_window");
    const QString program = QStringLiteral(HEARTHLARK_BIN) + QStringLiteral("/hearthlark");

    // One warm-up run each fills the page cache and the QML disk cache.
    runOnce(baseline, {});
    runOnce(program, {QStringLiteral("--exit-on-first-frame")});
    std::vector<double> base;
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        base.push_back(runOnce(baseline, {}));
        ours.push_back(runOnce(program, {QStringLiteral("--exit-on-first-frame")}));
        if (base.back() < 0 || ours.back() < 0) {
            QTextStream(stderr) << "bench_startup: a program failed to start or exit\n";
            return 1;
        }
    }
    const double b = median(base);
    const double o = median(ours);
    QTextStream out(stdout);
    out << "platform: " << qgetenv("QT_QPA_PLATFORM") << ", runs: " << runs << "\n";
    out << "minimal Qt Quick window, median ms: " << b << "\n";
    out << "hearthlark lobby, median ms:        " << o << "\n";
    out << "ratio (goal <= 1.5):                " << o / b << "\n";
    return 0;
}
