// Native builds read file versions from this table instead of files.
#pragma once

#include <optional>
#include <string_view>

#include "platform/sys/FileVersion.h"

namespace sys::standin {

// Any thread. A path with no entry has no version resource (all 0); an entry of none stands for
// a version resource that cannot be read.
void SetFileVersion(std::u16string_view path, std::optional<TFileVersion> version);
void ClearFileVersions();

}  // namespace sys::standin
