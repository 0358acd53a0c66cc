// The icon set: every name of the list is built in and draws in exactly the tint it is given, at the
// device pixel ratio asked for; unknown names draw nothing and warn once; HlIcon shows it in a window.
#include "ui/iconset.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// The HlIcon test imports Hearthlark.Ui from a string at run time, so nothing else in this test
// refers to the static plugin. This line links it in.
Q_IMPORT_QML_PLUGIN(Hearthlark_UiPlugin)

using hl::ui::IconSet;

namespace {

// The names of the icon list, in its order.
QStringList listedNames()
{
    QFile file(QStringLiteral(HEARTHLARK_ICON_LIST));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << HEARTHLARK_ICON_LIST;
    QStringList names;
    // Blank lines and lines starting with # are skipped, and only the first word of the rest
    // counts: "plus   some note" gives "plus".
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
            names.append(trimmed.split(QRegularExpression(QStringLiteral("\\s+"))).first());
    }
    return names;
}

// Each covered pixel adds to covered and then to at most one of the other two. A partly covered
// pixel in the right colour shows up in covered alone, so opaqueInTint and strays need not add up
// to covered.
struct TintCheck {
    int opaqueInTint = 0; // fully covered pixels, exactly the tint
    int strays = 0; // covered pixels of another colour
    int covered = 0;
};

// Every pixel the icon covers must be the tint; edge pixels (partial coverage) may be off by the
// rounding of premultiplied alpha.
TintCheck checkTint(const QImage& image, const QColor& tint)
{
    TintCheck check;
    // ARGB32 keeps colour channels that are not multiplied by alpha, so they can be compared with
    // the tint directly even at half-covered edges.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb p = plain.pixel(x, y);
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            ++check.covered;
            // The fainter the pixel, the more its colour suffers from rounding: alpha 255 allows
            // no difference, alpha 128 allows 2 + 1 = 3 and alpha 10 allows 2 + 25 = 27. At alpha
            // 1 the limit is 257, so any colour passes. Fully transparent pixels were skipped
            // above, which also keeps the division from meeting zero.
            const int tolerance = a == 255 ? 0 : 2 + 255 / a;
            const bool sameColour = std::abs(qRed(p) - tint.red()) <= tolerance && std::abs(qGreen(p) - tint.green()) <= tolerance
                                 && std::abs(qBlue(p) - tint.blue()) <= tolerance;
            if (!sameColour)
                ++check.strays;
            else if (a == 255)
                ++check.opaqueInTint;
        }
    return check;
}

// Counts the warnings Qt logs while it lives.
class WarningCounter {
public:
    // Starts again from zero and keeps the handler that was in place, for the destructor to put
    // back. While the counter lives, messages of other types are swallowed and nothing is printed.
    WarningCounter()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtWarningMsg)
                ++s_count;
        });
    }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    [[nodiscard]] int count() const { return s_count; }

private:
    // Static because Qt takes a plain function pointer as handler: the lambda can capture nothing
    // and so cannot reach an object. Two counters alive together would share this number.
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

} // namespace

TEST(IconSet, BuildsInExactlyTheListedNames)
{
    QStringList listed = listedNames();
    // A floor on the length, so that an unreadable or empty list cannot pass by matching an
    // equally empty set of names.
    ASSERT_GE(listed.size(), 30);
    QStringList built = IconSet::names();
    listed.sort();
    built.sort();
    // Both sides are sorted first, so order does not matter, but a name that is missing, extra or
    // doubled on one side does. Joined into one string, a failure prints the names in full.
    EXPECT_EQ(built.join(' ').toStdString(), listed.join(' ').toStdString());
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Hearthlark/Ui/icons/LICENSE"))) << "the icons' licence ships with them";
}

TEST(IconSet, EveryListedIconDrawsInTheTintOnly)
{
    const QColor tints[] = {QColor("#e5484d"), QColor("#e8eaf0"), QColor(0, 0, 255)};
    for (const QString& name : listedNames())
        for (const QColor& tint : tints) {
            SCOPED_TRACE((name + " " + tint.name()).toStdString());
            const QImage image = IconSet::render(name, tint, QSize(24, 24));
            // An assertion, not an expectation: the pixel checks below mean nothing on a null
            // image, so the test ends here.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(24, 24));
            const TintCheck check = checkTint(image, tint);
            EXPECT_GT(check.opaqueInTint, 0) << "no pixel drawn in the tint";
            EXPECT_EQ(check.strays, 0) << "pixels of another colour";
            EXPECT_LT(check.covered, 24 * 24) << "an outline icon leaves gaps";
        }
}

TEST(IconSet, DrawsAtTheDevicePixelRatio)
{
    const QImage one = IconSet::render(QStringLiteral("x"), Qt::white, QSize(16, 16), 1.0);
    // The size passed is in device pixels: 32 pixels at ratio 2.0 make an icon of 16 logical
    // units.
    const QImage two = IconSet::render(QStringLiteral("x"), Qt::white, QSize(32, 32), 2.0);
    EXPECT_EQ(two.size(), QSize(32, 32));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(16, 16));
    // Drawn anew at the device size, not scaled up from the logical size: the same pixels as a
    // drawing at 32 pixels, not the blurred double of the 16-pixel one.
    const QImage direct = IconSet::render(QStringLiteral("x"), Qt::white, QSize(32, 32), 1.0);
    EXPECT_TRUE(std::equal(two.constBits(), two.constBits() + two.sizeInBytes(), direct.constBits()));
    const QImage scaled = one.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scaled image is brought to the same format first, since a raw byte comparison would
    // otherwise find a difference in layout alone.
    EXPECT_FALSE(std::equal(two.constBits(), two.constBits() + two.sizeInBytes(), scaled.convertToFormat(two.format()).constBits()));
}

TEST(IconSet, UnknownNamesDrawNothingAndWarnOnce)
{
    WarningCounter warnings;
    // Near misses of real names: wrong case, a path out of the folder, a folder prefix, a file
    // suffix, and the licence file that lies beside the icons. Each goes through both has and
    // render, yet the count below is six, so a name warns once and not once per call.
    for (const char* name : {"no-such-icon", "Copy", "../qmldir", "icons/x", "x.svg", "LICENSE"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IconSet::has(QString::fromLatin1(name)));
        EXPECT_TRUE(IconSet::render(QString::fromLatin1(name), Qt::red, QSize(16, 16)).isNull());
    }
    EXPECT_EQ(warnings.count(), 6);
    EXPECT_TRUE(IconSet::render(QStringLiteral("no-such-icon"), Qt::red, QSize(16, 16)).isNull());
    EXPECT_EQ(warnings.count(), 6) << "a second use of the same name warns no more";
    // An empty name and an empty size also give a null image, but quietly.
    EXPECT_TRUE(IconSet::render(QString(), Qt::red, QSize(16, 16)).isNull());
    EXPECT_TRUE(IconSet::render(QStringLiteral("x"), Qt::red, QSize(0, 0)).isNull());
    EXPECT_EQ(warnings.count(), 6) << "no name is not an unknown name";
}

TEST(HlIcon, DrawsTheNamedIconInItsColourInAWindow)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Hearthlark.Ui
      Rectangle {
        width: 120; height: 40; color: "white"
        property string second: "no-such-icon"
        HlIcon { objectName: "a"; x: 4; y: 4; name: "plus"; color: "#e5484d"; size: 24 }
        HlIcon { objectName: "b"; x: 44; y: 4; name: parent.second; color: "#e5484d"; size: 24 }
      }
    )",
                      QUrl(QStringLiteral("qrc:/icontest/View.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Created before the root object, so it is destroyed after it: locals go in reverse order, the
    // item first, then its window, then the component and the engine.
    auto window = std::make_unique<QQuickWindow>();
    window->resize(120, 40);
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(object.get());
    // The component's root is a bare Rectangle without a window. It is drawn only once it hangs
    // below the window's content item.
    root->setParentItem(window->contentItem());
    window->show();
    // The window must be exposed before its picture is grabbed, or there may be no rendered
    // content to read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(root->findChild<QQuickItem*>("a")->implicitWidth(), 24);

    // Collects the distinct colours in an area. QRect's bottom and right are inclusive, so the
    // area at 44, 4 of size 24 covers x 44 to 67 and y 4 to 27. Alpha is forced to opaque so that
    // only red, green and blue decide whether two pixels are equal.
    const auto colours = [&](QRect area) {
        const QImage shot = window->grabWindow();
        QSet<QRgb> seen;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                seen.insert(shot.pixel(x, y) | 0xff000000u);
        return seen;
    };
    // The plus's centre is the tint; the unknown name leaves the background as it was.
    const QImage shot = window->grabWindow();
    // The first icon starts at 4, 4 and is 24 wide, so its centre is 4 + 12 = 16 both ways.
    EXPECT_EQ(shot.pixelColor(16, 16), QColor("#e5484d"));
    EXPECT_EQ(colours(QRect(44, 4, 24, 24)), QSet<QRgb>{qRgb(255, 255, 255)});

    // Goes from one unknown name to another and then to a listed one, to show that an icon which
    // drew nothing recovers when its name changes.
    root->setProperty("second", "minus-not-listed");
    root->setProperty("second", "x");
    QCoreApplication::processEvents();
    // Only asks that the tint is among the colours, since edge pixels blend with the white
    // background.
    EXPECT_TRUE(colours(QRect(44, 4, 24, 24)).contains(qRgb(0xe5, 0x48, 0x4d)));
}
