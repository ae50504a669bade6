#pragma once
// The TIFF route's page preparation, for whoever prepares pages apart from the document.
#include "pdf/PreparedPage.h"

namespace quorvel {

class CtImageTIF;

// Page `pageIndex` of the reader's open TIFF file, decoded and coded again (pages whose coded data
// are copied never reach a worker: the document copies them as it writes them).
PreparedPage PrepareTiffPage(CtImageTIF& reader, int pageIndex, const PageOptions& options);

}  // namespace quorvel
