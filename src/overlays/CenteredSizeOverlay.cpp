/*
 * Reads the overlay's size parameter through the parameter host, as one value or as a pair, and
 * returns the given default when there is no host or the read fails.
 */
#include <utility>

#include "overlays/OverlayKinds.h"

namespace OFX {

CenteredSizeOverlay::CenteredSizeOverlay(OverlayParamHost* host, std::string param, std::string center)
    : OverlayBase(host), param_(std::move(param)), center_(std::move(center))
{
}

double CenteredSizeOverlay::size(double time, double fallback) const
{
    double value = fallback;
    if (paramHost_ == nullptr || !paramHost_->getDouble(param_, time, value)) {
        // This reset makes the result on failure always the fallback, whatever getDouble did with
        // value.
        value = fallback;
    }
    return value;
}

void CenteredSizeOverlay::size2D(double time, double fallback, double& x, double& y) const
{
    if (paramHost_ == nullptr || !paramHost_->getDouble2D(param_, time, x, y)) {
        x = fallback;
        y = fallback;
    }
}

}  // namespace OFX
