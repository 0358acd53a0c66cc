/*
 * Lets QML read a selection of the video texts as properties of a singleton. Each property's READ
 * names a static getter below, which forwards to the function of the same name in
 * hl::video::texts, so the object holds no data. The properties are CONSTANT and have no change
 * signal: a binding will not notice a text that changes while the program runs. A further text for
 * QML needs both a Q_PROPERTY line and a getter.
 */
#pragma once

#include "video/videotexts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::video {

// The fixed texts of the video views, for QML as the singleton VideoTexts; the words themselves
// live in video/videotexts.h.
class ViewTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoTexts)
    QML_SINGLETON

    Q_PROPERTY(QString cameraCheck READ cameraCheck CONSTANT)
    Q_PROPERTY(QString cameraLabel READ cameraLabel CONSTANT)
    Q_PROPERTY(QString qualityLabel READ qualityLabel CONSTANT)
    Q_PROPERTY(QString microphoneLabel READ microphoneLabel CONSTANT)
    Q_PROPERTY(QString videoFilesFilter READ videoFilesFilter CONSTANT)
    Q_PROPERTY(QString picture READ picture CONSTANT)
    Q_PROPERTY(QString manualExposure READ manualExposure CONSTANT)
    Q_PROPERTY(QString manualExposureHint READ manualExposureHint CONSTANT)
    Q_PROPERTY(QString manualWhiteBalance READ manualWhiteBalance CONSTANT)
    Q_PROPERTY(QString holdExposure READ holdExposure CONSTANT)
    Q_PROPERTY(QString holdExposureHint READ holdExposureHint CONSTANT)
    Q_PROPERTY(QString resetToAutomatic READ resetToAutomatic CONSTANT)
    Q_PROPERTY(QString noPictureControls READ noPictureControls CONSTANT)
    Q_PROPERTY(QString keystoneHint READ keystoneHint CONSTANT)
    Q_PROPERTY(QString useThisView READ useThisView CONSTANT)
    Q_PROPERTY(QString stopStraightening READ stopStraightening CONSTANT)
    Q_PROPERTY(QString cancel READ cancel CONSTANT)

public:
    using QObject::QObject;

    // The texts:: qualifier is essential in these getters: without it the name would resolve to
    // the member itself, and the call would recurse without end.
    static QString cameraCheck() { return texts::cameraCheck(); }
    static QString cameraLabel() { return texts::cameraLabel(); }
    static QString qualityLabel() { return texts::qualityLabel(); }
    static QString microphoneLabel() { return texts::microphoneLabel(); }
    static QString videoFilesFilter() { return texts::videoFilesFilter(); }
    static QString picture() { return texts::picture(); }
    // The trailing space comes through unchanged, so a view can place the hint directly after it.
    static QString manualExposure() { return texts::manualExposure(); }
    static QString manualExposureHint() { return texts::manualExposureHint(); }
    static QString manualWhiteBalance() { return texts::manualWhiteBalance(); }
    // Like manualExposure, this ends in a space for its hint.
    static QString holdExposure() { return texts::holdExposure(); }
    static QString holdExposureHint() { return texts::holdExposureHint(); }
    static QString resetToAutomatic() { return texts::resetToAutomatic(); }
    static QString noPictureControls() { return texts::noPictureControls(); }
    // The complaint about badly placed corners is not offered here as a property.
    static QString keystoneHint() { return texts::keystoneHint(); }
    static QString useThisView() { return texts::useThisView(); }
    static QString stopStraightening() { return texts::stopStraightening(); }
    static QString cancel() { return texts::cancel(); }
};

} // namespace hl::video
