#include "platform/ocrengine/worker/Recogniser.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>

namespace ocrengine::worker {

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

template <typename Fn>
void forEachBox(std::vector<Block>& blocks, Fn fn)
{
    for (Block& block : blocks) {
        fn(block.box);
        for (Paragraph& paragraph : block.paragraphs) {
            fn(paragraph.box);
            for (Line& line : paragraph.lines) {
                fn(line.box);
                for (Word& w : line.words) {
                    fn(w.box);
                    for (Symbol& s : w.symbols)
                        fn(s.box);
                }
            }
        }
    }
}

// Boxes from the working scale back to the picture's pixels.
void unscale(std::vector<Block>& blocks, float scaleX, float scaleY)
{
    if (scaleX == 1.0f && scaleY == 1.0f)
        return;
    forEachBox(blocks, [scaleX, scaleY](wire::Box& b) {
        b.left = int32_t(std::lround(b.left / scaleX));
        b.top = int32_t(std::lround(b.top / scaleY));
        b.right = int32_t(std::lround(b.right / scaleX));
        b.bottom = int32_t(std::lround(b.bottom / scaleY));
    });
}

// Drops what holds nothing: words without symbols, and lines, paragraphs and blocks left empty.
void prune(std::vector<Block>& blocks)
{
    for (Block& block : blocks) {
        for (Paragraph& paragraph : block.paragraphs) {
            for (Line& line : paragraph.lines)
                std::erase_if(line.words, [](const Word& w) { return w.symbols.empty(); });
            std::erase_if(paragraph.lines, [](const Line& l) { return l.words.empty(); });
        }
        std::erase_if(block.paragraphs, [](const Paragraph& p) { return p.lines.empty(); });
    }
    std::erase_if(blocks, [](const Block& b) { return b.paragraphs.empty(); });
}

} // namespace

Recogniser::Recogniser() = default;
Recogniser::~Recogniser() = default;

bool Recogniser::load(const std::string& languages)
{
    if (loaded_ && languages == languages_)
        return true;
    withDictionaries_.reset();
    withoutDictionaries_.reset();
    languages_ = languages;
    loaded_ = false;
    withDictionaries_ = initialised(languages.c_str(), tesseract::OEM_LSTM_ONLY, true);
    if (!withDictionaries_)
        return false;
    // The engine goes on without a language whose data it could not load; this worker does not.
    std::vector<std::string> available;
    withDictionaries_->GetAvailableLanguagesAsVector(&available);
    for (size_t from = 0; from <= languages.size();) {
        const size_t to = std::min(languages.find('+', from), languages.size());
        if (std::find(available.begin(), available.end(), languages.substr(from, to - from)) == available.end()) {
            withDictionaries_.reset();
            return false;
        }
        from = to + 1;
    }
    loaded_ = true;
    return true;
}

std::vector<std::string> Recogniser::installedLanguages()
{
    // The engine tells where its data lies only once it was asked for a language: a name no data
    // file has costs no model and leaves the engine knowing its folder.
    tesseract::TessBaseAPI api;
    api.Init(nullptr, "-", tesseract::OEM_LSTM_ONLY);
    std::vector<std::string> found;
    api.GetAvailableLanguagesAsVector(&found);
    // The orientation data reads no text.
    std::erase(found, std::string("osd"));
    std::sort(found.begin(), found.end());
    return found;
}

tesseract::TessBaseAPI* Recogniser::engineFor(bool dictionaries)
{
    if (dictionaries)
        return withDictionaries_.get();
    if (!withoutDictionaries_ && loaded_)
        withoutDictionaries_ = initialised(languages_.c_str(), tesseract::OEM_LSTM_ONLY, false);
    return withoutDictionaries_.get();
}

std::vector<Block> Recogniser::recognise(tesseract::TessBaseAPI& api, const wire::Request& request,
                                         const std::string& blacklist, Pix* pix, int dpi)
{
    api.SetPageSegMode(request.autoSegment ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    api.SetVariable("tessedit_char_blacklist", blacklist.c_str());
    api.SetVariable("tessedit_do_invert", request.tryInverted ? "1" : "0");
    api.SetImage(pix);
    api.SetSourceResolution(dpi);
    std::vector<Block> blocks;
    if (api.Recognize(nullptr) != 0)
        return blocks;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return blocks;
    using tesseract::PageIteratorLevel;
    using tesseract::RIL_BLOCK;
    using tesseract::RIL_PARA;
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    // The reading order within a line is the engine's to work out for right-to-left text, and it
    // does so for the whole line again at every word. Where every paragraph reads left to right,
    // the order on the page is the reading order: the plain walk over the page gives the same, in
    // a tenth of the time.
    bool leftToRight = true;
    do {
        leftToRight = it->ParagraphIsLtr();
    } while (leftToRight && it->Next(RIL_PARA));
    it->Begin();
    const auto beginsAt = [&](PageIteratorLevel level) {
        return leftToRight ? it->PageIterator::IsAtBeginningOf(level) : it->IsAtBeginningOf(level);
    };
    const auto symbolText = [&] {
        return leftToRight ? it->LTRResultIterator::GetUTF8Text(RIL_SYMBOL) : it->GetUTF8Text(RIL_SYMBOL);
    };
    const auto nextSymbol = [&] { return leftToRight ? it->PageIterator::Next(RIL_SYMBOL) : it->Next(RIL_SYMBOL); };
    // A beginning seen on a symbol that carries nothing still begins the next one that does.
    bool block = true, paragraph = true, line = true, word = true;
    do {
        // Each larger beginning is also a beginning of the smaller ones. In reading order only a
        // word's beginning is cheap to ask: the others walk the whole line, so they are asked at
        // beginnings of words and lines only, not at every symbol.
        if (beginsAt(RIL_WORD)) {
            word = true;
            if (beginsAt(RIL_TEXTLINE)) {
                line = true;
                paragraph = paragraph || beginsAt(RIL_PARA);
                block = block || beginsAt(RIL_BLOCK);
            }
        }
        paragraph = paragraph || block;
        line = line || paragraph;
        word = word || line;
        if (it->Empty(RIL_SYMBOL))
            continue;
        std::unique_ptr<char[]> text(symbolText());
        if (!text || !text[0])
            continue;
        if (block)
            blocks.push_back({boxAt(*it, RIL_BLOCK), {}});
        std::vector<Paragraph>& paragraphs = blocks.back().paragraphs;
        if (paragraph)
            paragraphs.push_back({boxAt(*it, RIL_PARA), {}});
        std::vector<Line>& lines = paragraphs.back().lines;
        if (line)
            lines.push_back({boxAt(*it, RIL_TEXTLINE), {}});
        std::vector<Word>& words = lines.back().words;
        if (word)
            words.push_back({boxAt(*it, RIL_WORD), confidenceAt(*it, RIL_WORD), {}});
        words.back().symbols.push_back({boxAt(*it, RIL_SYMBOL), confidenceAt(*it, RIL_SYMBOL), std::string(text.get())});
        block = paragraph = line = word = false;
    } while (nextSymbol());
    prune(blocks);
    it.reset();
    api.Clear();
    return blocks;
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

Outcome Recogniser::run(const wire::Request& request, const std::string& blacklist, const std::string& languages,
                        Pix* grey)
{
    Outcome out;
    tesseract::TessBaseAPI* api = load(languages) ? engineFor(request.useDictionary) : nullptr;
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
    // The engine judges sizes by the height of the print.
    const auto dpiAt = [&](float scale) { return std::max(1, int(std::lround(float(request.dpi) * scale))); };
    const int dpi = dpiAt(prepared.scaleY);
    out.quarterTurns = request.quarterTurns;
    out.blocks = recognise(*api, request, blacklist, pix, dpi);
    // A quarter turn after the scaling takes the picture's width into its height.
    bool turnedAcross = false;
    if (request.autoOrient && meanConfidence(out.blocks) < kUprightConfidence) {
        // The text reads badly: it may lie on its side or upside down. Ask the orientation model
        // and keep whichever reading is the better one.
        const int turns = uprightTurns(pix, dpi);
        if (turns > 0)
            if (PixPtr upright = turned(pix, turns)) {
                const bool across = turns % 2 == 1;
                std::vector<Block> second =
                    recognise(*api, request, blacklist, upright.get(), dpiAt(across ? prepared.scaleX : prepared.scaleY));
                if (meanConfidence(second) > meanConfidence(out.blocks)) {
                    out.blocks = std::move(second);
                    out.quarterTurns = (request.quarterTurns + turns) % 4;
                    turnedAcross = across;
                }
            }
    }
    unscale(out.blocks, turnedAcross ? prepared.scaleY : prepared.scaleX, turnedAcross ? prepared.scaleX : prepared.scaleY);
    // A whole page's words are shown on the page as stored: its straightening is undone too. (A
    // marked rectangle's boxes stay those of the straightened picture, as they always were.)
    // Quarter turns and the straightening are both rotations about the centre, so the order they
    // came in does not matter.
    if (request.wholePage && prepared.straightened != 0) {
        const bool sideways = out.quarterTurns % 2 == 1;
        unrotate(out.blocks, prepared.straightened, sideways ? request.height : request.width,
                 sideways ? request.width : request.height);
    }
    return out;
}

double meanConfidence(const std::vector<Block>& blocks)
{
    // Word confidences, weighted by length: the symbols of a misread (turned) text are each
    // read with confidence, but the words they make are not.
    double sum = 0;
    size_t count = 0;
    for (const Block& block : blocks)
        for (const Paragraph& paragraph : block.paragraphs)
            for (const Line& line : paragraph.lines)
                for (const Word& w : line.words) {
                    sum += double(w.confidence) * double(w.symbols.size());
                    count += w.symbols.size();
                }
    return count ? sum / double(count) : 0.0;
}

void unrotate(std::vector<Block>& blocks, float radians, int width, int height)
{
    const double c = std::cos(radians), s = std::sin(radians);
    const double cx = width / 2.0, cy = height / 2.0;
    forEachBox(blocks, [&](wire::Box& b) {
        // Forward, a point p went to centre + R(radians) (p - centre), clockwise with y downward;
        // back is the same with the angle negated.
        double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
        for (const double x : {double(b.left), double(b.right)})
            for (const double y : {double(b.top), double(b.bottom)}) {
                const double px = cx + c * (x - cx) + s * (y - cy);
                const double py = cy - s * (x - cx) + c * (y - cy);
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        b = {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(right)), int32_t(std::ceil(bottom))};
    });
}

} // namespace ocrengine::worker
