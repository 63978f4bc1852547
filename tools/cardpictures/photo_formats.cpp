// photo_formats.cpp - WebP, GIF, HEIC, AVIF and transparent PNG decoded for
// the conversion (photo_formats.h).
#include "tools/cardpictures/photo_formats.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#if CARD_HAVE_HEIF
#include <libheif/heif.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "image/pixel_store.h"
#include "tools/cardpictures/orientation.h"

namespace {

bool Is(const char* format, const char* name) { return format != nullptr && std::strcmp(format, name) == 0; }

// A colour c of opacity a (0 ... 255) on white.
inline unsigned char OnWhite(unsigned c, unsigned a) {
    return static_cast<unsigned char>((c * a + 255 * (255 - a) + 127) / 255);
}

// Whether a picture of that size may be decoded; otherwise how->result says why.
bool SizeAllowed(std::uint64_t width, std::uint64_t height, PhotoDecode* how) {
    if (width == 0 || height == 0) {
        how->result = PhotoResult::kDamaged;
        return false;
    }
    if (!KitSizeAcceptable(width, height)) {
        how->result = PhotoResult::kTooLarge;
        how->width = width;
        how->height = height;
        return false;
    }
    return true;
}

// A store of width x height x bytes each, or none when memory runs out.
std::unique_ptr<unsigned char[]> Store(std::uint64_t width, std::uint64_t height, unsigned bytes) {
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[width * height * bytes]);
}

// RGBA pixels (top row first, width x 4 bytes a row, no gap) made RGB on white
// in place, bottom row first, so the store needs no second copy.
void FlattenInPlace(unsigned char* pixels, std::uint32_t width, std::uint32_t height, bool* transparent) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    unsigned seen = 255;
    for (std::size_t i = 0; i < count; ++i) {  // out (3i) never passes in (4i)
        const unsigned char* in = pixels + i * 4;
        const unsigned a = in[3];
        seen &= a;
        const unsigned char r = OnWhite(in[0], a), g = OnWhite(in[1], a), b = OnWhite(in[2], a);
        pixels[i * 3] = r;
        pixels[i * 3 + 1] = g;
        pixels[i * 3 + 2] = b;
    }
    *transparent = seen != 255;
    // Rows reversed: the top row goes last.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels + top * row, pixels + (top + 1) * row, pixels + bottom * row);
    }
}

// -- WebP --------------------------------------------------------------------

// A still WebP, or one frame of an animation, RGBA into rgba: height rows of
// width pixels, stride bytes apart. libwebp refuses a picture of another size.
bool DecodeWebpRgba(const std::uint8_t* bytes, std::size_t size, unsigned char* rgba, int width, int height,
                    int stride) {
    const std::size_t room = static_cast<std::size_t>(stride) * (height - 1) + static_cast<std::size_t>(width) * 4;
    int w = 0, h = 0;
    return WebPGetInfo(bytes, size, &w, &h) && w == width && h == height &&
           WebPDecodeRGBAInto(bytes, size, rgba, room, stride) != nullptr;
}

// The EXIF chunk's orientation (a WebP from a camera app may carry one).
int WebpOrientation(const WebPDemuxer* demux) {
    WebPChunkIterator chunk;
    int orientation = 1;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return orientation;
}

PhotoResult DecodeWebp(const unsigned char* bytes, std::size_t size, Picture* picture, PhotoDecode* how) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK) return how->result = PhotoResult::kDamaged;
    WebPData data = {bytes, size};
    WebPDemuxer* demux = WebPDemux(&data);  // reads the chunk headers only
    if (demux == nullptr) return how->result = PhotoResult::kDamaged;
    const std::uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    how->orientation = WebpOrientation(demux);
    if (!SizeAllowed(width, height, how)) {
        WebPDemuxDelete(demux);
        return how->result;
    }
    std::unique_ptr<unsigned char[]> pixels = Store(width, height, 4);
    if (!pixels) {
        WebPDemuxDelete(demux);
        return how->result = PhotoResult::kNoMemory;
    }
    bool ok = false;
    if (!features.has_animation) {
        ok = DecodeWebpRgba(bytes, size, pixels.get(), static_cast<int>(width), static_cast<int>(height),
                            static_cast<int>(width) * 4);
    } else {
        // The first frame, as a browser shows it before the animation runs:
        // on a transparent canvas (the background colour the file names is
        // only a hint, which browsers do not follow).
        how->firstFrame = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT) > 1;
        std::memset(pixels.get(), 0, static_cast<std::size_t>(width) * height * 4);
        WebPIterator frame;
        if (WebPDemuxGetFrame(demux, 1, &frame)) {
            // The demuxer has checked that the frame lies on the canvas.
            const std::size_t at = (static_cast<std::size_t>(frame.y_offset) * width + frame.x_offset) * 4;
            ok = frame.width > 0 && frame.height > 0 &&
                 DecodeWebpRgba(frame.fragment.bytes, frame.fragment.size, pixels.get() + at, frame.width,
                                frame.height, static_cast<int>(width) * 4);
            WebPDemuxReleaseIterator(&frame);
        }
    }
    WebPDemuxDelete(demux);
    if (!ok) return how->result = PhotoResult::kDamaged;
    FlattenInPlace(pixels.get(), width, height, &how->transparent);
    picture->width = width;
    picture->height = height;
    picture->pixels = std::move(pixels);
    return how->result = PhotoResult::kDecoded;
}

// -- GIF ---------------------------------------------------------------------

struct GifSource {
    const unsigned char* bytes;
    std::size_t size, at;
};

int GifRead(GifFileType* gif, GifByteType* into, int length) {
    GifSource* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
    const std::size_t n = std::min<std::size_t>(wanted, source->size - source->at);
    std::memcpy(into, source->bytes + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// Skips an extension's blocks; with the graphic control block's transparent
// colour into *transparentIndex (-1: none) when it is one.
bool ReadExtension(GifFileType* gif, int* transparentIndex) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) *transparentIndex = control.TransparentColor;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}

PhotoResult DecodeGifFile(GifFileType* gif, Picture* picture, PhotoDecode* how) {
    int transparentIndex = NO_TRANSPARENT_COLOR;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    // Up to the first picture: extensions (its graphic control block among them).
    for (;;) {
        if (DGifGetRecordType(gif, &record) != GIF_OK) return how->result = PhotoResult::kDamaged;
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record == TERMINATE_RECORD_TYPE) return how->result = PhotoResult::kDamaged;  // no picture in it
        if (record == EXTENSION_RECORD_TYPE && !ReadExtension(gif, &transparentIndex)) {
            return how->result = PhotoResult::kDamaged;
        }
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return how->result = PhotoResult::kDamaged;
    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0) {
        return how->result = PhotoResult::kDamaged;
    }
    // The picture is the logical screen (or, where a file states none, the
    // first frame's extent); the frame's own size counts too, for it is all
    // decoded, whatever of it lies off the screen.
    std::uint64_t width = static_cast<std::uint64_t>(gif->SWidth), height = static_cast<std::uint64_t>(gif->SHeight);
    if (width == 0 || height == 0) {
        width = static_cast<std::uint64_t>(frame.Left) + frame.Width;
        height = static_cast<std::uint64_t>(frame.Top) + frame.Height;
    }
    if (!SizeAllowed(width, height, how)) return how->result;
    if (!KitSizeAcceptable(static_cast<std::uint64_t>(frame.Width), static_cast<std::uint64_t>(frame.Height))) {
        how->width = static_cast<std::uint64_t>(frame.Width);
        how->height = static_cast<std::uint64_t>(frame.Height);
        return how->result = PhotoResult::kTooLarge;
    }
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr) return how->result = PhotoResult::kDamaged;
    std::unique_ptr<unsigned char[]> pixels = Store(width, height, 3);
    std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[static_cast<std::size_t>(frame.Width)]);
    if (!pixels || !line) return how->result = PhotoResult::kNoMemory;
    std::memset(pixels.get(), 255, width * height * 3);  // what the frame leaves uncovered: transparent, so white
    bool transparent = static_cast<std::uint64_t>(frame.Left) + frame.Width < width ||
                       static_cast<std::uint64_t>(frame.Top) + frame.Height < height || frame.Left > 0 ||
                       frame.Top > 0;
    // The rows in the order they are stored: interlaced ones in four passes.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
        for (int y = start; y < frame.Height; y += step) {
            if (DGifGetLine(gif, line.get(), frame.Width) != GIF_OK) return how->result = PhotoResult::kDamaged;
            const std::uint64_t top = static_cast<std::uint64_t>(frame.Top) + y;
            if (top >= height) continue;
            unsigned char* out = pixels.get() + (height - 1 - top) * width * 3;  // bottom row first
            for (int x = 0; x < frame.Width; ++x) {
                const std::uint64_t left = static_cast<std::uint64_t>(frame.Left) + x;
                if (left >= width) break;
                const int index = line[x];
                if (index == transparentIndex) {
                    transparent = true;
                    continue;  // stays white
                }
                unsigned char* p = out + left * 3;
                if (index < colours->ColorCount) {
                    p[0] = colours->Colors[index].Red;
                    p[1] = colours->Colors[index].Green;
                    p[2] = colours->Colors[index].Blue;
                } else {
                    p[0] = p[1] = p[2] = 0;  // a colour the map lacks: black, as browsers show it
                }
            }
        }
    }
    // Another picture after this one makes it an animation (its first frame is
    // the card's picture); nothing more of the file is decoded.
    for (;;) {
        if (DGifGetRecordType(gif, &record) != GIF_OK || record == TERMINATE_RECORD_TYPE) break;
        if (record == IMAGE_DESC_RECORD_TYPE) {
            how->firstFrame = true;
            break;
        }
        if (record != EXTENSION_RECORD_TYPE || !ReadExtension(gif, &transparentIndex)) break;
    }
    how->transparent = transparent;
    picture->width = static_cast<std::uint32_t>(width);
    picture->height = static_cast<std::uint32_t>(height);
    picture->pixels = std::move(pixels);
    return how->result = PhotoResult::kDecoded;
}

PhotoResult DecodeGif(const unsigned char* bytes, std::size_t size, Picture* picture, PhotoDecode* how) {
    GifSource source = {bytes, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (gif == nullptr) {
        return how->result = error == D_GIF_ERR_NOT_ENOUGH_MEM ? PhotoResult::kNoMemory : PhotoResult::kDamaged;
    }
    DecodeGifFile(gif, picture, how);
    DGifCloseFile(gif, &error);
    return how->result;
}

// -- PNG with transparency -------------------------------------------------

constexpr png_uint_32 kPngMaxEdge = 1000000;

struct PngSource {
    const unsigned char* bytes;
    std::size_t size, at;
    unsigned char* pixels;  // the store, freed on a jump
    png_bytep* rows;
};

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}
void PngRead(png_structp png, png_bytep into, png_size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "truncated");
    std::memcpy(into, source->bytes + source->at, length);
    source->at += length;
}

// With the same limits as the card's own PNG decoder (image/decode_png.cpp):
// only the chunks that make the picture are read, each chunk's memory capped.
PhotoResult DecodePngAlpha(const unsigned char* bytes, std::size_t size, Picture* picture, PhotoDecode* how) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (png == nullptr) return how->result = PhotoResult::kNoMemory;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return how->result = PhotoResult::kNoMemory;
    }
    PngSource source = {bytes, size, 0, nullptr, nullptr};
    PngSource* volatile sourceRef = &source;
    PhotoDecode* volatile howRef = how;
    if (setjmp(png_jmpbuf(png))) {
        delete[] sourceRef->pixels;
        std::free(sourceRef->rows);
        png_destroy_read_struct(&png, &info, nullptr);
        if (howRef->result != PhotoResult::kTooLarge && howRef->result != PhotoResult::kNoMemory) {
            howRef->result = PhotoResult::kDamaged;
        }
        return howRef->result;
    }
    png_set_read_fn(png, &source, PngRead);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, 1u << 20);
    png_set_chunk_cache_max(png, 32);
    png_set_user_limits(png, kPngMaxEdge, kPngMaxEdge);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (!SizeAllowed(width, height, how)) png_error(png, "size");
    // Out: 8-bit RGBA, whatever the file holds.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "layout");
    source.pixels = new (std::nothrow) unsigned char[static_cast<std::size_t>(width) * height * 4];
    source.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (source.pixels == nullptr || source.rows == nullptr) {
        how->result = PhotoResult::kNoMemory;
        png_error(png, "memory");
    }
    for (png_uint_32 r = 0; r < height; ++r) source.rows[r] = source.pixels + static_cast<std::size_t>(r) * width * 4;
    png_read_image(png, source.rows);
    std::free(source.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    FlattenInPlace(source.pixels, width, height, &how->transparent);
    picture->width = width;
    picture->height = height;
    picture->pixels.reset(source.pixels);
    return how->result = PhotoResult::kDecoded;
}

// -- HEIC and AVIF -----------------------------------------------------------

#if CARD_HAVE_HEIF
PhotoResult DecodeHeif(const unsigned char* bytes, std::size_t size, Picture* picture, PhotoDecode* how) {
    heif_context* context = heif_context_alloc();
    if (context == nullptr) return how->result = PhotoResult::kNoMemory;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    how->result = PhotoResult::kDamaged;
    if (heif_context_read_from_memory_without_copy(context, bytes, size, nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // The size as it is shown (turned as the file says), before decoding.
        const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        if (width > 0 && height > 0 &&
            SizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), how)) {
            heif_decoding_options* options = heif_decoding_options_alloc();
            if (options != nullptr) options->convert_hdr_to_8bit = 1;
            const heif_error decoded = heif_decode_image(
                handle, &image, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                options);
            heif_decoding_options_free(options);
            int stride = 0;
            const std::uint8_t* plane =
                decoded.code == heif_error_Ok ? heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride)
                                              : nullptr;
            const int w = image != nullptr ? heif_image_get_width(image, heif_channel_interleaved) : 0;
            const int h = image != nullptr ? heif_image_get_height(image, heif_channel_interleaved) : 0;
            if (decoded.code == heif_error_Memory_allocation_error) how->result = PhotoResult::kNoMemory;
            const std::uint64_t uw = w > 0 ? static_cast<std::uint64_t>(w) : 0, uh = h > 0 ? static_cast<std::uint64_t>(h) : 0;
            if (plane != nullptr && SizeAllowed(uw, uh, how)) {
                std::unique_ptr<unsigned char[]> pixels = Store(uw, uh, 3);
                if (!pixels) {
                    how->result = PhotoResult::kNoMemory;
                } else {
                    unsigned seen = 255;
                    for (int y = 0; y < h; ++y) {
                        const std::uint8_t* in = plane + static_cast<std::size_t>(y) * stride;
                        unsigned char* out = pixels.get() + static_cast<std::size_t>(h - 1 - y) * w * 3;
                        for (int x = 0; x < w; ++x, out += 3) {
                            if (alpha) {
                                const unsigned a = in[x * 4 + 3];
                                seen &= a;
                                for (int c = 0; c < 3; ++c) out[c] = OnWhite(in[x * 4 + c], a);
                            } else {
                                std::memcpy(out, in + x * 3, 3);
                            }
                        }
                    }
                    how->transparent = seen != 255;
                    picture->width = static_cast<std::uint32_t>(w);
                    picture->height = static_cast<std::uint32_t>(h);
                    picture->pixels = std::move(pixels);
                    how->result = PhotoResult::kDecoded;
                }
            }
        }
    }
    if (image != nullptr) heif_image_release(image);
    if (handle != nullptr) heif_image_handle_release(handle);
    heif_context_free(context);
    return how->result;
}
#endif

}  // namespace

bool IsPhotoFormat(const char* format) {
    return Is(format, "WebP") || Is(format, "GIF") || Is(format, "HEIC") || Is(format, "HEIF") || Is(format, "AVIF");
}

bool PhotoDecoderBuilt(const char* format) {
    if (Is(format, "WebP") || Is(format, "GIF") || Is(format, "PNG")) return true;
#if CARD_HAVE_HEIF
    if (Is(format, "HEIC") || Is(format, "HEIF")) return heif_have_decoder_for_format(heif_compression_HEVC) != 0;
    if (Is(format, "AVIF")) return heif_have_decoder_for_format(heif_compression_AV1) != 0;
#endif
    return false;
}

bool PngMayBeTransparent(const unsigned char* bytes, std::size_t size) {
    if (size < 33 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    const unsigned type = bytes[25];
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA) return true;
    // The chunks before the image data: a tRNS among them.
    for (std::size_t at = 8; at + 8 <= size;) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        const unsigned char* kind = bytes + at + 4;
        if (std::memcmp(kind, "tRNS", 4) == 0) return true;
        if (std::memcmp(kind, "IDAT", 4) == 0 || std::memcmp(kind, "IEND", 4) == 0) return false;
        if (length > size - at - 8 || size - at - 8 - length < 4) return false;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

PhotoResult DecodePhoto(const char* format, const unsigned char* bytes, std::size_t size, Picture* picture,
                        PhotoDecode* how) {
    *how = PhotoDecode();
    KitForgetRefusedSize();
    if (!PhotoDecoderBuilt(format)) return how->result = PhotoResult::kNoDecoder;
    if (Is(format, "WebP")) return DecodeWebp(bytes, size, picture, how);
    if (Is(format, "GIF")) return DecodeGif(bytes, size, picture, how);
    if (Is(format, "PNG")) return DecodePngAlpha(bytes, size, picture, how);
#if CARD_HAVE_HEIF
    return DecodeHeif(bytes, size, picture, how);
#else
    return how->result = PhotoResult::kNoDecoder;
#endif
}

bool FlattenRgba(const unsigned char* rgba, std::uint32_t width, std::uint32_t height, std::size_t stride,
                 Picture* picture, bool* transparent) {
    if (!KitSizeAcceptable(width, height) || stride < static_cast<std::size_t>(width) * 4) return false;
    std::unique_ptr<unsigned char[]> pixels = Store(width, height, 4);
    if (!pixels) return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(pixels.get() + static_cast<std::size_t>(y) * width * 4, rgba + y * stride,
                    static_cast<std::size_t>(width) * 4);
    }
    FlattenInPlace(pixels.get(), width, height, transparent);
    picture->width = width;
    picture->height = height;
    picture->pixels = std::move(pixels);
    return true;
}
