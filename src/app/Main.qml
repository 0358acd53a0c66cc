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

    ErrorScreen {
        objectName: "errorScreen"
        anchors.fill: parent
        visible: main.app.errorMessage !== ""
        message: main.app.errorMessage
        onReloadRequested: main.app.reload()
    }
}
