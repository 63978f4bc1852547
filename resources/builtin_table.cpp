// builtin_table.cpp - the built-in pictures as a table of byte arrays in the
// program's read-only data (generated at build time by embed_pictures).
#include "resources/builtin_resources.h"
#include "resources/resources.h"

extern const EmbeddedResource* const builtInResources;
extern const std::size_t builtInResourceCount;

const EmbeddedResource* FindBuiltInResource(std::uint16_t id, const char* type) {
    return FindInTable(builtInResources, builtInResourceCount, id, type);
}
