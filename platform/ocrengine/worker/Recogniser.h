#pragma once
// Tesseract, loaded once per worker and kept for every job: the German model with its
// dictionaries, and on demand the same model without them and the orientation model.
#include "platform/ocrengine/Protocol.h"
#include "platform/ocrengine/Records.h"
#include "platform/ocrengine/worker/Preprocess.h"

#include <memory>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace tocr::worker {

struct Outcome {
    wire::ReplyStatus status = wire::ReplyStatus::Ok;
    int quarterTurns = 0;
    std::vector<Line> lines;
};

class Recogniser {
public:
    Recogniser();
    ~Recogniser();

    // Loads the model; false when no language data can be found.
    bool load();
    Outcome run(const wire::Request& request, const std::string& blacklist, Pix* grey);

private:
    tesseract::TessBaseAPI* engineFor(bool dictionaries);
    std::vector<Line> recognise(tesseract::TessBaseAPI& api, const wire::Request& request,
                                const std::string& blacklist, Pix* pix, int dpi);
    // Clockwise quarter turns that would set the text upright, or -1 when unknown.
    int uprightTurns(Pix* pix, int dpi);

    std::string language_;
    std::unique_ptr<tesseract::TessBaseAPI> withDictionaries_;
    std::unique_ptr<tesseract::TessBaseAPI> withoutDictionaries_;
    std::unique_ptr<tesseract::TessBaseAPI> orientation_;
    bool orientationFailed_ = false;
};

// How well the text reads, 0..1; 0 without text.
double meanConfidence(const std::vector<Line>& lines);

} // namespace tocr::worker
