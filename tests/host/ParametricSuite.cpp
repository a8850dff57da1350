// The parametric parameter suite: control points per curve, linear between points.
#include <algorithm>

#include "host/HostCore.h"
#include "ofxParametricParam.h"

namespace orvix::testhost {

namespace {

using Curve = std::vector<std::pair<double, double>>;

// Null when the handle is not a parametric parameter or the curve index is out of range.
Curve* curveOf(OfxParamHandle h, int curve, OfxStatus& status) {
  // Also grows the parameter's curve list to the current dimension property, so indices added by
  // raising the dimension start as empty curves; the list is never shrunk here.
  Param* p = handleCast<Param>(h, HandleTag::Param);
  if (!p || p->type != kOfxParamTypeParametric) {
    status = kOfxStatErrBadHandle;
    return nullptr;
  }
  const int dimension = p->props.getInt(kOfxParamPropParametricDimension);
  if (static_cast<int>(p->curves.size()) < dimension) p->curves.resize(static_cast<std::size_t>(dimension));
  if (curve < 0 || curve >= dimension) {
    status = kOfxStatErrBadIndex;
    return nullptr;
  }
  status = kOfxStatOK;
  return &p->curves[static_cast<std::size_t>(curve)];
}

OfxStatus getValue(OfxParamHandle h, int curveIndex, OfxTime, double position, double* value) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  if (!value) return kOfxStatErrValue;
  const Curve& c = *curve;
  if (c.empty()) *value = position;  // a new curve is the identity
  else if (position <= c.front().first) *value = c.front().second;
  else if (position >= c.back().first) *value = c.back().second;
  else {
    // upper_bound returns the first point whose key exceeds position. Because position lies
    // strictly between the first and last keys, next is never begin or end, so prev is valid.
    // Example: points (0,0) and (1,10) at position 0.25 give f = 0.25 and value 2.5.
    auto next = std::upper_bound(c.begin(), c.end(), position,
                                 [](double x, const std::pair<double, double>& p) { return x < p.first; });
    auto prev = next - 1;
    // The denominator is positive, since prev's key is at most position and next's key is greater.
    const double f = (position - prev->first) / (next->first - prev->first);
    *value = prev->second + f * (next->second - prev->second);
  }
  return kOfxStatOK;
}

OfxStatus getNControlPoints(OfxParamHandle h, int curveIndex, double, int* count) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  if (!count) return kOfxStatErrValue;
  *count = static_cast<int>(curve->size());
  return kOfxStatOK;
}

OfxStatus getNthControlPoint(OfxParamHandle h, int curveIndex, double, int nth, double* key, double* value) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  // The time argument is ignored here and in the other calls: curves hold one set of points with
  // no animation.
  if (nth < 0 || nth >= static_cast<int>(curve->size())) return kOfxStatErrBadIndex;
  if (key) *key = (*curve)[nth].first;
  if (value) *value = (*curve)[nth].second;
  return kOfxStatOK;
}

// Sorting by key, then by value, keeps every curve ordered for the binary search in getValue.
void sortCurve(Curve& c) { std::stable_sort(c.begin(), c.end()); }

OfxStatus setNthControlPoint(OfxParamHandle h, int curveIndex, double, int nth, double key, double value, bool) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  if (nth < 0 || nth >= static_cast<int>(curve->size())) return kOfxStatErrBadIndex;
  (*curve)[nth] = {key, value};
  // After sorting, the edited point can land at a different index, so the caller's nth may no
  // longer refer to it.
  sortCurve(*curve);
  return kOfxStatOK;
}

OfxStatus addControlPoint(OfxParamHandle h, int curveIndex, double, double key, double value, bool) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  // Duplicate keys are kept as separate points. Two points with the same key never become a
  // prev/next pair in getValue, so the division stays safe.
  curve->push_back({key, value});
  sortCurve(*curve);
  return kOfxStatOK;
}

OfxStatus deleteControlPoint(OfxParamHandle h, int curveIndex, int nth) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  if (nth < 0 || nth >= static_cast<int>(curve->size())) return kOfxStatErrBadIndex;
  curve->erase(curve->begin() + nth);
  return kOfxStatOK;
}

OfxStatus deleteAllControlPoints(OfxParamHandle h, int curveIndex) {
  OfxStatus status;
  Curve* curve = curveOf(h, curveIndex, status);
  if (!curve) return status;
  curve->clear();
  return kOfxStatOK;
}

// Aggregate initialisation, so these pointers must follow the member order of
// OfxParametricParameterSuiteV1.
const OfxParametricParameterSuiteV1 kSuite = {getValue,           getNControlPoints, getNthControlPoint,
                                              setNthControlPoint, addControlPoint,   deleteControlPoint,
                                              deleteAllControlPoints};

}  // namespace

// Returns the address of a namespace-scope constant, which stays valid for the life of the
// program.
const void* parametricSuite() { return &kSuite; }

}  // namespace orvix::testhost
