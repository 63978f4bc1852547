// builtin_resources.h - how the lookup reaches the pictures built into this
// program (internal to resources/). Each platform supplies one file with
// FindBuiltInResource, chosen at link time:
//   builtin_table.cpp   a table of byte arrays that embed_pictures generates;
//   builtin_win32.cpp   the executable's own resources, through the kernel's
//                       FindResourceA / LoadResource / LockResource;
//   builtin_web.cpp     the web page's own elements (the card in a browser).
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedResource;

// The built-in picture with this identifier and type (a name, or a small
// integer in the pointer), or null. type is never null here.
const EmbeddedResource* FindBuiltInResource(std::uint16_t id, const char* type);

// The entry of a table with this identifier and type, or null. Type names
// compare without regard to case; an integer type matches only itself.
const EmbeddedResource* FindInTable(const EmbeddedResource* table, std::size_t count, std::uint16_t id,
                                    const char* type);
