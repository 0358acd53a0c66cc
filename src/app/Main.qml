pragma ComponentBehavior: Bound
import QtQuick
import Hearthlark.Ui
import Hearthlark.App

// The whole interface: the application root, replaced by the error screen when a view fails.
Rectangle {
    id: main
    required property AppRootModel app
    color: Theme.bg

    Loader {
        id: content
        objectName: "content"
        anchors.fill: parent
        active: main.app.errorMessage === ""
        onStatusChanged: {
            if (status === Loader.Error)
                main.app.fail(main.app.componentErrors(main.app.rootSource))
        }
        Component.onCompleted: setSource(main.app.rootSource, { app: main.app })
    }

    // Made only when a view failed, by address: the lobby's first frame loads none of its parts.
    Loader {
        objectName: "errorScreenLoader"
        anchors.fill: parent
        active: main.app.errorMessage !== ""
        source: "ErrorScreen.qml"
        onLoaded: {
            item.objectName = "errorScreen"
            item.message = Qt.binding(() => main.app.errorMessage)
            item.reloadRequested.connect(main.app.reload)
        }
    }
}
