#pragma once
// "Als durchsuchbares &PDF speichern...": the book, or a range of its pages, as a PDF that shows
// the scans as stored and carries the kept text of each page as an invisible layer, so that any
// PDF reader searches, selects and copies the words where they stand.
namespace viewer {

class frmSample;

class SearchablePdf {
public:
    explicit SearchablePdf(frmSample& window);

    void save();

private:
    frmSample& w_;
};

} // namespace viewer
