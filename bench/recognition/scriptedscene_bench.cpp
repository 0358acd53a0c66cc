// Card tracking on the model kit's scripted scene (tests/recognition/fixtures/scripted-scene):
// the video played through the real recognition client, worker, track table and card tracker with
// the committed demo models, one scan a second of video time. Prints the scripted changes logged
// in their windows, the false events per 100 scans and the scan times.
// Baseline measured in the same run: the same tracking over the scene's first frame held still
// for as many scans (a table on which nothing happens: its false events and scan times).
//
//   bench_scripted_scene [MODELS_DIR] [SCENE_DIR]
#include "scriptedscene.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace hl::recognition::scene;

namespace {

double percentile(std::vector<int> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString models = args.size() > 1 ? args[1] : QStringLiteral(HEARTHLARK_DEMO_MODELS_DIR);
    const QString folder = args.size() > 2 ? args[2] : QStringLiteral(HEARTHLARK_SCRIPTED_SCENE_DIR);
    QTextStream out(stdout);
    const auto loaded = loadScript(folder);
    if (const auto* error = std::get_if<QString>(&loaded))
        return out << "bench_scripted_scene: " << *error << "\n", 1;
    const Script& script = std::get<Script>(loaded);

    const SceneRun still = play(script, models, true);
    const SceneRun scene = play(script, models);
    for (const SceneRun* run : {&still, &scene})
        if (!run->failure.isEmpty())
            return out << "bench_scripted_scene: " << run->failure << "\n", 1;
    const Score s = score(script, scene);
    const Score base = score(Script{script.video, script.seconds, {}, {}, {}}, still);

    out << "scripted scene (" << script.seconds << " s, " << s.scans << " scans, models " << models << ")\n";
    for (const ExpectedEvent& e : s.missing)
        out << "  missing: " << describe(e) << "\n";
    for (const LoggedEvent& e : s.unexpected)
        out << "  false:   " << describe(e) << "\n";
    out << QStringLiteral("scripted changes logged in their windows: %1/%2 (%3)\n")
               .arg(s.found.size())
               .arg(script.expected.size())
               .arg(s.missing.empty() ? QStringLiteral("all") : QStringLiteral("NOT ALL"));
    out << QStringLiteral("false events: %1 in %2 scans = %3 per 100 scans (goal at most 1); "
                          "still table baseline: %4 in %5 scans = %6 per 100 scans\n")
               .arg(s.unexpected.size())
               .arg(s.scans)
               .arg(s.falsePer100Scans(), 0, 'f', 2)
               .arg(base.unexpected.size())
               .arg(base.scans)
               .arg(base.falsePer100Scans(), 0, 'f', 2);
    const double sceneMedian = percentile(scene.scanMs, 0.5);
    const double stillMedian = percentile(still.scanMs, 0.5);
    out << QStringLiteral("scan ms: median %1, p90 %2, max %3; still table median %4 (ratio %5); "
                          "a scan a second leaves %6% of the interval busy\n")
               .arg(sceneMedian)
               .arg(percentile(scene.scanMs, 0.9))
               .arg(percentile(scene.scanMs, 1.0))
               .arg(stillMedian)
               .arg(stillMedian > 0 ? sceneMedian / stillMedian : 0, 0, 'f', 2)
               .arg(sceneMedian / 10, 0, 'f', 1);
    return s.missing.empty() && s.falsePer100Scans() <= 1.0 ? 0 : 2;
}
