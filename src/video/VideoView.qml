pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import Hearthlark.Video

// A live picture: a track in a video output, fitted without cropping and centred. Reports the
// picture's own size, and the frame it covers inside the view for overlays and clicks.
Item {
    id: view
    property TrackRef track: null
    readonly property size pictureSize: presenter.pictureSize
    readonly property rect pictureFrame: presenter.pictureFrame
    // The picture's size, as soon as it is known and whenever it changes.
    signal dimensions(int width, int height)

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }
    TrackPresenter {
        id: presenter
        objectName: "presenter"
        track: view.track
        videoSink: output.videoSink
        containerSize: Qt.size(view.width, view.height)
        onPictureSizeChanged: {
            if (presenter.pictureSize.width > 0)
                view.dimensions(presenter.pictureSize.width, presenter.pictureSize.height)
        }
    }
}
