#pragma once
// "&Text exportieren...": the kept text of the book, or of a range of its pages, as plain UTF-8
// text or as hOCR, as the type chosen in the save dialog says.
namespace viewer {

class frmSample;

class TextExport {
public:
    explicit TextExport(frmSample& window);

    void exportText();

private:
    frmSample& w_;
};

} // namespace viewer
