#pragma once
// What a window that shows pages hands the recognition: the picture to read, the resolution it
// was scanned at, and where the recognition window belongs. The recognition knows nothing more of
// that window.
#include <QImage>
#include <functional>

namespace imaging {
struct PageText;
}

class QWidget;

namespace ocr {

struct RecognitionSource {
    // The recognition window's parent; its end ends the recognition window too.
    QWidget* frame = nullptr;
    // The window it is placed beside when no placement of its own is stored.
    QWidget* anchor = nullptr;
    // What "&Neu" and "&Anfügen" of the recognition window run: the recognition command of the
    // window in front.
    std::function<void()> recogniseAgain;
};

// Shows the recognition window (made on first use), recognising nothing.
void showRecognitionWindow(const RecognitionSource& source);
// Recognises picture, scanned at dotsPerInch, into the recognition window, which is shown. The
// picture reaches the engine through the clipboard, where it stays; a null picture leaves the
// clipboard empty and is not recognised.
void recognise(const RecognitionSource& source, const QImage& picture, double dotsPerInch);

// Shows text the book keeps of a page in the recognition window, laid out as a run's results are
// (in append mode when the window is in it), so that it can be corrected, copied and saved. The
// text holds words; while a run waits for the engine it does nothing.
void showStoredText(const RecognitionSource& source, const imaging::PageText& text);

} // namespace ocr
