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
// names compare without regard to case, as resource lookups do). A type given by
// number (IntegerResourceType) matches only an entry with that same number. Null
// when none, or when type is null.
const EmbeddedResource* FindEmbeddedResource(int id, const char* type);

// Whether two resource types are the same: names compare without regard to
// case (ASCII letters only), as resource lookups do; a type given by number
// (IntegerResourceType) matches only itself. Neither may be null. The program's one
// case-blind comparison of names (the image loader's format names use it too).
bool SameResourceType(const char* a, const char* b);

// A resource type given by number rather than by name, in the platform's
// MAKEINTRESOURCE shape: a const char* that stands for the number (the bitmap
// type is 2). The pointer points into a block of memory reserved for the
// purpose, so no name can be taken for a number wherever the program's data
// lies. (A plain cast of the number would not do: on the web static data starts
// just above address 1,024, so a name such as "PNG" may itself lie below
// 0x10000.) A Windows lookup turns it back into the system's own form.
const char* IntegerResourceType(std::uint16_t number);
// Whether type is a type given by number (false for null and for every name).
bool IsIntegerResourceType(const char* type);
// The number a type given by number stands for; 0 for a name.
std::uint16_t IntegerResourceNumber(const char* type);

// The table lookups read. Tests may put in a table of their own (null restores
// the built-in one); the card itself never changes it.
void SetResourceTable(const EmbeddedResource* table, std::size_t count);
