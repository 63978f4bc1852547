// builtin_web.cpp - the pictures as resources of the web page the program runs
// in: one element per picture, an image of the page (which shows the same
// pictures where no script runs and before the card's first frame), in the
// pictures section of the page, in the format platform/web/page_file.py owns
// (and put_pictures.py writes). The program finds a picture by its element's
// id, "resource-", the type in capitals (or "#" and its number for a type
// given by number), "-" and the decimal identifier, and reads its address (a
// data: address) after the comma as the file's bytes in base64, white space
// ignored. The pictures are
// not compiled into the program, so a card can be made from a built page by
// writing other pictures into it (put_pictures.py, scripts/make-card --web),
// with no compiler. Each picture is decoded from base64 once, at its first
// lookup, and kept until the program ends, as the lookup's callers expect of
// built-in bytes.
#include <emscripten.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "resources/builtin_resources.h"
#include "resources/resources.h"

namespace {

// The bytes of the page's resource element with that type and identifier,
// held by the page until CopyPageResource takes them; -1 when there is none
// (or no page: a program run by node).
EM_JS(int, FindPageResource, (const char* type, int id), {
    Module['cardResourceBytes'] = null;
    if (typeof document == 'undefined') return -1;
    var element = document.getElementById('resource-' + UTF8ToString(type).toUpperCase() + '-' + id);
    if (!element) return -1;
    var address = element.getAttribute('href') || "";
    var comma = address.indexOf(',');
    if (comma < 0) return -1;
    address = address.substring(comma + 1);
    // Both ways ignore white space; the browser's own decoder into bytes,
    // where it has one, takes a third of the time.
    try {
        var bytes;
        if (Uint8Array.fromBase64) {
            bytes = Uint8Array.fromBase64(address);
        } else {
            var text = atob(address);
            bytes = new Uint8Array(text.length);
            for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        }
    } catch (e) {
        return -1;  // not base64
    }
    Module['cardResourceBytes'] = bytes;
    return bytes.length;
});

EM_JS(void, CopyPageResource, (unsigned char* destination), {
    HEAPU8.set(Module['cardResourceBytes'], destination);
    Module['cardResourceBytes'] = null;
});

struct Found {
    std::string type;
    std::vector<unsigned char> bytes;
    EmbeddedResource entry;
};

std::string UpperCase(const char* text) {
    std::string upper;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

}  // namespace

const EmbeddedResource* FindBuiltInResource(std::uint16_t id, const char* type) {
    // Found once, kept for the program's life (the map's nodes never move).
    static std::map<std::pair<std::string, std::uint16_t>, Found>* found =
        new std::map<std::pair<std::string, std::uint16_t>, Found>;
    const std::string name =
        IsIntegerResourceType(type) ? "#" + std::to_string(IntegerResourceNumber(type)) : UpperCase(type);
    const auto key = std::make_pair(name, id);
    auto it = found->find(key);
    if (it == found->end()) {
        const int size = FindPageResource(name.c_str(), id);
        if (size < 0) return nullptr;
        Found& entry = (*found)[key];
        entry.type = name;
        entry.bytes.resize(static_cast<std::size_t>(size));
        if (size > 0) CopyPageResource(entry.bytes.data());
        entry.entry = EmbeddedResource{id, entry.type.c_str(), entry.bytes.data(), entry.bytes.size()};
        it = found->find(key);
    }
    return &it->second.entry;
}
