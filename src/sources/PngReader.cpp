/*
 * Turns libpng's jump-on-error style into calls that return false and leave a message. The
 * constructor creates the libpng structures, ReadHeader copies what the header chunks say into
 * header_, PrepareRows fixes the output format from it, and ReadRow or ReadImage then decode, so
 * the calls must come in that order. Calls that read the file run in a guarded function with its
 * own setjmp; OnError stores the message in the shared Context and jumps there, and TakeError
 * moves it into error_.
 */
#include "sources/PngReader.h"

#include <csetjmp>
#include <cstring>

#include "platform/PrintableText.h"
#include "platform/Trace.h"

namespace quorvel {

namespace {

void Record(PngReader::Context& context, const char* kind, png_const_charp message) {
    context.trace->Write(kind);
    context.trace->Write(PrintableText(message ? message : "unknown error"));
    context.trace->Write("\n");
}

// libpng's error callback: keeps the message, traces it and jumps back to the guarded call.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngReader::Context*>(png_get_error_ptr(png));
    if (context) {
        // Text goes into a fixed array, cut at 255 characters; the temporary string is destroyed
        // at the end of this statement, before the jump, which would skip its destructor.
        std::snprintf(context->message, sizeof context->message, "%s",
                      PrintableText(message ? message : "unknown error").c_str());
        Record(*context, "libpng error: ", message);
    }
    // Lands in the latest setjmp on this png, whose function must still be running; hence each
    // guarded function sets its own.
    png_longjmp(png, 1);
}

// Returning lets libpng carry on, so a warning fails no call and leaves the stored message alone.
void OnWarning(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngReader::Context*>(png_get_error_ptr(png));
    if (context) Record(*context, "libpng warning: ", message);
}

// The guarded libpng calls. Between setjmp and the library calls there are only plain C values,
// so the long jump of an error skips nothing that needs destruction.

bool GuardedReadInfo(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // The caller has consumed the 8 signature bytes; without this libpng would look for them at
    // the current position.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    return true;
}

bool GuardedPrepare(png_structp png, png_infop info, int bitDepth, bool transparencyToAlpha) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (transparencyToAlpha) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    // The returned pass count (7 for Adam7) is not needed: png_read_image runs the passes itself.
    // All transformations must be requested before png_read_update_info.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool GuardedReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool GuardedReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

PngReader::PngReader(Trace& trace) {
    context_.trace = &trace;
    context_.message[0] = '\0';
    // libpng keeps the address of context_, so this object must stay where it is.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context_, OnError, OnWarning);
    if (png_) {
        // libpng allocates what the length of a text, profile, palette-suggestion, Exif or
        // calibration chunk claims before reading it (a 60-byte file naming a 1 GiB zTXt chunk
        // costs a gigabyte and seconds). None of them is used here: they are skipped unread.
        static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
        // Names take five bytes each, terminator included: 40 / 5 = 8 chunks.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kUnused, static_cast<int>(sizeof kUnused / 5));
        info_ = png_create_info_struct(png_);
    }
}

PngReader::~PngReader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
}

void PngReader::TakeError() { error_ = context_.message[0] ? context_.message : "unknown error"; }

bool PngReader::ReadHeader(std::FILE* file) {
    // The constructor cannot report a failed allocation, so it surfaces here.
    if (!png_ || !info_) {
        error_ = "cannot create the PNG decoder";
        return false;
    }
    if (!GuardedReadInfo(png_, info_, file)) {
        TakeError();
        return false;
    }
    header_.width = png_get_image_width(png_, info_);
    header_.height = png_get_image_height(png_, info_);
    header_.bitDepth = png_get_bit_depth(png_, info_);
    header_.colorType = png_get_color_type(png_, info_);
    header_.interlace = png_get_interlace_type(png_, info_);
    header_.palette.clear();
    if (header_.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        // libpng refuses a palette image without PLTE while reading the header.
        if (png_get_PLTE(png_, info_, &entries, &count) == PNG_INFO_PLTE && entries) {
            for (int i = 0; i < count; ++i) {
                header_.palette.push_back(entries[i].red);
                header_.palette.push_back(entries[i].green);
                header_.palette.push_back(entries[i].blue);
            }
        }
    }
    header_.paletteAlpha.clear();
    header_.hasKey = false;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png_, info_, &alphas, &alphaCount, &key) == PNG_INFO_tRNS) {
        // The colour type decides which tRNS form applies. With 4 palette entries and 2 alphas,
        // paletteAlpha holds 2 values.
        if (header_.colorType == PNG_COLOR_TYPE_PALETTE && alphas && alphaCount > 0) {
            header_.paletteAlpha.assign(alphas, alphas + alphaCount);
        } else if (header_.colorType != PNG_COLOR_TYPE_PALETTE && key) {
            header_.hasKey = true;
            // Key samples keep the file's depth: for a 16-bit image they are not comparable with
            // the 8-bit rows decoded later.
            header_.keyGray = key->gray;
            header_.keyRed = key->red;
            header_.keyGreen = key->green;
            header_.keyBlue = key->blue;
        }
    }
    return true;
}

bool PngReader::PrepareRows(bool transparencyToAlpha) {
    if (!GuardedPrepare(png_, info_, header_.bitDepth, transparencyToAlpha)) {
        TakeError();
        return false;
    }
    // These now describe the output, unlike header_: a 16-bit RGB row 100 pixels wide shrinks from
    // 600 bytes to 300.
    rowBytes_ = png_get_rowbytes(png_, info_);
    channels_ = png_get_channels(png_, info_);
    decodedBitDepth_ = png_get_bit_depth(png_, info_);
    decodedColorType_ = png_get_color_type(png_, info_);
    return true;
}

void PngReader::IgnoreDataCrc() {
    // The first action covers critical chunks, the second leaves ancillary ones at libpng's
    // default.
    if (png_) png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
}

bool PngReader::ReadRow(std::uint8_t* row) {
    if (GuardedReadRow(png_, row)) return true;
    TakeError();
    return false;
}

bool PngReader::ReadImage(std::uint8_t** rows) {
    if (GuardedReadImage(png_, rows)) return true;
    TakeError();
    return false;
}

}  // namespace quorvel
