#pragma once
// The stream PoDoFo writes into, on top of the page writers' sink (which keeps the first error and
// which the tests' write hook can make fail).
#include "platform/imaging/AtomicFile.h"

#include <cstdint>
#include <streambuf>
#include <vector>

namespace pdf {

class SinkBuffer final : public std::streambuf {
public:
    explicit SinkBuffer(imaging::detail::FileSink& sink);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    // PoDoFo asks where it is, and steps back a few bytes at the start of every stream to
    // overwrite what it wrote last: a step back within the buffer stays in the buffer, so that
    // every stream does not cost a write of its own.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    char* filled() const { return high_ && high_ > pptr() ? high_ : pptr(); }
    bool drain();

    imaging::detail::FileSink& sink_;
    std::vector<char> buffer_;
    int64_t start_ = 0;     // where in the file the buffer's first byte goes
    char* high_ = nullptr;  // the end of what the buffer held before a step back
};

} // namespace pdf
