#include "batch/Progress.h"

namespace batch {

Progress::Progress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

Progress::~Progress()
{
    clearStep();
}

void Progress::clearStep()
{
    if (terminal_ && stepShown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
    stepShown_ = false;
}

void Progress::step(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (terminal_) {
        // Erasing to the line's end leaves nothing of a longer step before it.
        std::fprintf(out_, "\r%s\033[K", bytes.constData());
        stepShown_ = true;
    } else {
        std::fprintf(out_, "%s\n", bytes.constData());
    }
    std::fflush(out_);
}

void Progress::message(const QString& text)
{
    clearStep();
    std::fprintf(out_, "%s\n", text.toUtf8().constData());
    std::fflush(out_);
}

} // namespace batch
