#pragma once

// Loads a piece of QML using the Hearthlark.Table views into a window offscreen, over a table
// model of real game documents, and finds items by objectName (also inside popups, which live in
// the window's overlay).

#include "support/qmlwindow.h"
#include "support/quickitems.h"
#include "support/soon.h"
#include "table/tablemodel.h"
#include "video/trackref.h"
#include "tabletestsupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

class TableViewHarness {
public:
    // The first player is the own one.
    explicit TableViewHarness(const QStringList& players = {"a", "b", "c"})
    {
        for (const QString& id : players)
            table.seat(id, "P" + id);
        model = std::make_unique<table::TableModel>(table[players.first()], table.coalescer, players.first());
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // Loads `body` (QML objects using `root.table`) inside an Item filling the window.
    void load(const QByteArray& body, int width = 1216, int height = 716)
    {
        const QByteArray qml = "import QtQuick\nimport Hearthlark.Table\n"
                               "Item {\n  id: root\n  required property TableModel table\n"
                             + body + "\n}\n";
        view.load(engine, qml, QUrl(QStringLiteral("qrc:/tabletest/View.qml")),
                  {{QStringLiteral("table"), QVariant::fromValue(model.get())}}, QSize(width, height));
        window = view.window.get();
        root = view.root;
    }

    [[nodiscard]] QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    [[nodiscard]] QQuickItem* require(const QString& name) const
    {
        QQuickItem* found = item(name);
        EXPECT_NE(found, nullptr) << "no item named " << name.toStdString();
        return found;
    }
    // An item inside a player's tile.
    [[nodiscard]] QQuickItem* inTile(const QString& playerId, const QString& name) const
    {
        QQuickItem* found = findItem(require("playerTile-" + playerId), name);
        EXPECT_NE(found, nullptr) << "no item named " << name.toStdString() << " in tile " << playerId.toStdString();
        return found;
    }
    // A non-visual object (a popup) declared in the loaded QML.
    [[nodiscard]] QObject* object(const QString& name) const
    {
        QObject* found = root ? root->findChild<QObject*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << "no object named " << name.toStdString();
        return found;
    }

    // The item and every ancestor are visible.
    [[nodiscard]] static bool shown(const QQuickItem* item) { return item && item->isVisible(); }
    [[nodiscard]] bool shown(const QString& name) const { return shown(item(name)); }

    // Lets the window lay out and draw, so items sit where they will be clicked.
    void settle() const { (void)window->grabWindow(); }

    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(target, nullptr);
        settle();
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window, button, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    void click(const QString& name) { click(require(name)); }
    void clickAt(QPoint scene, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(window, button, Qt::NoModifier, scene);
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(window, key);
        QCoreApplication::processEvents();
    }

    GameTable table;
    std::unique_ptr<table::TableModel> model;
    QQmlEngine engine;
    QmlWindow view;
    QQuickWindow* window = nullptr;
    QQuickItem* root = nullptr;
};

// Delivers frames until the player's tile shows them.
inline bool showFrames(TableViewHarness& h, const QString& playerId, media::VideoTrack& track,
                const media::VideoFrame& frame)
{
    QQuickItem* picture = h.inTile(playerId, "tilePicture");
    return QTest::qWaitFor(
        [&] {
            track.deliver(frame);
            QCoreApplication::processEvents();
            h.table.clock.advance(40);
            return picture && picture->property("pictureSize").toSize() == QSize(frame.width(), frame.height());
        },
        5000);
}

// Makes the own tile show a picture of the given size.
struct OwnPicture {
    OwnPicture(TableViewHarness& h, int width, int height)
        : track(std::make_shared<media::VideoTrack>()), ref(track, h.table.coalescer)
    {
        h.model->setOwnVideo(&ref);
        shown = showFrames(h, h.model->ownId(), *track, solidFrame(width, height));
    }
    std::shared_ptr<media::VideoTrack> track;
    video::TrackRef ref;
    bool shown = false;
};

} // namespace hl::test
