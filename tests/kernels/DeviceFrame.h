// A float4 CUDA array with the texture and surface the render path puts over its frames:
// clamp addressing, linear filtering, normalised coordinates.
#pragma once

#include <stdexcept>
#include <string>

#include "ReferenceTransition.h"
#include "orvix_cuda.h"

class DeviceFrame {
public:
    DeviceFrame(int width, int height) : width_(width), height_(height) {
        const cudaChannelFormatDesc format = cudaCreateChannelDesc<float4>();
        // Without cudaArraySurfaceLoadStore the surface object created below over this array would
        // be refused, so the flag is what lets kernels write into the frame.
        check(cudaMallocArray(&array_, &format, width, height, cudaArraySurfaceLoadStore), "array");
        cudaResourceDesc resource{};
        resource.resType = cudaResourceTypeArray;
        resource.res.array.array = array_;
        cudaTextureDesc sampling{};
        sampling.addressMode[0] = cudaAddressModeClamp;
        sampling.addressMode[1] = cudaAddressModeClamp;
        sampling.filterMode = cudaFilterModeLinear;
        sampling.readMode = cudaReadModeElementType;
        sampling.normalizedCoords = 1;
        // The texture and the surface share one resource description, so both view the same array:
        // what a pass writes through surface() is what a later pass samples through texture().
        check(cudaCreateTextureObject(&texture_, &resource, &sampling, nullptr), "texture");
        check(cudaCreateSurfaceObject(&surface_, &resource), "surface");
    }
    // The frame takes the image's size, so the upload that follows copies exactly width * height
    // Pixels from its rows.
    explicit DeviceFrame(const reference::Image& image) : DeviceFrame(image.width, image.height) {
        upload(image);
    }
    ~DeviceFrame() {
        // Handles are released in reverse order of creation, the two views before the array they
        // point into.
        if (surface_ != 0) cudaDestroySurfaceObject(surface_);
        if (texture_ != 0) cudaDestroyTextureObject(texture_);
        if (array_ != nullptr) cudaFreeArray(array_);
    }
    DeviceFrame(const DeviceFrame&) = delete;
    DeviceFrame& operator=(const DeviceFrame&) = delete;

    // Source pitch and row width are both width_ * sizeof(Pixel), so host rows must be packed with
    // no padding, and the image must be at least as large as this frame, since its own size is not
    // consulted.
    void upload(const reference::Image& image) {
        check(cudaMemcpy2DToArray(array_, 0, 0, image.pixels.data(), width_ * sizeof(reference::Pixel),
                                  width_ * sizeof(reference::Pixel), height_, cudaMemcpyHostToDevice),
              "upload");
    }
    // Returns a fresh host image of the frame's size, filled by one pitched copy with the same
    // packed row layout as upload.
    reference::Image download() const {
        reference::Image image(width_, height_);
        check(cudaMemcpy2DFromArray(image.pixels.data(), width_ * sizeof(reference::Pixel), array_, 0, 0,
                                    width_ * sizeof(reference::Pixel), height_, cudaMemcpyDeviceToHost),
              "download");
        return image;
    }

    // Handles come back as plain 64-bit values, the form the source-connection and launch helpers
    // take them in.
    unsigned long long texture() const { return texture_; }
    unsigned long long surface() const { return surface_; }

private:
    // Every CUDA status in this class passes through here: any failure becomes a
    // std::runtime_error prefixed with the step's label, for example "upload: " followed by the
    // runtime's error text.
    static void check(cudaError_t error, const char* what) {
        if (error != cudaSuccess) throw std::runtime_error(std::string(what) + ": " + cudaGetErrorString(error));
    }

    int width_;
    int height_;
    cudaArray_t array_ = nullptr;
    cudaTextureObject_t texture_ = 0;
    cudaSurfaceObject_t surface_ = 0;
};
