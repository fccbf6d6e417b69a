// The stamp of what stat(2) reported, shared by every look at a file.
#pragma once

#include <sys/stat.h>

#include "zarn/platform/file_stamp.h"

namespace zarn::platform {

FileStamp stampOfStatus(const struct stat& status) noexcept;

}  // namespace zarn::platform
