#pragma once
// Tesseract, loaded once per worker and kept for every job: the model of the recognition languages
// with its dictionaries, and on demand the same model without them and the orientation model. A
// job in other languages loads their model in place of the last one.
#include "platform/ocrengine/Protocol.h"
#include "platform/ocrengine/Records.h"
#include "platform/ocrengine/worker/Preprocess.h"

#include <memory>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace ocrengine::worker {

struct Outcome {
    wire::ReplyStatus status = wire::ReplyStatus::Ok;
    int quarterTurns = 0;
    std::vector<Block> blocks;
};

class Recogniser {
public:
    Recogniser();
    ~Recogniser();

    // Loads the model of languages ("deu+frk"); false when any of them cannot be loaded.
    bool load(const std::string& languages);
    Outcome run(const wire::Request& request, const std::string& blacklist, const std::string& languages,
                Pix* grey);

    // The languages whose data is installed where the engine looks for it, sorted.
    static std::vector<std::string> installedLanguages();

private:
    tesseract::TessBaseAPI* engineFor(bool dictionaries);
    std::vector<Block> recognise(tesseract::TessBaseAPI& api, const wire::Request& request,
                                 const std::string& blacklist, Pix* pix, int dpi);
    // Clockwise quarter turns that would set the text upright, or -1 when unknown.
    int uprightTurns(Pix* pix, int dpi);

    std::string languages_;
    bool loaded_ = false;
    std::unique_ptr<tesseract::TessBaseAPI> withDictionaries_;
    std::unique_ptr<tesseract::TessBaseAPI> withoutDictionaries_;
    std::unique_ptr<tesseract::TessBaseAPI> orientation_;
    bool orientationFailed_ = false;
};

// How well the text reads, 0..1; 0 without text.
double meanConfidence(const std::vector<Block>& blocks);

// Boxes of a picture that was rotated clockwise by radians about the centre of its size back
// into the picture before the rotation: each box becomes the box around its turned corners.
void unrotate(std::vector<Block>& blocks, float radians, int width, int height);

} // namespace ocrengine::worker
