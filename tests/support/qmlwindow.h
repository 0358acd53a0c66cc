#pragma once

// A piece of QML shown in a window of its own, offscreen: the view tests' way to load a view
// without the whole program.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

class QmlWindow {
public:
    ~QmlWindow()
    {
        delete root;
        window.reset();
    }

    // Creates `qml` (an Item at the top) with the initial properties and shows it filling a new
    // window of the given size. `url` names the document in error messages.
    void load(QQmlEngine& engine, const QByteArray& qml, const QUrl& url, const QVariantMap& properties, QSize size)
    {
        QQmlComponent component(&engine);
        component.setData(qml, url);
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        QObject* object = component.createWithInitialProperties(properties);
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(object);
        ASSERT_NE(root, nullptr);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(size));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Window shortcuts (Escape) act only in the focused window.
        window->requestActivate();
        (void)QTest::qWaitForWindowActive(window.get());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

} // namespace hl::test
