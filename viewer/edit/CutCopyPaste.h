#pragma once
// "&Bearbeiten": "&Ausschneiden" and "&Kopieren" of the marked rectangle, "&Seite kopieren" and
// "&Einfügen" of the clipboard's picture onto the page, where it floats until it is fixed.
namespace viewer {

class frmSample;

class CutCopyPaste {
public:
    explicit CutCopyPaste(frmSample& window);

    void cut();
    void copy();
    void copyPage();
    void paste();

private:
    frmSample& w_;
};

} // namespace viewer
