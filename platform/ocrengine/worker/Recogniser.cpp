#include "platform/ocrengine/worker/Recogniser.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>

namespace tocr::worker {

namespace {

// Tesseract reports through its own printf; the worker has no one to tell.
const char* const kQuiet[][2] = {{"debug_file", "/dev/null"}};

// A text that reads at least this well is taken to be upright.
constexpr double kUprightConfidence = 0.70;

std::unique_ptr<tesseract::TessBaseAPI> initialised(const char* language, tesseract::OcrEngineMode mode,
                                                    bool dictionaries)
{
    std::vector<std::string> names, values;
    for (const auto& kv : kQuiet) {
        names.emplace_back(kv[0]);
        values.emplace_back(kv[1]);
    }
    if (mode == tesseract::OEM_LSTM_ONLY) {
        // The search for fixed-pitch rows serves the old classifier's cutting of words into
        // character cells; the line recogniser finds characters and spaces itself. Skipping it
        // saves a twentieth of a job and leaves the text as it is.
        names.emplace_back("textord_all_prop");
        values.emplace_back("1");
    }
    if (!dictionaries)
        for (const char* dawg : {"load_system_dawg", "load_freq_dawg", "load_punc_dawg", "load_number_dawg",
                                 "load_unambig_dawg", "load_bigram_dawg"}) {
            names.emplace_back(dawg);
            values.emplace_back("0");
        }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, language, mode, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    return api;
}

wire::Box boxAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level)
{
    wire::Box b;
    it.BoundingBox(level, &b.left, &b.top, &b.right, &b.bottom);
    return b;
}

float confidenceAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level)
{
    return std::clamp(it.Confidence(level) / 100.0f, 0.0f, 1.0f);
}

// Boxes from the working scale back to the picture's pixels.
void unscale(std::vector<Line>& lines, float scale)
{
    if (scale == 1.0f)
        return;
    auto back = [scale](wire::Box& b) {
        b.left = int32_t(std::lround(b.left / scale));
        b.top = int32_t(std::lround(b.top / scale));
        b.right = int32_t(std::lround(b.right / scale));
        b.bottom = int32_t(std::lround(b.bottom / scale));
    };
    for (Line& line : lines) {
        back(line.box);
        for (Word& w : line.words) {
            back(w.box);
            for (Symbol& s : w.symbols)
                back(s.box);
        }
    }
}

} // namespace

Recogniser::Recogniser() = default;
Recogniser::~Recogniser() = default;

bool Recogniser::load()
{
    // German first; English when only that is installed.
    for (const char* language : {"deu", "eng"}) {
        withDictionaries_ = initialised(language, tesseract::OEM_LSTM_ONLY, true);
        if (withDictionaries_) {
            language_ = language;
            return true;
        }
    }
    return false;
}

tesseract::TessBaseAPI* Recogniser::engineFor(bool dictionaries)
{
    if (dictionaries)
        return withDictionaries_.get();
    if (!withoutDictionaries_)
        withoutDictionaries_ = initialised(language_.c_str(), tesseract::OEM_LSTM_ONLY, false);
    return withoutDictionaries_.get();
}

std::vector<Line> Recogniser::recognise(tesseract::TessBaseAPI& api, const wire::Request& request,
                                        const std::string& blacklist, Pix* pix, int dpi)
{
    api.SetPageSegMode(request.autoSegment ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    api.SetVariable("tessedit_char_blacklist", blacklist.c_str());
    api.SetVariable("tessedit_do_invert", request.tryInverted ? "1" : "0");
    api.SetImage(pix);
    api.SetSourceResolution(dpi);
    std::vector<Line> lines;
    if (api.Recognize(nullptr) != 0)
        return lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    do {
        if (it->Empty(RIL_SYMBOL))
            continue;
        if (it->IsAtBeginningOf(RIL_TEXTLINE) || lines.empty())
            lines.push_back({boxAt(*it, RIL_TEXTLINE), {}});
        if (it->IsAtBeginningOf(RIL_WORD) || lines.back().words.empty())
            lines.back().words.push_back({boxAt(*it, RIL_WORD), confidenceAt(*it, RIL_WORD), {}});
        std::unique_ptr<char[]> text(it->GetUTF8Text(RIL_SYMBOL));
        if (text && *text.get())
            lines.back().words.back().symbols.push_back(
                {boxAt(*it, RIL_SYMBOL), confidenceAt(*it, RIL_SYMBOL), std::string(text.get())});
    } while (it->Next(RIL_SYMBOL));
    // Words and lines left without symbols carry nothing.
    for (Line& line : lines)
        std::erase_if(line.words, [](const Word& w) { return w.symbols.empty(); });
    std::erase_if(lines, [](const Line& l) { return l.words.empty(); });
    it.reset();
    api.Clear();
    return lines;
}

int Recogniser::uprightTurns(Pix* pix, int dpi)
{
    if (!orientation_ && !orientationFailed_) {
        orientation_ = initialised("osd", tesseract::OEM_TESSERACT_ONLY, true);
        orientationFailed_ = !orientation_;
    }
    if (!orientation_)
        return -1;
    orientation_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    orientation_->SetImage(pix);
    orientation_->SetSourceResolution(dpi);
    int degrees = 0;
    float confidence = 0, scriptConfidence = 0;
    const char* script = nullptr;
    const bool found = orientation_->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    orientation_->Clear();
    if (!found || degrees % 90 != 0)
        return -1;
    // The engine reports how far the picture is turned clockwise; turning it back is the rest.
    return (4 - degrees / 90) % 4;
}

Outcome Recogniser::run(const wire::Request& request, const std::string& blacklist, Pix* grey)
{
    Outcome out;
    tesseract::TessBaseAPI* api = engineFor(request.useDictionary);
    if (!api) {
        out.status = wire::ReplyStatus::NoLanguageData;
        return out;
    }
    Steps steps;
    steps.quarterTurns = request.quarterTurns;
    steps.invert = request.invertPage;
    steps.deshade = request.deshade;
    steps.deskew = request.deskew;
    steps.removeLines = request.removeLines;
    steps.removeNoise = request.removeNoise;
    Prepared prepared = preprocess(grey, steps, request.dpi);
    if (!prepared.pix) {
        out.status = wire::ReplyStatus::BadPicture;
        return out;
    }
    Pix* pix = prepared.pix.get();
    const int dpi = std::max(1, int(std::lround(request.dpi * prepared.scale)));
    out.quarterTurns = request.quarterTurns;
    out.lines = recognise(*api, request, blacklist, pix, dpi);
    if (!request.autoOrient || meanConfidence(out.lines) >= kUprightConfidence) {
        unscale(out.lines, prepared.scale);
        return out;
    }

    // The text reads badly: it may lie on its side or upside down. Ask the orientation model and
    // keep whichever reading is the better one.
    const int turns = uprightTurns(pix, dpi);
    if (turns > 0)
        if (PixPtr upright = turned(pix, turns)) {
            std::vector<Line> second = recognise(*api, request, blacklist, upright.get(), dpi);
            if (meanConfidence(second) > meanConfidence(out.lines)) {
                out.lines = std::move(second);
                out.quarterTurns = (request.quarterTurns + turns) % 4;
            }
        }
    unscale(out.lines, prepared.scale);
    return out;
}

double meanConfidence(const std::vector<Line>& lines)
{
    // Word confidences, weighted by length: the symbols of a misread (turned) text are each
    // read with confidence, but the words they make are not.
    double sum = 0;
    size_t count = 0;
    for (const Line& line : lines)
        for (const Word& w : line.words) {
            sum += double(w.confidence) * double(w.symbols.size());
            count += w.symbols.size();
        }
    return count ? sum / double(count) : 0.0;
}

} // namespace tocr::worker
