#pragma once
// Draws the calls a plug-in made on the recording draw suite into an image, so overlay handles
// can be looked at over a rendered frame. Canonical coordinates are taken as the image's pixel
// coordinates (render scale 1, square pixels). Text is shown as a bar under its anchor.

#include <vector>

#include "host/HostImage.h"
#include "host/OverlayInteract.h"

namespace orvix::testhost {

void rasteriseDrawCalls(HostImage& image, const std::vector<DrawCall>& calls);

}  // namespace orvix::testhost
