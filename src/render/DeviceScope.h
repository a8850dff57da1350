// Makes a device current for the scope and gives the calling thread back the device it had:
// a host's render thread must find its own device current when the plug-in returns.
#pragma once

#include "orvix_cuda.h"

class DeviceScope {
public:
    explicit DeviceScope(int device) {
        if (device < 0 || cudaGetDevice(&previous) != cudaSuccess) {
            cudaGetLastError();
            ok = device < 0;
            return;
        }
        if (previous == device) return;
        if (cudaSetDevice(device) != cudaSuccess) {
            cudaGetLastError();
            ok = false;
            return;
        }
        switched = true;
    }
    ~DeviceScope() {
        if (switched && cudaSetDevice(previous) != cudaSuccess) cudaGetLastError();
    }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

    // False when the device could not be made current.
    bool active() const { return ok; }

private:
    int previous = 0;
    bool switched = false;
    bool ok = true;
};
