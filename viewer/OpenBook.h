#pragma once
// Binding a book to the document window: opening the request of its book record or a file the
// user chooses (`oeffnen`), and starting a new book of one blank page (`Neustart`).
#include <cstdint>

namespace imaging {
class ImgAdmin;
class ImgEdit;
}

namespace viewer {

struct DocumentState;
class ToolPanel;
class frmSample;

class OpenBook {
public:
    explicit OpenBook(frmSample& window);

    void open();
    // A blank page of page type format (1 to 7), named at once through Save as.
    void newBook(int16_t format);
    // The file dialog of the next open starts without flags and filter.
    void resetAdminDialog();

private:
    frmSample& w_;
    DocumentState& state_;
    ToolPanel& panel_;
    imaging::ImgEdit* edit_;
    imaging::ImgAdmin* admin_;
};

} // namespace viewer
