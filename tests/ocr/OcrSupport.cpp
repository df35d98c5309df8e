/*
 * Builds engine results by hand for tests and plays them back through a table of engine calls.
 * resultsOf lays characters out either on a grid or in a single row. bytesOf flattens the header
 * and items into the raw byte block that the playback engine hands out. PlaybackEngine keeps
 * everything in static fields, which script each call's answer and record what the code under test
 * asked for, so reset must run before each test. redPositions reads back which characters in a
 * text box are drawn in pure red.
 */
#include "tests/ocr/OcrSupport.h"
#include "platform/richtext/RichTextBox.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cstring>

namespace ocr_testing {
namespace {

TOCRRESULTSITEM item(QChar c, float confidence, int left, int top, int width, int height)
{
    TOCRRESULTSITEM it{};
    // A line feed becomes the engine's line-end code; every other character is stored as its
    // UTF-16 unit, narrowed to 16 bits.
    it.Code = c == u'\n' ? TOCRCHAR_LINEEND : int16_t(c.unicode());
    it.Confidence = confidence;
    it.Left = int16_t(left);
    it.Top = int16_t(top);
    it.Width = int16_t(width);
    it.Height = int16_t(height);
    return it;
}

} // namespace

ocr::Results resultsOf(const QString& text, const Page& page)
{
    ocr::Results r;
    int line = 0, column = 0;
    for (QChar c : text) {
        int x = page.left + column * page.cellWidth;
        int y = page.top + line * page.pitch;
        if (c == u'\n') {
            // The line end sits where the next character would go, with zero width and confidence
            // 0.
            r.items.push_back(item(c, 0, x, y, 0, page.glyphHeight));
            ++line;
            column = 0;
            continue;
        }
        // The width of cellWidth − 4 leaves a 4-pixel gap between neighbours (20 of 24 with the
        // defaults).
        r.items.push_back(item(c, 0.9f, x, y, page.cellWidth - 4, page.glyphHeight));
        ++column;
    }
    // Only NumItems is set in the header; every other header field keeps its value-initialised
    // default.
    r.header.NumItems = int32_t(r.items.size());
    return r;
}

ocr::Results resultsOf(const std::vector<std::pair<QChar, float>>& items)
{
    ocr::Results r;
    int x = 0;
    for (const auto& [c, p] : items) {
        // Each item is 20 wide and the next starts 24 further on, so x runs 0, 24, 48, … with
        // 4-pixel gaps, all at top 0 and height 30.
        r.items.push_back(item(c, p, x, 0, 20, 30));
        x += 24;
    }
    r.header.NumItems = int32_t(r.items.size());
    return r;
}

QByteArray bytesOf(const ocr::Results& results)
{
    // The header bytes come first, then the item array copied as raw memory, so the layout is
    // exactly the in-memory struct layout.
    QByteArray out(reinterpret_cast<const char*>(&results.header), sizeof results.header);
    out.append(reinterpret_cast<const char*>(results.items.data()),
               qsizetype(results.items.size()) * qsizetype(sizeof(TOCRRESULTSITEM)));
    return out;
}

QFont testFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(10);
    return f;
}

std::vector<int> redPositions(richtext::RichTextBox& box)
{
    std::vector<int> red;
    QTextDocument* doc = box.editor()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            // Only exactly (255, 0, 0) counts as red. Fragment positions are document positions,
            // so every character of a red fragment is listed by its document index.
            if (f.charFormat().foreground().color() == QColor(255, 0, 0))
                for (int i = 0; i < f.length(); ++i)
                    red.push_back(f.position() + i);
        }
    }
    return red;
}

// The fields are static and shared across tests, so without this a busy count, callback or job
// counter would carry over into the next test.
void PlaybackEngine::reset()
{
    initialiseStatus = 0;
    finalJobStatus = TOCRJOBSTATUS_DONE;
    busyPolls = 0;
    onPoll = nullptr;
    bytes.clear();
    jobs = 0;
    shutdowns = 0;
    lastJob = TOCRJOBINFO{};
}

// The lambdas fill ocr::EngineCalls in declaration order, and each ignores its engine handle
// argument.
const ocr::EngineCalls PlaybackEngine::calls{
    [](int32_t, int32_t) -> int32_t { return 0; },
    [](int32_t* jobNo) -> int32_t {
        *jobNo = 1;
        // The job number is always 1. The scripted status lets a test make initialisation fail
        // before any job is started.
        return initialiseStatus;
    },
    [](int32_t, TOCRJOBINFO* job) -> int32_t {
        ++jobs;
        // The whole job record is copied so a test can check its type, page and options after the
        // run.
        lastJob = *job;
        return 0;
    },
    [](int32_t, int32_t* status) -> int32_t {
        // onPoll runs before the status is chosen, so a test can act, for example by closing the
        // window, while the job still counts as running.
        if (onPoll)
            onPoll();
        *status = busyPolls > 0 ? TOCRJOBSTATUS_BUSY : finalJobStatus;
        if (busyPolls > 0)
            --busyPolls;
        return 0;
    },
    [](int32_t, int32_t* size, void* buffer) -> int32_t {
        // The results are fetched in two steps. A null buffer only asks for the size, and the
        // second call must pass exactly that size or it gets TOCRERR_BADRESULTSSIZE.
        if (!buffer) {
            *size = int32_t(bytes.size());
            return 0;
        }
        if (*size != bytes.size())
            return TOCRERR_BADRESULTSSIZE;
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        return 0;
    },
    [](int32_t) -> int32_t {
        // Shutdowns are counted rather than checked for once-only, so tests can see whether the
        // engine was released at least once.
        ++shutdowns;
        return 0;
    },
    // Nothing to wait on: every polling interval runs its full length.
    nullptr,
};

} // namespace ocr_testing
