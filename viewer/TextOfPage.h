#pragma once
// "&Text der Seite": the text the book keeps of the page on view, in the recognition window, to be
// corrected, copied and saved there as the text of a run is.
namespace viewer {

class frmSample;

class TextOfPage {
public:
    explicit TextOfPage(frmSample& window);

    // A page without text, or whose text cannot be read, is said and nothing is shown.
    void show();

private:
    frmSample& w_;
};

} // namespace viewer
