#pragma once
// A book changed on disk while it is open: through another window on the same file (copy 1 and
// copy 2 of a book) or another program. Before a command acts on the book the window reads the
// file again and finds the page on view in it, so no command ever acts on a page number that
// meant another page when it was read.
namespace imaging {
class ImgEdit;
}

namespace viewer {

class frmSample;

class BookOnDisk {
public:
    explicit BookOnDisk(frmSample& window);

    // Reads the book again when its file changed since the page on view was read, and follows
    // that page to where it stands now. False when the command must not go on: the page on view
    // is no longer in the file (the user has been told).
    bool follow();

private:
    frmSample& w_;
    imaging::ImgEdit* edit_;
};

} // namespace viewer
