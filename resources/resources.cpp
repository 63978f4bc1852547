// resources.cpp - the lookup of the pictures built into the program, and the
// table a test may put in their place.
#include "resources/resources.h"

#include <cstdint>

#include "resources/builtin_resources.h"

namespace {

const EmbeddedResource* activeTable = nullptr;
std::size_t activeCount = 0;
bool tableReplaced = false;

// A type given as a small number in the pointer (the platform's integer
// resource types) rather than as a name.
bool IsIntegerType(const char* type) { return reinterpret_cast<std::uintptr_t>(type) <= 0xFFFFu; }

}  // namespace

bool SameResourceType(const char* a, const char* b) {
    if (IsIntegerType(a) || IsIntegerType(b)) return a == b;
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
