/*
 * Buffers what PoDoFo writes in a 1 MiB block ahead of the file sink, passing it on when the block
 * fills, on sync, and on any seek that leaves the block. start_ is the block's place in the file.
 * A step back within the block only moves the put pointer, and high_ keeps how far the block was
 * filled, so drain still writes all of it.
 */
#include "platform/pdf/SinkBuffer.h"

#include <algorithm>
#include <cstdio>

namespace pdf {

SinkBuffer::SinkBuffer(imaging::detail::FileSink& sink) : sink_(sink), buffer_(size_t(1) << 20)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool SinkBuffer::drain()
{
    // Example: 100 bytes held after a step back to 96. All 100 are written, then the sink seeks to
    // start_ + 96 and start_ grows by 96, so the next bytes overwrite bytes 96 to 99 of the file.
    const size_t held = size_t(filled() - pbase()), at = size_t(pptr() - pbase());
    if (held > 0 && !sink_.write(pbase(), held))
        return false;
    if (at != held && sink_.seek(start_ + int64_t(at), SEEK_SET) < 0)
        return false;
    start_ += int64_t(at);
    high_ = nullptr;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
}

SinkBuffer::int_type SinkBuffer::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize SinkBuffer::xsputn(const char* s, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n) {
        // A failed drain returns the count copied so far, which the stream takes as a short,
        // failed write.
        if (pptr() == epptr() && !drain())
            return done;
        const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), n - done);
        traits_type::copy(pptr(), s + done, size_t(room));
        pbump(int(room));
        done += room;
    }
    return done;
}

int SinkBuffer::sync()
{
    return drain() ? 0 : -1;
}

SinkBuffer::pos_type SinkBuffer::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode)
{
    const int64_t here = start_ + (pptr() - pbase());
    if (dir == std::ios_base::cur && off == 0)
        return pos_type(off_type(here));
    if (dir != std::ios_base::end) {
        const int64_t to = dir == std::ios_base::beg ? int64_t(off) : here + off;
        // The target must lie between the block's first byte and the furthest byte it holds; any
        // other target, and any seek from the end, drains the block and goes to the sink.
        if (to >= start_ && to <= start_ + (filled() - pbase())) {
            high_ = filled();
            setp(pbase(), epptr());
            pbump(int(to - start_));
            return pos_type(off_type(to));
        }
    }
    if (!drain())
        return pos_type(off_type(-1));
    const int64_t to = sink_.seek(off, dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END);
    if (to < 0)
        return pos_type(off_type(-1));
    start_ = to;
    return pos_type(off_type(to));
}

SinkBuffer::pos_type SinkBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

} // namespace pdf
