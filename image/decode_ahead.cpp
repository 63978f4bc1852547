// decode_ahead.cpp - pictures decoded on a worker thread ahead of their use.
#include "image/decode_ahead.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

struct Slot {
    int resourceId = 0;
    bool decoded = false;      // written by the worker, under the lock
    bool taken = false;
    RgbImage* image = nullptr;
    std::string debugText;     // what LoadImageRgb would have written
};

struct Ahead {
    std::mutex lock;
    std::condition_variable decodedOne;
    std::vector<Slot> slots;   // sized before the worker starts, never resized while it runs
    std::string resourceType;
    std::thread worker;

    // At exit (a process ended from anywhere, a test's last case), the worker
    // is waited for and what it decoded is freed.
    ~Ahead() { Drop(); }

    void Finish() {
        if (worker.joinable()) worker.join();
    }

    void Drop() {
        Finish();
        for (Slot& slot : slots) {
            if (!slot.taken) FreeRgbImage(slot.image);
        }
        slots.clear();
    }
};

Ahead ahead;

void DecodeAll() {
    for (Slot& slot : ahead.slots) {
        std::string debugText;
        RgbImage* image = LoadImageRgbQuietly(nullptr, static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                              slot.resourceId, ahead.resourceType.c_str(), &debugText);
        std::lock_guard<std::mutex> hold(ahead.lock);
        slot.image = image;
        slot.debugText.swap(debugText);
        slot.decoded = true;
        ahead.decodedOne.notify_all();
    }
}

}  // namespace

void StartDecodingAhead(const int* resourceIds, int count, const char* resourceType) {
    ahead.Drop();
    if (resourceIds == nullptr || count <= 0 || resourceType == nullptr || !platform::ThreadsAvailable()) return;
    ahead.resourceType = resourceType;
    ahead.slots.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ahead.slots[static_cast<size_t>(i)].resourceId = resourceIds[i];
    try {
        ahead.worker = std::thread(DecodeAll);
    } catch (const std::system_error&) {
        // No thread to be had: every picture is decoded when it is needed.
        ahead.slots.clear();
    }
}

bool TakeDecodedAhead(int resourceId, const char* resourceType, RgbImage** image) {
    if (resourceType == nullptr || ahead.resourceType != resourceType) return false;
    Slot* found = nullptr;
    for (Slot& slot : ahead.slots) {
        if (slot.resourceId == resourceId && !slot.taken) {
            found = &slot;
            break;
        }
    }
    if (found == nullptr) return false;
    {
        std::unique_lock<std::mutex> hold(ahead.lock);
        ahead.decodedOne.wait(hold, [found] { return found->decoded; });
    }
    found->taken = true;
    *image = found->image;
    found->image = nullptr;
    if (!found->debugText.empty()) platform::OutputDebugStringA(found->debugText.c_str());
    return true;
}

void FinishDecodingAhead() { ahead.Finish(); }

void DropDecodedAhead() { ahead.Drop(); }
