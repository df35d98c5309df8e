// The source's own dialog: the options a user sets on a scanner before scanning. What is chosen
// is set on the device and remembered for the device's next open.
#include "platform/twain/TwainState.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

namespace twain {
namespace {

using namespace detail;

// A SANE option name with the German label its row shows.
struct Field {
    const char* name;
    QString label;
};

// Units other than millimetres, dpi, percent and pixels get no suffix.
QString unitSuffix(const SANE_Option_Descriptor* d)
{
    switch (d->unit) {
    case SANE_UNIT_MM: return QStringLiteral(" mm");
    case SANE_UNIT_DPI: return QStringLiteral(" dpi");
    case SANE_UNIT_PERCENT: return QStringLiteral(" %");
    case SANE_UNIT_PIXEL: return QStringLiteral(" Pixel");
    default: return {};
    }
}

} // namespace

// Returns false when no source is open for owner or the user cancels; only on acceptance are
// values set and remembered.
bool sourceOptionsDialog(HWND owner, QWidget* parent, const QString& acceptText)
{
    std::optional<Device> dev = device(owner);
    if (!dev)
        return false;
    // Not null here, as device() returns a Device only for an existing connection.
    Connection* conn = connection(owner);

    QDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8(conn->source.productName));
    auto* form = new QFormLayout(&dialog);
    const Field fields[] = {{"source", QStringLiteral("Vorlage")},       {"mode", QStringLiteral("Modus")},
                            {"resolution", QStringLiteral("Auflösung")}, {"tl-x", QStringLiteral("Bereich links")},
                            {"tl-y", QStringLiteral("Bereich oben")},    {"br-x", QStringLiteral("Bereich rechts")},
                            {"br-y", QStringLiteral("Bereich unten")},   {"brightness", QStringLiteral("Helligkeit")},
                            {"contrast", QStringLiteral("Kontrast")}};
    std::vector<std::pair<const char*, QWidget*>> editors;
    for (const Field& f : fields) {
        const SANE_Option_Descriptor* d = dev->active(f.name);
        // Listed options the device lacks, has inactive or doesn't let software set get no row.
        if (!d || !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        QWidget* editor = nullptr;
        if (d->type == SANE_TYPE_STRING) {
            auto* box = new QComboBox(&dialog);
            for (const std::string& choice : dev->textChoices(f.name))
                box->addItem(QString::fromStdString(choice));
            box->setCurrentText(QString::fromStdString(dev->valueText(f.name)));
            editor = box;
        } else {
            auto* spin = new QDoubleSpinBox(&dialog);
            // When range() finds no constraint the ±1e6 bounds stay, and a value that can't be
            // read shows 0. Integers and booleans get no decimals, fixed-point values one.
            double low = -1e6, high = 1e6, value = 0;
            dev->range(f.name, low, high);
            dev->number(f.name, value);
            spin->setDecimals(d->type == SANE_TYPE_FIXED ? 1 : 0);
            spin->setRange(low, high);
            spin->setValue(value);
            spin->setSuffix(unitSuffix(d));
            editor = spin;
        }
        form->addRow(f.label, editor);
        // The dialog owns the widgets, so they go when it leaves scope.
        editors.emplace_back(f.name, editor);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    std::map<std::string, std::string> chosen;
    // Each editor's value is taken as text; spin values keep up to ten significant digits, which
    // setValueText parses back.
    for (const auto& [name, editor] : editors) {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            chosen[name] = box->currentText().toStdString();
        else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
            chosen[name] = QString::number(spin->value(), 'g', 10).toStdString();
    }
    // Applied through restore, so the chosen source and mode are in place before the others.
    dev->restore(chosen);
    std::map<std::string, std::string> remembered = rememberedOptions(conn->device);
    for (const auto& [name, value] : chosen)
        remembered[name] = dev->valueText(name.c_str());
    rememberOptions(conn->device, remembered);
    return true;
}

} // namespace twain
