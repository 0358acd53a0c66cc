// A real table under Xvfb: our server on loopback, two headless players sending synthetic
// pictures, and the program joined from its command line. The program's grab must show the
// players' pictures, and the players must see the program seated in the shared game.

#include "net/nettestsupport.h"
#include "net/toolpeer.h"

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using test::ToolPeer;

namespace {

// Pixels of the synthetic picture's bright half: an even grey well above the theme's dark
// surfaces (text is thinner than any block of these).
int brightGreyPixels(const QImage& image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 170 && c.red() < 240 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8)
                ++count;
        }
    }
    return count;
}

QStringList peerArguments(const QString& url, const QString& name)
{
    return {"--signal", url, "--room", "TABLE1", "--name", name, "--loopback", "--silent", "--video", "320x180@15"};
}

} // namespace

TEST(TableEndToEnd, TheProgramSeesThePlayersPicturesAndSharesTheGame)
{
    test::TestServer server;
    ASSERT_TRUE(server.start());
    ToolPeer ann(HEARTHLARK_TOOL_PATH, peerArguments(server.url(), "Ann"));
    ToolPeer bob(HEARTHLARK_TOOL_PATH, peerArguments(server.url(), "Bob"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString grab = dir.filePath("table.png");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path()); // settings of its own
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(HEARTHLARK_PATH, {"--join", "table1", "--name", "Cal", "--signal", server.url(), "--loopback",
                                    "--grab", grab, "--after", "20000"});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The program registers in the shared game; both players see it seated.
    const auto seatedNames = [](ToolPeer& peer) {
        QStringList names;
        for (const QJsonValue& p : peer.state().value("players").toArray())
            names.append(p.toObject().value("name").toString());
        names.sort();
        return names;
    };
    const QStringList everyone{"Ann", "Bob", "Cal"};
    EXPECT_TRUE(test::pumpUntil([&] { return seatedNames(ann) == everyone && seatedNames(bob) == everyone; }, 30000))
        << seatedNames(ann).join(",").toStdString();
    ann.say("roll 6");

    ASSERT_TRUE(test::pumpUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(program.exitCode(), 0);
    const QImage image(grab);
    ASSERT_FALSE(image.isNull());
    // Each remote tile shows the bright half of its player's picture.
    const int bright = brightGreyPixels(image, image.rect());
    EXPECT_GT(bright, 2 * 3000) << "bright picture pixels in the grab: " << bright;

    EXPECT_EQ(ann.quitAndWait(), 0);
    EXPECT_EQ(bob.quitAndWait(), 0);
}
