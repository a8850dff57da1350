#pragma once
// What the host allows a plug-in to change on a parameter instance's properties: choice options
// (refused on hosts that keep their describe-time options) and, inside render actions, nothing
// unless the host profile allows it. Also the emptied choice options some hosts hand out.

namespace orvix::testhost {

class HostCore;
class Param;

void installParamInstancePolicy(HostCore& core, Param& param);

}  // namespace orvix::testhost
