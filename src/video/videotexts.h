/*
 * Supplies the wording of the video part as small inline functions that return a fresh QString and
 * keep no state. Texts that depend on a number take it as an argument and put it in place of %1.
 * Some texts are fragments with a space at the start or end, meant to be joined to a neighbour, so
 * trimming them would run words together on screen.
 */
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
// VideoFileSource reports this both for a player error and for the InvalidMedia status.
inline QString videoNotLoaded() { return QStringLiteral("Couldn't load that video."); }
inline QString videoHasNoPicture() { return QStringLiteral("That video has no picture."); }
// Diagnostic log prefix of a microphone failure.
inline QString micUnavailable() { return QStringLiteral("mic unavailable:"); }

// The camera check.
inline QString cameraCheck() { return QStringLiteral("Camera check"); }
inline QString rotateTooltip(int degrees)
{
    // Only %1 is replaced; the 90 is the fixed size of one turn. With degrees = 180 the end reads
    // "(now 180°)".
    return QStringLiteral("Rotate the camera 90\u00b0 clockwise (now %1\u00b0)").arg(degrees);
}
inline QString straightenedTooltip()
{
    return QStringLiteral("Straightened: the marked play area is shown from above (click to change)");
}
inline QString straightenTooltip()
{
    return QStringLiteral("Straighten: mark the corners of your play area to show it from straight above");
}
inline QString turnCameraOff() { return QStringLiteral("Turn camera off"); }
inline QString turnCameraOn() { return QStringLiteral("Turn camera on"); }
inline QString mute() { return QStringLiteral("Mute"); }
inline QString unmute() { return QStringLiteral("Unmute"); }
inline QString startingCamera() { return QStringLiteral("Starting camera\u2026"); }
inline QString cameraIsOff() { return QStringLiteral("Camera is off"); }
// Begins with a space and a middle dot so that it can follow another text: 90 gives " · rotated
// 90°".
inline QString rotatedBadge(int degrees) { return QStringLiteral(" \u00b7 rotated %1\u00b0").arg(degrees); }
inline QString straightenedBadge() { return QStringLiteral(" \u00b7 straightened"); }
inline QString cameraHint()
{
    return QStringLiteral("Point the camera straight down at your play area. Diffuse light from the side avoids glare on sleeves.");
}
inline QString rotateHint()
{
    // The leading space separates this sentence from the hint it is added to.
    return QStringLiteral(" If your cards look sideways or upside down, rotate the camera until they're upright.");
}
inline QString darkPicture()
{
    return QStringLiteral("Your picture is dark, which makes cards hard to recognize. Add light from the side, or raise the exposure or brightness under Picture.");
}
inline QString cameraLabel() { return QStringLiteral("Camera"); }
inline QString defaultCamera() { return QStringLiteral("Default camera"); }
// The position is printed as given, so a caller that counts from zero must add one first: 2 gives
// "Camera 2".
inline QString numberedCamera(int position) { return QStringLiteral("Camera %1").arg(position); }
inline QString testPatternOption() { return QStringLiteral("Test pattern (no camera)"); }
inline QString videoFileOption() { return QStringLiteral("Video file\u2026"); }
inline QString qualityLabel() { return QStringLiteral("Quality"); }
inline QString quality720() { return QStringLiteral("720p"); }
inline QString quality1080() { return QStringLiteral("1080p (recommended)"); }
inline QString quality4k() { return QStringLiteral("4K"); }
inline QString microphoneLabel() { return QStringLiteral("Microphone"); }
inline QString defaultMicrophone() { return QStringLiteral("Default microphone"); }
inline QString numberedMicrophone(int position) { return QStringLiteral("Microphone %1").arg(position); }
// Qt's file dialogs take the patterns between the parentheses, separated by spaces; a new file
// type has to be added in that form.
inline QString videoFilesFilter() { return QStringLiteral("Video files (*.mp4 *.webm *.mkv *.mov *.avi *.ogv *.m4v)"); }

// The picture section.
inline QString picture() { return QStringLiteral("Picture"); }
// Ends in a space because the hint in parentheses follows: "Manual exposure (off: the camera
// adjusts itself)".
inline QString manualExposure() { return QStringLiteral("Manual exposure "); }
inline QString manualExposureHint() { return QStringLiteral("(off: the camera adjusts itself)"); }
inline QString manualWhiteBalance() { return QStringLiteral("Manual white balance"); }
// The trailing space again leaves room for the hint that follows.
inline QString holdExposure() { return QStringLiteral("Hold the exposure steady during games "); }
inline QString holdExposureHint() { return QStringLiteral("(no brightness pumping when hands come in)"); }
inline QString resetToAutomatic() { return QStringLiteral("Reset to automatic"); }
inline QString noPictureControls()
{
    return QStringLiteral("This camera doesn't offer picture controls (stand-in cameras and some webcams don't). Light from the side is the best fix for a dark table.");
}

// The keystone editor.
inline QString keystoneHint()
{
    return QStringLiteral("Drag the four handles onto the corners of your play area (the mat, or the table top you play on). Everyone will see that area from straight above, and cards near the far edge come out larger for recognition.");
}
inline QString keystoneInvalid()
{
    // Starts with a space so that it can be appended to keystoneHint().
    return QStringLiteral(" The corners must go round the area in order and enclose a fair bit of it.");
}
inline QString useThisView() { return QStringLiteral("Use this view"); }
inline QString stopStraightening() { return QStringLiteral("Stop straightening"); }
inline QString cancel() { return QStringLiteral("Cancel"); }
// Names a corner by its index, going clockwise from the top left: 0 is top-left, 1 top-right, 2
// bottom-right and 3 bottom-left. Code that numbers the corners must use the same order, or the
// names will describe the wrong handles.
inline QString cornerName(int index)
{
    static const char* names[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
    // The mask keeps the lowest two bits, so an index outside 0 to 3 wraps round and never reads
    // past the table: 5 & 3 is 1, "top-right".
    return QString::fromLatin1(names[index & 3]);
}
// Builds on cornerName(), so index 2 gives "bottom-right corner of the play area".
inline QString cornerHandleName(int index) { return cornerName(index) + QStringLiteral(" corner of the play area"); }

} // namespace hl::video::texts
