#pragma once

#include "video/homography.h"

#include <QSize>

#include <cstdint>
#include <span>

namespace hl::video {

// One 8-bit plane read through the warp and the plane it writes. The planes of one call share their
// sizes and their input stride.
struct WarpPlane {
    const uint8_t* src = nullptr;
    int srcStride = 0;
    uint8_t* dst = nullptr;
    int dstStride = 0;
};

// Which code runs the warp: the vector path where the processor has one (AVX2 on x86-64), or the
// portable loop. Both give the same bytes.
enum class WarpPath { Best, Portable };

// Fills every pixel (c, r) of the output planes with the bilinear sample of the input planes at
// the pixel position `pixelMap` gives for (c, r), pixel centres at whole numbers and positions
// clamped into the plane (edges replicated). Positions are resolved to 1/32 of a pixel and the
// four weights are whole 32nds, summed in integers and rounded once, so a map that lands on
// whole pixels copies them unchanged.
//
// Every plane of one call is sampled at the same positions (the U and V planes of one picture).
// The vector path reads up to 16 bytes past each input plane's last pixel; I420Buffer leaves room
// for that after its last plane.
//
// Rows [firstRow, endRow) of the output are written (all of them by default), so that parts of
// one picture can be warped on different threads.
void warpPerspective(const Homography& pixelMap, QSize in, QSize out, std::span<const WarpPlane> planes,
                     WarpPath path = WarpPath::Best, int firstRow = 0, int endRow = -1);

} // namespace hl::video
