#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// A recorded table with a written script of what happens on it (the model kit's scripted scene):
// played through the real recognition client, worker and card tracker at the tracker's own pace,
// one scan a second of video time, and scored against the changes the script expects.
namespace hl::recognition::scene {

// One change as the game log holds it: "played", "tapped", "untapped", "zoned" or "renamed".
struct LoggedEvent {
    QString kind;
    QString name;
    QString zone; // for "zoned"
    double second = 0; // video time at which it was appended
};

struct ExpectedEvent {
    QString kind;
    QString name;
    QString zone;
    double from = 0; // the window, in seconds of video, in which it must be logged
    double to = 0;
};

struct Script {
    QString video; // the video file's path
    double seconds = 0;
    std::vector<PlayArea> areas;
    QStringList baseline; // cards lying there from the start: never played
    std::vector<ExpectedEvent> expected;
};

// Reads `script.json` of the folder; the error text when it cannot.
[[nodiscard]] std::variant<Script, QString> loadScript(const QString& folder);

struct SceneRun {
    std::vector<LoggedEvent> events;
    std::vector<double> scanStarts; // video seconds at which each scan was asked for
    std::vector<int> scanMs;        // the worker's time for each scan
    int mostInFlight = 0;           // scans asked for and not yet answered, at most
    QString failure;                // why the run stopped early, or empty
};

// Plays the script's video through the models of `modelsDir` (the tracker starts at video time 0
// and stops at the end). `holdStill`: every scan sees the first frame instead, a table on which
// nothing happens. Needs a Qt application object (answers arrive through its loop).
[[nodiscard]] SceneRun play(const Script& script, const QString& modelsDir, bool holdStill = false);

struct Score {
    std::vector<ExpectedEvent> found;
    std::vector<ExpectedEvent> missing;
    std::vector<LoggedEvent> unexpected; // logged events no expected one accounts for
    int scans = 0;
    [[nodiscard]] double falsePer100Scans() const { return scans ? 100.0 * double(unexpected.size()) / scans : 0; }
};

// Each expected event takes the first logged event of its kind, name and zone inside its window
// that no earlier expected event took; every logged event left over is false.
[[nodiscard]] Score score(const Script& script, const SceneRun& run);

[[nodiscard]] QString describe(const LoggedEvent& event);
[[nodiscard]] QString describe(const ExpectedEvent& event);

} // namespace hl::recognition::scene
