#pragma once
// "&Versetzen" with "&Anfang", "&Seite..." and "&Ende": moves the displayed page to another
// place in the book.
namespace imaging {
class ImgEdit;
}

namespace viewer {

class frmSample;

class MovePage {
public:
    explicit MovePage(frmSample& window);

    void toStart();
    void toEnd();
    // Asks for the new position.
    void toPage();

private:
    void moveDisplayedPage(int destination, bool append);

    frmSample& w_;
    imaging::ImgEdit* edit_;
};

} // namespace viewer
