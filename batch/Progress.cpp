#include "batch/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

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
    QString shown = text;
    if (terminal_) {
        // A step wider than the terminal would wrap, and the next one would overwrite only its
        // last part: the front of a long name gives way.
        struct winsize size {};
        if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 10 && shown.size() >= size.ws_col)
            shown = QStringLiteral("…") + shown.right(size.ws_col - 2);
    }
    const QByteArray bytes = shown.toUtf8();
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
