// The 3D dice on a display server (software rendering under Xvfb), each figure against a baseline
// measured in the same run:
//  - the mean frame time while ten dice are thrown, against the same window redrawing idle;
//  - the CPU of an idle window holding the dice overlay after a throw (its world made, hidden and
//    stopped), against the same window without the overlay.
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" build/release/bench/bench_dice [SECONDS]

#include "core/clock.h"
#include "dice/diceoverlaymodel.h"
#include "dice/quickdicerenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Hearthlark_DicePlugin)

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Window {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;

    // A table stand-in (a few panels), with the dice overlay over it when `dice` is given.
    Window(hl::dice::DiceOverlayModel* dice)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Hearthlark.Dice
            Rectangle {
                id: root
                property DiceOverlayModel dice
                color: "#0d0f13"
                Grid {
                    anchors.fill: parent; anchors.margins: 12; columns: 2; spacing: 12
                    Repeater { model: 4; Rectangle { width: 620; height: 380; radius: 10; color: "#151820" } }
                }
                Loader {
                    anchors.fill: parent
                    active: root.dice !== null
                    sourceComponent: DiceOverlay { model: root.dice }
                }
            })", QUrl(QStringLiteral("qrc:/dicebench/Table.qml")));
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 800);
        QObject* made = component.createWithInitialProperties({{"dice", QVariant::fromValue(dice)}});
        if (!made)
            qFatal("%s", qPrintable(component.errorString()));
        root = qobject_cast<QQuickItem*>(made);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(1280, 800));
        window->show();
        QTest::qWaitForWindowExposed(window.get());
    }
    ~Window()
    {
        delete root;
    }
};

struct FrameTime {
    double wallMs = 0; // between frames
    double cpuMs = 0;  // of the process per frame: what other loads on the machine change least
};

// Mean time per frame over `ms`, the window redrawing as fast as it can.
FrameTime frameTime(QQuickWindow& window, int ms)
{
    int frames = 0;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        ++frames;
        window.update();
    });
    window.update();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    QTest::qWait(ms);
    const double elapsed = double(timer.elapsed());
    const double used = (cpuSeconds() - cpu) * 1000;
    QObject::disconnect(connection);
    return frames ? FrameTime{elapsed / frames, used / frames} : FrameTime{-1, -1};
}

double idleCores(int seconds)
{
    QTest::qWait(1000);
    const double before = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(seconds * 1000);
    return (cpuSeconds() - before) / (double(timer.elapsed()) / 1000);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;

    // Frame time: the same window idle, then throwing ten dice, then idle again.
    FrameTime idle;
    FrameTime thrown;
    {
        Window table(nullptr);
        auto* stage = new QQuickItem(table.root);
        stage->setSize(QSizeF(1280, 800));
        hl::dice::QuickDiceRenderer renderer(*stage);
        bool ready = false;
        renderer.initialise([&](std::optional<QString> error) {
            if (error)
                qFatal("%s", qPrintable(*error));
            ready = true;
        });
        QTest::qWaitFor([&] { return ready; });
        renderer.setColours(hl::dice::diceColours(QColor("#4ea8de")));
        const FrameTime idleBefore = frameTime(*table.window, 3000);
        // The first throw compiles the shaders: measure the second.
        for (int round = 0; round < 2; ++round) {
            bool landed = false;
            renderer.roll({6, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4}}, [&](std::optional<QString>) { landed = true; });
            if (round == 1)
                thrown = frameTime(*table.window, 3000);
            QTest::qWaitFor([&] { return landed; }, 6000);
            renderer.clear();
        }
        const FrameTime idleAfter = frameTime(*table.window, 3000);
        idle = {(idleBefore.wallMs + idleAfter.wallMs) / 2, (idleBefore.cpuMs + idleAfter.cpuMs) / 2};
    }
    std::printf("frame time, idle window:          %.1f ms (%.1f ms CPU)\n", idle.wallMs, idle.cpuMs);
    std::printf("frame time, ten dice thrown:      %.1f ms (%.1f ms CPU)\n", thrown.wallMs, thrown.cpuMs);
    std::printf("ratio throw / idle:               %.2f (%.2f CPU)\n", thrown.wallMs / idle.wallMs,
                thrown.cpuMs / idle.cpuMs);

    // Idle CPU: without the overlay, with it (after a throw, so its world exists), without again.
    double without = 0;
    double with = 0;
    {
        Window table(nullptr);
        without += idleCores(seconds) / 2;
    }
    {
        hl::SystemClock clock;
        hl::dice::DiceOverlayModel model({clock, {}, {}, {}});
        Window table(&model);
        auto* stage = qobject_cast<QQuickItem*>(table.root->findChild<QObject*>(QStringLiteral("diceStage")));
        if (!stage)
            qFatal("no dice stage");
        hl::dice::QuickDiceRenderer renderer(*stage);
        bool landed = false;
        renderer.initialise([&](std::optional<QString>) {
            renderer.roll({6, {6, 6}}, [&](std::optional<QString>) { landed = true; });
        });
        QTest::qWaitFor([&] { return landed; }, 6000);
        renderer.clear();
        with = idleCores(seconds);
    }
    {
        Window table(nullptr);
        without += idleCores(seconds) / 2;
    }
    std::printf("idle CPU, no dice overlay:        %.4f cores\n", without);
    std::printf("idle CPU, dice overlay after use: %.4f cores\n", with);
    std::printf("difference:                       %+.4f cores\n", with - without);
    return 0;
}
