// "&Info": the program's title and version, with the addresses handed to the desktop.
#include "platform/prompt/AboutDialog.h"
#include "platform/prompt/Prompt.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace prompt {

// The dialog lives on the stack and every widget is parented to it, so they are all destroyed when
// the function returns after exec.
void showAboutDialog(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmAbout"));
    dialog.setWindowTitle(QStringLiteral("Info"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(programTitle() + QStringLiteral(" 1.0"), &dialog);
    QFont big = title->font();
    // The title is drawn bold at 1.6 times the dialog's font size: a 9 pt font becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Leser und Editor für gescannte Bücher"), &dialog));
    // Each link is a label holding an HTML anchor. Only the visible text is escaped; the address
    // goes in as given.
    auto link = [&](const char* name, const QString& text, const QString& url) {
        auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text.toHtmlEscaped()), &dialog);
        label->setObjectName(QString::fromLatin1(name));
        // The address goes to the desktop's own mail program or browser.
        QObject::connect(label, &QLabel::linkActivated, &dialog, [](const QString& target) {
            QDesktopServices::openUrl(QUrl(target));
        });
        layout->addWidget(label);
    };
    link("lblMail", QStringLiteral("folianta@example.org"), QStringLiteral("mailto:folianta@example.org"));
    link("lblWeb", QStringLiteral("www.example.org/folianta"), QStringLiteral("https://www.example.org/folianta"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // OK only accepts. Closing the window rejects instead, and the result is ignored either way.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog.exec();
}

} // namespace prompt
