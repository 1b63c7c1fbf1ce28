#pragma once

namespace carvelo {

// How a copy call treats what it meets besides the files it copies.
struct CopyOptions {
    // The destination is the user's home folder: the source folder's own entries whose names
    // begin with "." (settings, keys, start-up programs) are not copied; the call copies the
    // rest, then fails naming them.
    bool skipHiddenRootEntries = false;
};

} // namespace carvelo
