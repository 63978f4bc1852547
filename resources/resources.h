// resources.h - the pictures compiled into the executable.
//
// Each entry binds a numeric identifier and a type name to bytes that live in
// the program's read-only data. The bytes are never freed or copied.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedResource {
    std::uint16_t id;        // numeric identifier (112 border; 113, 114, 115, 110, 111 pages)
    const char* type;        // type name, "PNG" for every picture of the book
    const unsigned char* data;
    std::size_t size;
};

// Finds a resource by the low 16 bits of its identifier and its type name (type
// names compare without regard to case, as resource lookups do). A type given as
// a small integer in the pointer (the platform's integer resource types) matches
// only an entry with that same integer. Null when none, or when type is null.
const EmbeddedResource* FindEmbeddedResource(int id, const char* type);

// Whether two resource types are the same: names compare without regard to
// case (ASCII letters only), as resource lookups do; a small integer in the
// pointer matches only itself. Neither may be null. The program's one
// case-blind comparison of names (the image loader's format names use it too).
bool SameResourceType(const char* a, const char* b);

// The table lookups read. Tests may put in a table of their own (null restores
// the built-in one); the card itself never changes it.
void SetResourceTable(const EmbeddedResource* table, std::size_t count);
