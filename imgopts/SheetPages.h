#pragma once
// The pages of the image-options sheet. They keep nothing of their own: every choice goes into
// the sheet's state at once, so the sheet's getters read the same values whether or not a page
// was ever shown.
#include "imgopts/SheetRules.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace ambrel::sheet {

struct SheetState {
    QString caption;
    bool readOnly = false;
    bool hasColorPage = false;
    bool hasSizePage = false;
    bool hasResolutionPage = false;
    bool hasCompressionPage = false;

    int16_t fileType = filetype::Tiff;

    int16_t color = 1;
    bool colorDisabled = false;
    bool pal4Hidden = false;

    double widthInches = 8.5;
    double heightInches = 11;
    int16_t sizeType = 0;
    bool sizeGiven = false;
    bool annotShown = false;
    bool annotated = false;

    int32_t xRes = 100;
    int32_t yRes = 100;

    int16_t compType = 0;
    int32_t compOptions = 0;
    bool optionsGiven = false;
    int16_t optionsColor = 0;     // the colour options were given (or a type was chosen) for
    bool reversed = false;        // "&Umgekehrte Bitfolge"
    int jpegResolution = -1;
    int jpegCompression = -1;
    bool compressionFilled = false;

    // A size in pixels is inches x the resolution page's value; 100 dpi without that page.
    int32_t xDpi() const { return hasResolutionPage ? xRes : 100; }
    int32_t yDpi() const { return hasResolutionPage ? yRes : 100; }
    int16_t reportedColor() const { return hasColorPage ? sheet::reportedColor(fileType, color) : 0; }
};

class SheetPage : public QWidget {
    Q_OBJECT
public:
    SheetPage(SheetState& state, QWidget* parent) : QWidget(parent), state_(state) {}
    // The page becomes the current one; the first call sets it up from the state.
    void activate();
    // False keeps the user on the page (the page has said why).
    virtual bool leave() { return true; }

protected:
    virtual void start() {}
    virtual void refresh() {}
    void warn(const QString& text, const QString& title = {});
    // Lets only the number field's characters through.
    void filterKeys(QLineEdit* edit, std::function<bool()> separatorAllowed);

    SheetState& state_;
    bool started_ = false;
};

class FileTypePage final : public SheetPage {
    Q_OBJECT
public:
    FileTypePage(SheetState& state, QWidget* parent);

protected:
    void start() override;

private:
    std::array<QRadioButton*, 3> buttons_{};
};

class ColorPage final : public SheetPage {
    Q_OBJECT
public:
    ColorPage(SheetState& state, QWidget* parent);

protected:
    void start() override;
    void refresh() override;

private:
    QButtonGroup* group_ = nullptr;
    std::array<QRadioButton*, kColorButtons> buttons_{};
};

class SizePage final : public SheetPage {
    Q_OBJECT
public:
    SizePage(SheetState& state, QWidget* parent);
    bool leave() override;

protected:
    void start() override;
    // The resolution may have changed on its page since: pixels are shown anew.
    void refresh() override;

private:
    void showFields();
    void edited(QLineEdit* edit, double& inches, bool horizontal);

    QComboBox* size_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QComboBox* unitList_ = nullptr;
    QLabel* annot_ = nullptr;
    Unit unit_ = Unit::Pixel;
    QChar decimalPoint_ = QLatin1Char('.');
};

class ResolutionPage final : public SheetPage {
    Q_OBJECT
public:
    ResolutionPage(SheetState& state, QWidget* parent);
    bool leave() override;

protected:
    void start() override;

private:
    void showFields();

    QComboBox* list_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    bool changed_ = false;
};

class CompressionPage final : public SheetPage {
    Q_OBJECT
public:
    CompressionPage(SheetState& state, QWidget* parent);

protected:
    void refresh() override;

private:
    void enableOptions();

    QComboBox* list_ = nullptr;
    QCheckBox* reversed_ = nullptr;
    QComboBox* jpegResolution_ = nullptr;
    QComboBox* jpegCompression_ = nullptr;
};

} // namespace ambrel::sheet
