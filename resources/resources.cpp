// resources.cpp - the lookup of the pictures built into the program, and the
// table a test may put in their place.
#include "resources/resources.h"

#include <cstdint>

#include "resources/builtin_resources.h"

namespace {

const EmbeddedResource* activeTable = nullptr;
std::size_t activeCount = 0;
bool tableReplaced = false;

// One byte for each number a resource type can have. Never read or written:
// a type given by number is a pointer into it (IntegerResourceType).
char integerTypes[0x10000];

}  // namespace

bool SameResourceType(const char* a, const char* b) {
    if (IsIntegerResourceType(a) || IsIntegerResourceType(b)) return a == b;
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

const EmbeddedResource* FindInTable(const EmbeddedResource* table, std::size_t count, std::uint16_t id,
                                    const char* type) {
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].id == id && table[i].type != nullptr && SameResourceType(table[i].type, type)) return &table[i];
    }
    return nullptr;
}

const EmbeddedResource* FindEmbeddedResource(int id, const char* type) {
    if (type == nullptr) return nullptr;
    const std::uint16_t key = static_cast<std::uint16_t>(id & 0xFFFF);
    if (tableReplaced) return FindInTable(activeTable, activeCount, key, type);
    return FindBuiltInResource(key, type);
}

void SetResourceTable(const EmbeddedResource* table, std::size_t count) {
    tableReplaced = table != nullptr;
    activeTable = table;
    activeCount = table != nullptr ? count : 0;
}

const char* IntegerResourceType(std::uint16_t number) { return integerTypes + number; }

bool IsIntegerResourceType(const char* type) {
    // Compared as numbers: the pointer may belong to any object.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(type);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(integerTypes);
    return at >= first && at - first < sizeof integerTypes;
}

std::uint16_t IntegerResourceNumber(const char* type) {
    if (!IsIntegerResourceType(type)) return 0;
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(type) -
                                      reinterpret_cast<std::uintptr_t>(integerTypes));
}
