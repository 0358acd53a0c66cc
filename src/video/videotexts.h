#pragma once

#include <QString>

// Every text of the video part, in one place: the failures of the sources, the camera check, the
// picture controls and the keystone editor.
namespace hl::video::texts {

// Failures of the sources.
inline QString permissionDenied() { return QStringLiteral("Camera/microphone permission was denied."); }
inline QString deviceNotFound() { return QStringLiteral("That device wasn't found."); }
inline QString deviceInUse() { return QStringLiteral("The device is in use by another app."); }
inline QString chooseVideoFileFirst() { return QStringLiteral("Choose a video file first."); }
inline QString videoNotLoaded() { return QStringLiteral("Couldn't load that video."); }
inline QString videoHasNoPicture() { return QStringLiteral("That video has no picture."); }
// Diagnostic log prefix of a microphone failure.
inline QString micUnavailable() { return QStringLiteral("mic unavailable:"); }

} // namespace hl::video::texts
