// The name reader and the name catalogue, each against a baseline measured in the same run:
//   BM_ReadTitle: reading one card's title (both views) from a 1080p frame, against straightening
//     the title band alone (`vsBand`: the recognizer's cost in units of the band's); `ms` per read.
//   Times are the benchmark thread's CPU time.
//   BM_CatalogueMatch: matching one read against 35,000 synthetic card names (the size of the real
//     catalogue) with the length filter and the bounded distance, against a plain scan computing
//     the whole edit distance to every name (`vsPlainScan`; at most 0.1 meets the goal). Reads are
//     names with one to three recognizer slips, and names the catalogue does not hold.
//   BM_ReadAccuracy: rendered titles (bold serif on a name bar, tilt, blur, noise) at type sizes of
//     8 to 24 frame pixels: `exact` the share read letter for letter, `named` the share the
//     catalogue names right, `ms` per read.
// Needs the recognizer in models/demo/reader (scripts/install-name-reader).
#include "recognition/worker/namecatalogue.h"
#include "recognition/worker/namereader.h"

#include "titlecard.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <ctime>
#include <iostream>
#include <random>

namespace {

using namespace hl;
using namespace hl::recognition;

const NameReader* reader()
{
    static const std::unique_ptr<NameReader> loaded = [] {
        const QDir dir(QStringLiteral(HEARTHLARK_NAME_READER_DIR));
        QFile onnx(dir.filePath(QStringLiteral("ch_PP-OCRv4_rec_infer.onnx")));
        QFile keys(dir.filePath(QStringLiteral("ppocr_keys_v1.txt")));
        if (!onnx.open(QIODevice::ReadOnly) || !keys.open(QIODevice::ReadOnly))
            return std::unique_ptr<NameReader>();
        auto result = NameReader::load(onnx.readAll(), NameReader::characterLines(keys.readAll()));
        if (auto* reader = std::get_if<std::unique_ptr<NameReader>>(&result))
            return std::move(*reader);
        return std::unique_ptr<NameReader>();
    }();
    return loaded.get();
}

// The benchmark thread's CPU time in seconds (the machine may be shared).
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Fn>
double secondsPerRun(Fn&& fn, int runs)
{
    const double start = cpuSeconds();
    for (int i = 0; i < runs; ++i)
        fn();
    return (cpuSeconds() - start) / runs;
}

void BM_ReadTitle(benchmark::State& state)
{
    if (!reader()) {
        state.SkipWithError("the text recognizer is missing: run scripts/install-name-reader");
        return;
    }
    test::TitleCardLook look;
    look.typePx = 10;
    look.frameSize = QSize(1920, 1080);
    look.angle = 4;
    const test::TitleCardFrame scene = test::titleCardFrame(QStringLiteral("Jace, the Mind Sculptor"), look);
    QString text;
    const double start = cpuSeconds();
    for (auto _ : state)
        text = reader()->readTitle(scene.frame, scene.quadPx).text;
    const double read = (cpuSeconds() - start) / double(state.iterations());
    const double band = secondsPerRun([&] { benchmark::DoNotOptimize(NameReader::titleBand(scene.frame, scene.quadPx, false)); }, 50);
    state.counters["ms"] = read * 1000;
    state.counters["bandMs"] = band * 1000;
    state.counters["vsBand"] = read / band;
    state.SetLabel(text.toStdString());
}
BENCHMARK(BM_ReadTitle)->Unit(benchmark::kMillisecond)->Iterations(20);

// Card-name-like words: syllables, some names of several words with a comma or an apostrophe.
QStringList syntheticNames(int count, std::mt19937& rng)
{
    static const char* syllables[] = {"ar", "bel", "cor", "dra", "el", "fen", "gor", "hal", "is", "jor", "ka", "lun",
                                      "mor", "nex", "or", "pra", "quel", "ran", "sil", "tor", "ul", "vex", "wyr", "zan"};
    const auto word = [&] {
        QString w;
        const int n = 1 + int(rng() % 3);
        for (int i = 0; i < n; ++i)
            w += QString::fromLatin1(syllables[rng() % std::size(syllables)]);
        w[0] = w[0].toUpper();
        return w;
    };
    QStringList names;
    QSet<QString> seen;
    while (names.size() < count) {
        QString name = word();
        const int words = int(rng() % 4);
        for (int i = 0; i < words; ++i)
            name += (i == 0 && rng() % 4 == 0 ? QStringLiteral(", ") : QStringLiteral(" ")) + word();
        if (rng() % 10 == 0)
            name += QStringLiteral("'s");
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

// A name as a recognizer might read it: one to three slips (a dropped or doubled letter, a look-
// alike, a lost space or comma).
QString misread(QString name, std::mt19937& rng)
{
    const int slips = 1 + int(rng() % 3);
    for (int i = 0; i < slips && name.size() > 2; ++i) {
        const int at = int(rng() % quint32(name.size()));
        switch (rng() % 4) {
        case 0: name.remove(at, 1); break;
        case 1: name.insert(at, name[at]); break;
        case 2: name[at] = name[at] == u'l' ? u'I' : u'e'; break;
        default: name.replace(QStringLiteral(", "), QStringLiteral(",")); break;
        }
    }
    return name;
}

void BM_CatalogueMatch(benchmark::State& state)
{
    std::mt19937 rng(7);
    const QStringList names = syntheticNames(35000, rng);
    NameCatalogue catalogue;
    catalogue.setNames(names);
    std::vector<QString> reads;
    for (int i = 0; i < 64; ++i)
        reads.push_back(i % 4 == 3 ? QStringLiteral("Grizzly Bears of the North") : misread(names[int(rng() % 35000u)], rng));

    size_t next = 0;
    int found = 0;
    const double start = cpuSeconds();
    for (auto _ : state) {
        found += catalogue.match(reads[next]).has_value() ? 1 : 0;
        next = (next + 1) % reads.size();
    }
    const double matchTime = (cpuSeconds() - start) / double(state.iterations());

    // The plain scan: every key, the whole distance table, keys made once beforehand.
    std::vector<std::u16string> keys;
    keys.reserve(size_t(names.size()));
    for (const QString& name : names)
        keys.push_back(NameCatalogue::key(name));
    const double plainTime = secondsPerRun(
        [&] {
            const std::u16string wanted = NameCatalogue::key(reads[next]);
            next = (next + 1) % reads.size();
            int best = 1 << 30;
            for (const auto& key : keys)
                best = std::min(best, NameCatalogue::distance(wanted, key, int(std::max(wanted.size(), key.size()))));
            benchmark::DoNotOptimize(best);
        },
        32);
    state.counters["ms"] = matchTime * 1000;
    state.counters["plainScanMs"] = plainTime * 1000;
    state.counters["vsPlainScan"] = matchTime / plainTime;
    state.counters["names"] = double(catalogue.size());
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_CatalogueMatch)->Unit(benchmark::kMillisecond);

void BM_ReadAccuracy(benchmark::State& state)
{
    if (!reader()) {
        state.SkipWithError("the text recognizer is missing: run scripts/install-name-reader");
        return;
    }
    const int typePx = int(state.range(0));
    const QStringList names{"Llanowar Elves", "Sol Ring", "Atraxa, Praetors' Voice", "Swords to Plowshares",
                            "Jace, the Mind Sculptor", "Will-o'-the-Wisp", "Elesh Norn, Grand Cenobite",
                            "Akroma's Will", "Birds of Paradise", "Kor Skyfisher", "Ghalta, Primal Hunger",
                            "Counterspell", "Lightning Bolt", "Thought-Knot Seer", "Teferi, Time Raveler",
                            "Craterhoof Behemoth"};
    std::mt19937 rng(11);
    NameCatalogue catalogue;
    catalogue.setNames(syntheticNames(35000, rng));
    catalogue.addNames(names);
    int exact = 0, named = 0, reads = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < names.size(); ++i) {
            test::TitleCardLook look;
            look.typePx = typePx;
            look.angle = (i % 7) - 3.0;
            look.blur = 0.4 + 0.1 * (i % 6);
            look.seed = unsigned(i + 1);
            look.manaSymbols = 1 + i % 4;
            const test::TitleCardFrame scene = test::titleCardFrame(names[i], look);
            const double start = cpuSeconds();
            const NameReader::Read read = reader()->readTitle(scene.frame, scene.quadPx);
            seconds += cpuSeconds() - start;
            const auto match = catalogue.match(read.text);
            exact += read.text == names[i] ? 1 : 0;
            named += match && match->name == names[i] ? 1 : 0;
            ++reads;
        }
    }
    state.counters["exact"] = double(exact) / reads;
    state.counters["named"] = double(named) / reads;
    state.counters["ms"] = seconds * 1000 / reads;
}
BENCHMARK(BM_ReadAccuracy)->Arg(8)->Arg(10)->Arg(12)->Arg(16)->Arg(24)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the rendered titles
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
