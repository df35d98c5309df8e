#pragma once
// Hand-made recognition results, an engine that plays back result bytes, and a look at the colours
// of the text box.
#include "ocr/Engine.h"
#include "ocr/Results.h"

#include <QByteArray>
#include <QFont>
#include <QString>
#include <functional>
#include <vector>

namespace richtext {
class RichTextBox;
}

namespace ocr_testing {

// A page of text set in a grid: every character a box of cell width and glyph height, lines
// pitch apart; "\n" ends a line. Confidence 0.9 unless a character is listed in doubts.
struct Page {
    int left = 100;
    int top = 200;
    int cellWidth = 24;
    int glyphHeight = 40;
    int pitch = 60;
};
ocr::Results resultsOf(const QString& text, const Page& page = {});
// Items with the given characters and confidences, all in one line.
ocr::Results resultsOf(const std::vector<std::pair<QChar, float>>& items);

// The results as the engine delivers them.
QByteArray bytesOf(const ocr::Results& results);

// The font the tests measure and show text in: installed by the setup script everywhere.
QFont testFont();

// Positions of red characters in the box.
std::vector<int> redPositions(richtext::RichTextBox& box);

// An engine that finishes every job at once with the bytes it was given.
struct PlaybackEngine {
    static inline int32_t initialiseStatus = 0;
    static inline int32_t finalJobStatus = TOCRJOBSTATUS_DONE;
    static inline int busyPolls = 0;   // polls that still find the job running
    static inline std::function<void()> onPoll;
    static inline QByteArray bytes;
    static inline int jobs = 0;
    static inline int shutdowns = 0;
    static inline TOCRJOBINFO lastJob{};

    static void reset();
    static const ocr::EngineCalls calls;
};

} // namespace ocr_testing
