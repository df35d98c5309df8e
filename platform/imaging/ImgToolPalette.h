#pragma once
// The viewer's own tool palette: a small window of tool buttons that says which tool was picked
// and when it was closed.
#include <QWidget>
#include <cstdint>

namespace imaging {

class ToolPalette : public QWidget {
    Q_OBJECT
public:
    explicit ToolPalette(QWidget* owner);

signals:
    // Tool numbers as in ImgAnnotationTools.h, the stamp included.
    void picked(int16_t tool);
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace imaging
