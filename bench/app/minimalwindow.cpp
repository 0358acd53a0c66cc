// The baseline of the start-up benchmark: the smallest Qt Quick window, one QML rectangle, that
// prints "first frame" when its first frame is on screen and exits.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1280, 800);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"#0d0f13\" }", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return 1;
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&app] {
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    window.show();
    return QGuiApplication::exec();
}
