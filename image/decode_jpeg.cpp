// decode_jpeg.cpp - JPEG through libjpeg-turbo, read from memory.
//
// libjpeg's error_exit must not return; ours longjmps back to DecodeJpeg. Its
// trace messages go nowhere. Its warnings almost all say that the data is
// damaged: a file cut short, a scan that ends early ("premature end of data
// segment"), a bad Huffman or arithmetic code, a lost restart marker. libjpeg
// would carry on, fill what it could not decode with grey and call the picture
// a success; the kit stops at the first such warning and fails the load, as it
// does for a damaged PNG or TIFF. That also ends the cost of a small file whose
// header claims a huge picture: the decode stops where its data does.
// Three warnings lose no picture data and are let pass: bytes of padding
// between two markers (many cameras and editors leave a few before the end
// marker), an unknown Adobe colour-transform code and an unknown JFIF version.
// A progress hook caps the number of scans, since a small hostile progressive
// file can otherwise ask for an endless run of them.
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>

#include "image/decoders.h"

namespace {

constexpr int kMaxScans = 500;
// A progressive picture keeps every coefficient until its last scan: 2 bytes
// per sample, 6 bytes a pixel at full colour resolution, 384 MiB at the kit's
// 2^26-pixel limit. The cap leaves room for that and no more.
constexpr long kMaxWorkingMemory = 512L << 20;

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

void JpegSilent(j_common_ptr) {}

// Warnings that leave every pixel as the file means it.
bool HarmlessWarning(int code) {
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR;
}

// Level -1 is a warning; 0 and up are trace messages.
void JpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && !HarmlessWarning(cinfo->err->msg_code)) JpegErrorExit(cinfo);
}

void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) JpegErrorExit(cinfo);
}

struct JpegJob {
    PixelStore* store;  // the caller's, filled here
    unsigned char* row;
};

}  // namespace

bool DecodeJpeg(const unsigned char* data, std::size_t size, PixelStore* out) {
    out->Clear();
    if (size < 4 || size > 0xFFFFFFFFu) return false;

    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.output_message = JpegSilent;
    errors.manager.emit_message = JpegMessage;
    jpeg_progress_mgr progress;
    progress.progress_monitor = JpegProgress;

    JpegJob job = {out, nullptr};
    JpegJob* volatile jobRef = &job;  // read after the jump, so kept in memory

    if (setjmp(errors.jump)) {
        std::free(jobRef->row);
        jobRef->store->Clear();
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    // libjpeg's own working memory is capped; past the cap it would need a
    // backing store, which it does not have, and fails. Without this a few
    // hundred hostile bytes could claim gigabytes.
    cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    if (!KitSizeAcceptable(cinfo.image_width, cinfo.image_height)) {
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }

    // libjpeg converts grey and YCbCr to RGB itself; CMYK and YCCK it only
    // delivers as CMYK, which is turned into RGB below.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);

    const std::uint32_t width = cinfo.output_width;
    const std::uint32_t height = cinfo.output_height;
    if (!KitSizeAcceptable(width, height) || cinfo.output_components != (cmyk ? 4 : 3)) {
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    job.store->Allocate(width, height);
    if (cmyk) job.row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 4));
    if (job.store->Empty() || (cmyk && job.row == nullptr)) JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));

    // Rows arrive top first; each goes to its place counted from the bottom.
    while (cinfo.output_scanline < height) {
        std::uint32_t line = cinfo.output_scanline;
        unsigned char* target = job.store->Pixels() + static_cast<std::size_t>(height - 1 - line) * width * 3;
        JSAMPROW rowPointer = cmyk ? job.row : target;
        if (jpeg_read_scanlines(&cinfo, &rowPointer, 1) != 1) JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        if (cmyk) {
            // Adobe writes CMYK inverted (0 = full ink); that is nearly every CMYK
            // JPEG there is, and the plain reading would show a negative.
            const bool inverted = cinfo.saw_Adobe_marker;
            for (std::uint32_t x = 0; x < width; ++x) {
                unsigned c = job.row[x * 4], m = job.row[x * 4 + 1], y = job.row[x * 4 + 2], k = job.row[x * 4 + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                target[x * 3] = static_cast<unsigned char>((c * k + 127) / 255);
                target[x * 3 + 1] = static_cast<unsigned char>((m * k + 127) / 255);
                target[x * 3 + 2] = static_cast<unsigned char>((y * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    std::free(job.row);
    return true;
}
