/*
 * Shows prompts as modal Qt dialogs. Each method builds its dialog on the stack, runs it with
 * exec(), which returns only when the dialog is closed, and turns the outcome into plain values;
 * nothing is kept between calls. Message boxes share the icon translation, and questions also go
 * through the kButtons table, once to add buttons and once to translate the click back. The file
 * and folder pickers return an empty result when cancelled.
 */
#include "QtPrompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <array>

namespace {

// The switch has no default label, so that a compiler can warn when a new icon is not handled;
// None leaves the switch and gives a box without an icon.
QMessageBox::Icon toMessageBoxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Ties a request flag to the Qt button that stands for it and to the result that a click on it
// yields.
struct ButtonMapping
{
    Prompts::Button button;
    QMessageBox::StandardButton standard;
    Prompts::Result result;
};

// The order in which captions are handed out: the order the buttons take in the classic message dialog.
constexpr std::array<ButtonMapping, 7> kButtons{{
    {Prompts::Ok, QMessageBox::Ok, Prompts::IdOk},
    {Prompts::Abort, QMessageBox::Abort, Prompts::IdAbort},
    {Prompts::Retry, QMessageBox::Retry, Prompts::IdRetry},
    {Prompts::Ignore, QMessageBox::Ignore, Prompts::IdIgnore},
    {Prompts::Yes, QMessageBox::Yes, Prompts::IdYes},
    {Prompts::No, QMessageBox::No, Prompts::IdNo},
    {Prompts::Cancel, QMessageBox::Cancel, Prompts::IdCancel},
}};

} // namespace

void QtPrompts::message(QWidget* parent, Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(toMessageBoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtPrompts::details(QWidget* parent, const QString& caption, const QString& summary, const QString& text)
{
    // The dialog is on the stack and owns the widgets made with new below, so they go when it
    // does; addLayout() hands the header over in the same way.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DetailsDialog"));
    dialog.setWindowTitle(caption);

    auto* iconLabel = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    iconLabel->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize));
    auto* summaryLabel = new QLabel(summary, &dialog);
    summaryLabel->setWordWrap(true);
    // Lets the user select and copy the summary with the mouse.
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* header = new QHBoxLayout;
    header->addWidget(iconLabel, 0, Qt::AlignTop);
    header->addWidget(summaryLabel, 1);

    auto* output = new QPlainTextEdit(text, &dialog);
    output->setObjectName(QStringLiteral("DetailsText"));
    output->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping, which together with the fixed-width font
    // keeps columns aligned.
    output->setLineWrapMode(QPlainTextEdit::NoWrap);
    output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(header);
    // The stretch factor gives the extra height to the text, not to the header or the buttons.
    layout->addWidget(output, 1);
    layout->addWidget(buttons);

    // A generous size for reading FFmpeg's output, but never beyond the screen.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a parent the primary screen counts; with no screen at all, an assumed 1024x768 area
    // keeps the arithmetic below meaningful.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog.setMaximumSize(available.size());
    // On a 1024x768 area this gives 760x520; on 800x600 the shares are smaller and give 720x480.
    dialog.resize(qMin(760, available.width() * 9 / 10), qMin(520, available.height() * 8 / 10));
    dialog.exec();
}

int QtPrompts::customMessageDialog(QWidget* parent, const QString& text, Icon kind, int buttons,
                                   const QString& caption, const QStringList& buttonCaptions)
{
    // Starts without buttons, so that the box has just those the loop adds.
    QMessageBox box(toMessageBoxIcon(kind), caption, text, QMessageBox::NoButton, parent);
    qsizetype captionIndex = 0;
    // Captions follow the table, not the flag values: for Cancel | Yes | No they go to Yes, No and
    // Cancel in turn. The index advances only for buttons that are offered, and a button beyond
    // the end of the list keeps Qt's own text.
    for (const ButtonMapping& m : kButtons) {
        if ((buttons & m.button) == 0)
            continue;
        QPushButton* b = box.addButton(m.standard);
        if (captionIndex < buttonCaptions.size())
            b->setText(buttonCaptions.at(captionIndex));
        ++captionIndex;
    }
    // The first of these that is offered becomes the Enter button, and the break stops later ones
    // from replacing it: Yes | No makes Yes the default.
    for (Button preferred : {Ok, Yes, Retry}) {
        if (buttons & preferred) {
            for (const ButtonMapping& m : kButtons) {
                if (m.button == preferred)
                    box.setDefaultButton(m.standard);
            }
            break;
        }
    }
    box.exec();
    // A box left without a clicked button gives NoButton here, which matches no table row and so
    // ends as IdCancel.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonMapping& m : kButtons) {
        if (m.standard == clicked)
            return m.result;
    }
    return IdCancel;
}

QStringList QtPrompts::openFileNames(QWidget* parent, const OpenFilesRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // Lets the user pick several files, but only ones that exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(request.nameFilters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtPrompts::saveFileName(QWidget* parent, const SaveFileRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(request.fileName);
    // The second test protects constFirst(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QStringList QtPrompts::existingFolders(QWidget* parent, const FoldersRequest& request)
{
    // The platform's folder picker takes one folder at a time; Qt's own dialog can take several.
    QFileDialog dialog(parent, request.title, request.startFolder);
    // Must come before the search for views below: a native dialog has no Qt child views to
    // change.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    // Qt's dialog has a list view and a detailed tree view; both are switched, so that several
    // folders can be picked in whichever is showing.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Asks for the start folder itself to be selected, besides being the place where the dialog
    // opens.
    if (!request.startFolder.isEmpty())
        dialog.selectFile(request.startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
