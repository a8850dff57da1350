/*
 * Reads come from maps that a test fills in beforehand. A write succeeds only for a name already
 * present, and each accepted write and each begin/end edit bracket goes into one ordered event
 * log, so a test can check the order, nesting and balance of undo brackets after driving an
 * overlay. The surface turns each drawing call into a SurfaceCall in call order, and its of and
 * text helpers pick calls out by kind or label. pen builds a pen event at a point.
 */
#pragma once
// Test doubles for the overlay interfaces: a parameter host over plain maps that records every
// write and undo bracket, and a surface that records every drawing call.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "overlays/OverlayDrawSurface.h"
#include "overlays/OverlayParamHost.h"

namespace overlaytest {

class FakeParamHost : public OFX::OverlayParamHost {
public:
    std::map<std::string, std::pair<double, double>> doubles2D;
    std::map<std::string, double> doubles;
    std::map<std::string, double> numbers;  // choice / int parameters, as getNumber reads them
    std::map<std::string, bool> bools;
    bool hasRegion = false;
    OFX::OverlayRegion region;

    std::vector<std::string> events;  // "begin:<label>", "end", "set:<name>"
    // openBlocks is the number of brackets open now, maxOpenBlocks the deepest nesting seen (above
    // 1 means nested brackets), and unbalancedEnds counts endEdit calls made with nothing open,
    // which never drive openBlocks below zero.
    int openBlocks = 0;
    int maxOpenBlocks = 0;
    int unbalancedEnds = 0;

    bool getDouble2D(const std::string& name, double, double& x, double& y) override
    {
        const auto it = doubles2D.find(name);
        if (it == doubles2D.end()) return false;
        x = it->second.first;
        y = it->second.second;
        return true;
    }
    bool setDouble2D(const std::string& name, double x, double y) override
    {
        // A write to a name the test never seeded returns false and logs nothing, so a misspelt
        // parameter name shows up as a failed set instead of a new entry.
        if (!doubles2D.count(name)) return false;
        doubles2D[name] = {x, y};
        events.push_back("set:" + name);
        return true;
    }
    bool getDouble(const std::string& name, double, double& value) override
    {
        const auto it = doubles.find(name);
        if (it == doubles.end()) return false;
        value = it->second;
        return true;
    }
    bool setDouble(const std::string& name, double value) override
    {
        if (!doubles.count(name)) return false;
        doubles[name] = value;
        events.push_back("set:" + name);
        return true;
    }
    // Falls back in order through numbers, doubles, then bools as 1.0 or 0.0; with only
    // bools["show"] = true the value is 1.0, and a name present in several maps takes the numbers
    // entry.
    bool getNumber(const std::string& name, double time, double& value) override
    {
        const auto it = numbers.find(name);
        if (it != numbers.end()) {
            value = it->second;
            return true;
        }
        if (getDouble(name, time, value)) return true;
        const auto b = bools.find(name);
        if (b == bools.end()) return false;
        value = b->second ? 1.0 : 0.0;
        return true;
    }
    bool getBool(const std::string& name, double, bool& value) override
    {
        const auto it = bools.find(name);
        if (it == bools.end()) return false;
        value = it->second;
        return true;
    }
    void beginEdit(const std::string& label) override
    {
        events.push_back("begin:" + label);
        ++openBlocks;
        if (openBlocks > maxOpenBlocks) maxOpenBlocks = openBlocks;
    }
    void endEdit() override
    {
        events.push_back("end");
        if (openBlocks == 0) {
            ++unbalancedEnds;
        } else {
            --openBlocks;
        }
    }
    // Size comes from the region's corners: x1 = 10, x2 = 110, y1 = 0, y2 = 50 gives width 100 and
    // height 50; with hasRegion false both getters fail and leave their outputs untouched.
    bool getSourceSize(double, double& width, double& height) override
    {
        if (!hasRegion) return false;
        width = region.x2 - region.x1;
        height = region.y2 - region.y1;
        return true;
    }
    bool getSourceRegion(double, OFX::OverlayRegion& out) override
    {
        if (!hasRegion) return false;
        out = region;
        return true;
    }

    // Counts exact matches only, as in count("end") or count("set:center").
    int count(const std::string& event) const
    {
        int n = 0;
        for (const auto& e : events) n += e == event ? 1 : 0;
        return n;
    }
    int beginCount() const
    {
        int n = 0;
        // rfind at position 0 is a prefix test; labels below also drops the six characters of
        // "begin:".
        for (const auto& e : events) n += e.rfind("begin:", 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("begin:", 0) == 0) out.push_back(e.substr(6));
        return out;
    }
};

struct SurfaceCall {
    enum Kind { Color, LineWidth, Lines, Ellipse, Rectangle, Text } kind = Color;
    float values[4] = {0, 0, 0, 0};
    std::vector<OFX::OverlayPoint> points;
    std::string text;
};

class RecordingSurface : public OFX::OverlayDrawSurface {
public:
    std::vector<SurfaceCall> calls;

    void setColor(float r, float g, float b, float a) override
    {
        SurfaceCall c;
        c.kind = SurfaceCall::Color;
        c.values[0] = r;
        c.values[1] = g;
        c.values[2] = b;
        c.values[3] = a;
        calls.push_back(c);
    }
    void setLineWidth(float width) override
    {
        SurfaceCall c;
        c.kind = SurfaceCall::LineWidth;
        c.values[0] = width;
        calls.push_back(c);
    }
    void drawLines(const OFX::OverlayPoint* points, int count) override
    {
        SurfaceCall c;
        c.kind = SurfaceCall::Lines;
        // The points are copied out of the caller's array, so the record does not depend on that
        // array after the call.
        c.points.assign(points, points + count);
        calls.push_back(c);
    }
    void drawEllipse(const OFX::OverlayPoint& a, const OFX::OverlayPoint& b) override
    {
        SurfaceCall c;
        c.kind = SurfaceCall::Ellipse;
        c.points = {a, b};
        calls.push_back(c);
    }
    void drawRectangle(const OFX::OverlayPoint& a, const OFX::OverlayPoint& b) override
    {
        SurfaceCall c;
        c.kind = SurfaceCall::Rectangle;
        c.points = {a, b};
        calls.push_back(c);
    }
    void drawText(const std::string& text, const OFX::OverlayPoint& at) override
    {
        SurfaceCall c;
        c.kind = SurfaceCall::Text;
        c.text = text;
        c.points = {at};
        calls.push_back(c);
    }

    // The pointers point into calls and stay valid only until calls next changes.
    std::vector<const SurfaceCall*> of(SurfaceCall::Kind kind) const
    {
        std::vector<const SurfaceCall*> out;
        for (const auto& c : calls)
            if (c.kind == kind) out.push_back(&c);
        return out;
    }
    // Returns the first Text call whose text equals label exactly, or nullptr when none was drawn.
    const SurfaceCall* text(const std::string& label) const
    {
        for (const auto& c : calls)
            if (c.kind == SurfaceCall::Text && c.text == label) return &c;
        return nullptr;
    }
};

inline OFX::OverlayPenEvent pen(double x, double y, double time = 0.0)
{
    // Time defaults to 0, so most tests give only a position.
    return OFX::OverlayPenEvent{time, x, y, 1.0, 1.0};
}

}  // namespace overlaytest
