#pragma once

#include <QtGlobal>

namespace carvelo {

// Told how many bytes a copy has written so far, so the window can show progress.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // On the thread that copies, which is not always the window's.
    virtual void advance(qint64 bytes) = 0;
    // A file took its final name (or was already there); on the thread that copies.
    virtual void fileArrived() {}
    // On the window's thread, every round while a copy runs on another: shows what advance
    // counted.
    virtual void show() {}
};

} // namespace carvelo
