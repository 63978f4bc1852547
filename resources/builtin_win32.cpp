// builtin_win32.cpp - the built-in pictures as resources of the Windows
// executable (compiled in by windres from the same picture files), found with
// the kernel's own resource lookup.
//
// A resource's bytes are part of the loaded program image: LockResource only
// hands out their address, and nothing is ever freed. Each resource found gets
// one record that lives as long as the program, so two lookups of the same
// picture give the same record, as with the table on other systems. Lookups
// come from the program's thread and from the pictures' decoder thread
// (image/decode_ahead.h), so the records are kept under a lock.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "resources/builtin_resources.h"
#include "resources/resources.h"

namespace {

struct Found {
    EmbeddedResource entry;
    std::string typeName;  // the record's type points here for a named type
};

// A deque never moves what it holds, so the records' addresses stay valid.
std::deque<Found> found;
std::mutex foundLock;  // guards `found`

}  // namespace

const EmbeddedResource* FindBuiltInResource(std::uint16_t id, const char* type) {
    HMODULE module = GetModuleHandleA(nullptr);
    // A type given by number goes to the system in its own MAKEINTRESOURCE form.
    const char* systemType = IsIntegerResourceType(type) ? MAKEINTRESOURCEA(IntegerResourceNumber(type)) : type;
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), systemType);
    if (info == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, info);
    if (bytes == nullptr || size == 0) return nullptr;

    std::lock_guard<std::mutex> hold(foundLock);
    for (const Found& f : found) {
        if (f.entry.data == bytes) return &f.entry;
    }
    found.emplace_back();
    Found& record = found.back();
    if (IsIntegerResourceType(type)) {
        record.entry.type = type;
    } else {
        // Resource type names are kept in upper case in the executable.
        record.typeName = type;
        for (char& c : record.typeName) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        record.entry.type = record.typeName.c_str();
    }
    record.entry.id = id;
    record.entry.data = static_cast<const unsigned char*>(bytes);
    record.entry.size = size;
    return &record.entry;
}
