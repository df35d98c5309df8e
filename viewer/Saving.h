#pragma once
// "&Speichern" (and the button speichern), "Speichern &als...", "alle &neu speichern",
// "&Max. Kompression (S/W)", and the save question before a command leaves changed pages.
#include <cstdint>

namespace imaging {
class ImageError;
class ImgAdmin;
class ImgEdit;
}

namespace viewer {

struct DocumentState;
class frmSample;

class Saving {
public:
    explicit Saving(frmSample& window);

    // Both return false when nothing was saved: the user cancelled, declined to replace a file,
    // or the write failed (then the error has been shown and the changes are still in the viewer).
    bool save();
    bool saveAs();
    void resaveAll();
    void maxCompression();

    // True when the calling command may go on: the user saved, or chose not to. A save that
    // fails or is cancelled stops the command, so the changes are never dropped.
    bool saveQuestion();

private:
    void walkPages(bool onlyUncompressedBlackWhite);
    // The message for a failed write, naming the page of the book that was the cause, if one was.
    void showWriteFailure(const imaging::ImageError& e, int32_t status);

    frmSample& w_;
    DocumentState& state_;
    imaging::ImgEdit* edit_;
    imaging::ImgAdmin* admin_;
};

} // namespace viewer
