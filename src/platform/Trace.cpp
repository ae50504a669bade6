/*
 * Gives every caller the same NullTrace, built on first use.
 */
#include "platform/Trace.h"

namespace quorvel {

NullTrace& SilentTrace() {
    static NullTrace trace;
    return trace;
}

}  // namespace quorvel
