#pragma once
// "Markierten Bereich &erkennen": the marked part of the page goes to the recognition, which reads
// it into the recognition window.
namespace viewer {

class frmSample;

class Recognition {
public:
    explicit Recognition(frmSample& window);

    // Without a marked rectangle it only shows the recognition window. While a run waits for the
    // engine it does nothing.
    void mnuOCR_Click();

private:
    frmSample& w_;
};

} // namespace viewer
