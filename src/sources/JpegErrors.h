#pragma once
// libjpeg error manager whose fatal-error exit jumps back to the caller instead of ending the
// process, and whose messages are kept instead of printed. The setjmp that pairs with it lives
// in small functions that hold no C++ object needing destruction (a long jump would skip it).
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace quorvel {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Initialises `manager` (jpeg_std_error plus our exits) and returns the pointer for cinfo.err.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager);

}  // namespace quorvel
