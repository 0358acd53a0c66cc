/*
 * Gives a test a running program window whose storage, clock, services and output folder belong to
 * the test. Constructing the harness calls start(), which fills the host options from the members
 * and normally returns once the window is exposed and the media exists. Lookups search the item
 * tree from root(); clicks, typing and property reads build on them and turn a missing item into a
 * test failure. The window receives raw pointers to members, so those have to outlive it.
 */
#pragma once

// Drives the real window and interface offscreen: builds the host window over an in-memory store
// and a manual clock, finds items by objectName, clicks and types.

#include "core/clock.h"
#include "core/keyvaluestore.h"
#include "host/hostwindow.h"
#include "host/nativeservices.h"

#include "net/audiobackend.h"
#include "net/rtcfactory.h"
#include "support/quickitems.h"
#include "support/soon.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

class ViewHarness {
public:
    // The work sits in start() because a gtest ASSERT returns from a void function and cannot be
    // used in a constructor. After a failed start the constructor still completes; started tells
    // whether the window came up.
    explicit ViewHarness(QUrl startAddress = {}, QUrl rootSource = {},
                         app::AppRootModel::MediaBackendFactory mediaBackend = {})
    {
        // Records the addresses the program wants opened instead of opening them; true reports
        // success to the program.
        services = std::make_unique<host::NativeServices>([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        start(std::move(startAddress), std::move(rootSource), std::move(mediaBackend));
    }

    void start(QUrl startAddress = {}, QUrl rootSource = {}, app::AppRootModel::MediaBackendFactory mediaBackend = {})
    {
        host::HostWindow::Options options;
        options.localStore = &local;
        options.clock = &clock;
        options.services = services.get();
        options.startAddress = std::move(startAddress);
        options.rootSource = std::move(rootSource);
        options.mediaBackend = std::move(mediaBackend);
        // Tables stay on this machine, without audio devices.
        options.loopbackOnly = true;
        options.rtc = rtc();
        // Files the program writes stay in the test's own folder.
        options.samplesPath = files.filePath("samples.sqlite");
        options.downloadsFolder = files.filePath("downloads");
        // On a repeated call the new window is built before the assignment destroys the old one,
        // over the same store, clock and folder.
        window = std::make_unique<host::HostWindow>(options);
        QString error;
        started = window->start(&error);
        ASSERT_TRUE(started) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        // The media starts right after the first frame.
        HL_ASSERT_SOON(window->model()->media() != nullptr);
    }

    [[nodiscard]] QQuickItem* root() const { return window->window()->contentItem(); }

    static QQuickItem* findIn(QQuickItem* item, const QString& name) { return findItem(item, name); }

    [[nodiscard]] QQuickItem* item(const QString& name) const { return findIn(root(), name); }

    [[nodiscard]] QQuickItem* require(const QString& name) const
    {
        // EXPECT rather than ASSERT, because this function returns a value: null still reaches the
        // caller, which has to check it.
        QQuickItem* found = item(name);
        EXPECT_NE(found, nullptr) << "no item named " << name.toStdString();
        return found;
    }

    // Visible on screen: the item and all its ancestors are visible.
    [[nodiscard]] bool shown(const QString& name) const
    {
        // A missing item counts as hidden and is no failure, so waits can poll for items not
        // created yet.
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }

    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton, QPointF at = {-1, -1})
    {
        ASSERT_NE(target, nullptr);
        // The position is in the target's own coordinates, and a negative x selects the centre: a
        // 100 by 40 item is clicked at (50, 20).
        const QPointF local = at.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : at;
        const QPoint scene = target->mapToScene(local).toPoint();
        QTest::mouseClick(window->window(), button, Qt::NoModifier, scene);
        QCoreApplication::processEvents();
    }
    void click(const QString& name) { click(require(name)); }

    void type(const QString& field, const QString& text)
    {
        QQuickItem* target = require(field);
        ASSERT_NE(target, nullptr);
        // Focus is set directly, without a click. The keys below go through Latin-1, so other
        // characters cannot be typed this way.
        target->forceActiveFocus();
        for (QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(window->window(), Qt::Key_Return);
            else
                QTest::keyClick(window->window(), c.toLatin1());
        }
        QCoreApplication::processEvents();
    }

    void key(Qt::Key key)
    {
        QTest::keyClick(window->window(), key);
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QVariant prop(const QString& name, const char* property) const
    {
        QQuickItem* found = require(name);
        return found ? found->property(property) : QVariant();
    }

    // One libwebrtc for every window of the test program.
    static std::shared_ptr<net::RtcFactory> rtc()
    {
        static const std::shared_ptr<net::RtcFactory> factory = [] {
            net::RtcFactory::Options options;
            options.loopbackOnly = true;
            options.audio = std::make_shared<net::SilentAudioBackend>();
            return net::RtcFactory::create(options);
        }();
        return factory;
    }

    // Members are destroyed in reverse order, so window goes before the services, clock and store
    // it points to.
    QTemporaryDir files;
    MemoryKeyValueStore local;
    ManualClock clock{1'800'000'000'000};
    std::unique_ptr<host::NativeServices> services;
    std::unique_ptr<host::HostWindow> window;
    QList<QUrl> opened;
    bool started = false;
};

} // namespace hl::test
