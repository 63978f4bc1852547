// resources.cpp - the lookup over the table of embedded pictures.
#include "resources/resources.h"

#include <cstdint>

// Made at build time by embed_pictures from the picture files.
extern const EmbeddedResource* const builtInResources;
extern const std::size_t builtInResourceCount;

namespace {

const EmbeddedResource* activeTable = nullptr;
std::size_t activeCount = 0;
bool tableReplaced = false;

// A type given as a small number in the pointer (the platform's integer
// resource types) rather than as a name.
bool IsIntegerType(const char* type) { return reinterpret_cast<std::uintptr_t>(type) <= 0xFFFFu; }

bool SameTypeName(const char* a, const char* b) {
    if (IsIntegerType(a) || IsIntegerType(b)) return a == b;
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int id, const char* type) {
    if (type == nullptr) return nullptr;
    const EmbeddedResource* table = tableReplaced ? activeTable : builtInResources;
    const std::size_t count = tableReplaced ? activeCount : builtInResourceCount;
    const std::uint16_t key = static_cast<std::uint16_t>(id & 0xFFFF);
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].id == key && table[i].type != nullptr && SameTypeName(table[i].type, type)) return &table[i];
    }
    return nullptr;
}

void SetResourceTable(const EmbeddedResource* table, std::size_t count) {
    tableReplaced = table != nullptr;
    activeTable = table;
    activeCount = table != nullptr ? count : 0;
}
