#pragma once
// Recognised characters become the text of the recognition window: either a stream that keeps the
// engine's lines, or words placed so that the text mirrors the page, measured in the text box's
// font against the pixel boxes of the recognised words. Doubtful characters come out red.
#include "ocr/LayoutSettings.h"
#include "ocr/Results.h"

#include <cstdint>

namespace richtext {
class RichTextBox;
}
namespace textmetrics {
class DeviceContext;
}

namespace ocr {

// Rewrites box from results, or extends it after a line break in append mode. surface carries the
// font the words are measured in; resolution is the page's in pixels per metre. Returns false, the
// box untouched, when there is nothing to lay out. The lexicon is the caller's next step.
bool layOut(richtext::RichTextBox& box, const textmetrics::DeviceContext& surface, const Results& results,
            const LayoutSettings& settings, int32_t resolution, bool appendMode);

// The line break the layout writes.
inline constexpr char16_t kLineBreak = u'\n';

} // namespace ocr
