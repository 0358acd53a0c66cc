/*
 * Hosts a piece of QML for a test and acts as its user. load() compiles the QML and shows it in a
 * window; the lookups then find objects in it, and the input helpers send clicks and keys and
 * process pending events before returning. Requests go to a fixture server whose log can be
 * queried, and delays on the manual clock pass only when a test advances it or calls runUntil().
 * Call load() first, because the lookups and input need its window.
 */
#pragma once

// Builds the card services over the fixture service and a manual clock, loads a piece of QML that
// uses the Hearthlark.Cards views into a window offscreen, and finds items and models by
// objectName (also inside popups, which live in the window's overlay).

#include "cards/carddatabaseclient.h"
#include "cards/cardpicturecache.h"
#include "cards/cardservices.h"
#include "cards/deckimporter.h"
#include "cards/deckserviceclient.h"
#include "cards/deckstore.h"
#include "cardtestsupport.h"
#include "core/hosthttp.h"
#include "core/keyvaluestore.h"
#include "support/cardfixtureserver.h"

#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include "support/quickitems.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

class CardViewHarness {
public:
    CardViewHarness()
        : fixtures(cardFixtures()),
          cards(network, clock, fixtures.url()),
          pictures(network),
          decks(store),
          http(network, {HttpScopePattern::parse(fixtures.base() + "/api/*"), HttpScopePattern::parse(fixtures.base() + "/v3/*")}),
          deckServices(http, clock, {fixtures.url(), fixtures.url()}),
          importer(cards, deckServices, clock),
          services({cards, pictures, clock, &decks, &importer, [this](const QUrl& url) {
                        // Opening a link only records the address and reports success, so a test
                        // can check what would have been opened.
                        opened.append(url);
                        return true;
                    }})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    ~CardViewHarness()
    {
        // The root was created without an owner, and a parent item is only a visual parent, so it
        // is deleted by hand. It goes before the window, and before the engine and services it
        // uses. After a failed load it may be null, which delete accepts.
        delete root;
        window.reset();
    }

    // Loads `body` (QML objects using `services`) inside an Item of the given size; `properties`
    // are further initial properties of that Item, which `body` declares.
    void load(const QByteArray& body, int width = 420, int height = 760, QVariantMap properties = {})
    {
        // The wrapper gives the item the id root, so the body can write root.services. Since
        // services is a required property, it must be supplied at creation and cannot be set
        // afterwards.
        const QByteArray qml = "import QtQuick\nimport QtQuick.Layouts\nimport Hearthlark.Cards\n"
                               "Item {\n  id: root\n  required property CardServices services\n"
                             + body + "\n}\n";
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/cardtest/View.qml")));
        // A failed assertion leaves load() early but does not stop the calling test.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(width, height);
        properties.insert(QStringLiteral("services"), QVariant::fromValue(&services));
        QObject* object = component.createWithInitialProperties(properties);
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(object);
        ASSERT_NE(root, nullptr);
        // Without a parent item in the window the root would be neither drawn nor sent any input.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(width, height));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }

    static QQuickItem* findIn(QQuickItem* item, const QString& name) { return findItem(item, name); }

    [[nodiscard]] QQuickItem* item(const QString& name) const { return findIn(window->contentItem(), name); }
    [[nodiscard]] QQuickItem* require(const QString& name) const
    {
        QQuickItem* found = item(name);
        EXPECT_NE(found, nullptr) << "no item named " << name.toStdString();
        return found;
    }
    // A non-visual object (a view model) declared in the loaded QML.
    template <typename T>
    [[nodiscard]] T* model(const QString& name) const
    {
        // Searches the QObject tree, so it also finds objects that are not items. Before load()
        // there is no root, and the result is null with a test failure.
        T* found = root ? root->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << "no object named " << name.toStdString();
        return found;
    }

    // The item and every ancestor are visible.
    [[nodiscard]] bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        // Qt Quick already reports an item as invisible when an ancestor is hidden, so no walk
        // upwards is needed. A missing item also counts as not shown.
        return found && found->isVisible();
    }
    [[nodiscard]] QString text(const QString& name) const
    {
        QQuickItem* found = require(name);
        return found ? found->property("text").toString() : QString();
    }

    // Lets the window lay out and draw, so items sit where they will be clicked.
    void settle() const { (void)window->grabWindow(); }

    QPoint centre(QQuickItem* target) const
    {
        settle();
        // Scene coordinates match window coordinates. An item of 100 by 40 at (10, 600) directly
        // in the root gives (60, 620).
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(const QString& name)
    {
        QQuickItem* target = require(name);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre(target));
        QCoreApplication::processEvents();
    }
    // Does not lay out the window first, so take the point from centre() or after settle().
    void clickAt(QPoint scene)
    {
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, scene);
        QCoreApplication::processEvents();
    }
    void typeInto(const QString& name, const QString& text)
    {
        QQuickItem* target = require(name);
        ASSERT_NE(target, nullptr);
        if (!target->hasActiveFocus())
            target->forceActiveFocus();
        // Characters outside Latin-1 become 0 here, so only Latin-1 text can be typed.
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(window.get(), key);
        QCoreApplication::processEvents();
    }

    // Requests the fixture service saw for one path (query ignored).
    [[nodiscard]] QList<HttpSeen> requestsTo(const QString& path) const
    {
        QList<HttpSeen> seen;
        for (const HttpSeen& request : fixtures.serverConst().requests())
            if (QUrl::fromEncoded(request.target).path() == path)
                seen.append(request);
        return seen;
    }

    bool waitFor(const std::function<bool()>& done) { return test::waitFor(done); }
    // Pushes the clock through pending delays, whereas waitFor() leaves it alone. Tests that
    // measure a delay need waitFor().
    bool runUntil(const std::function<bool()>& done) { return test::runUntil(clock, done); }

    // Members are built in this order and destroyed in reverse. The server comes first because the
    // clients take its address, and the engine follows the services so that it is gone before they
    // are.
    CardFixtureServer fixtures;
    QNetworkAccessManager network;
    ManualClock clock;
    cards::CardDatabaseClient cards;
    cards::CardPictureCache pictures;
    MemoryKeyValueStore store;
    cards::DeckStore decks;
    HostHttp http;
    cards::DeckServiceClient deckServices;
    cards::DeckImporter importer;
    QList<QUrl> opened;
    cards::CardServices services;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

} // namespace hl::test
