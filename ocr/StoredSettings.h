#pragma once
// The recognition window's settings as the per-user store keeps them: placement, folders, the text
// box's font, the layout settings and the engine's options. Read and written apart from the window,
// which applies them to itself and hands them back when it goes.
#include "ocr/LayoutSettings.h"
#include "platform/ocrengine/TOCRDll.h"

#include <QFont>
#include <QString>

namespace ocr {

// The settings store's application name.
extern const QString kSettingsApplication;

// The window state as stored: 0 normal, 2 maximised.
constexpr int kStateMaximised = 2;

struct StoredSettings {
    int state = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QString sourcePath;
    QString resultsPath;
    QFont font;
    LayoutSettings layout;
    TOCRPROCESSOPTIONS options{};
};

// What the store holds, over current: a value that is missing or cannot be read keeps the one in
// current.
StoredSettings readStoredSettings(const StoredSettings& current);
// placementKept: the window is in its normal state, so its placement is worth keeping; a window
// that is neither normal nor maximised keeps the state stored before.
void writeStoredSettings(const StoredSettings& settings, bool placementKept);

} // namespace ocr
