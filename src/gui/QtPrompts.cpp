/*
 * Puts the program's questions to the user as modal Qt dialogs. Each prompt builds its dialog on
 * the stack, takes the parent from owner() at that moment, blocks in exec() and turns the outcome
 * into plain values, so no dialog outlives its call. ask() uses the kButtons table twice, to
 * create the buttons and to translate the click back, while choose() works by position in the
 * caller's list. The file and folder pickers answer a cancelled dialog with an empty result. The
 * only state kept between calls is the main window pointer.
 */
#include "QtPrompts.h"

#include "FileNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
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

// There is no default label, so a compiler can warn when a new enumerator is left out. None and
// values outside the enumeration end at NoIcon.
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

// Ties one flag of the caller's button mask to Qt's button and to the answer reported for it.
// ask() tests `button` with a bitwise and, so each row needs a bit of its own.
struct ButtonMapping
{
    Prompts::Button button;
    QMessageBox::StandardButton standard;
    Prompts::Answer answer;
};

// The order in which captions are handed out: the order the buttons take in the classic message dialog.
constexpr std::array<ButtonMapping, 7> kButtons{{
    {Prompts::Ok, QMessageBox::Ok, Prompts::Answer::Ok},
    {Prompts::Abort, QMessageBox::Abort, Prompts::Answer::Abort},
    {Prompts::Retry, QMessageBox::Retry, Prompts::Answer::Retry},
    {Prompts::Ignore, QMessageBox::Ignore, Prompts::Answer::Ignore},
    {Prompts::Yes, QMessageBox::Yes, Prompts::Answer::Yes},
    {Prompts::No, QMessageBox::No, Prompts::Answer::No},
    {Prompts::Cancel, QMessageBox::Cancel, Prompts::Answer::Cancel},
}};

} // namespace

// A modal dialog comes first because it blocks the other windows, and a box belonging to a blocked
// window could open behind it. m_mainWindow is a QPointer: once that window is destroyed the
// result is null, and the prompt simply has no parent.
QWidget* QtPrompts::owner() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_mainWindow;
}

void QtPrompts::message(Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(toMessageBoxIcon(icon), caption, text, QMessageBox::Ok, owner());
    box.exec();
}

void QtPrompts::details(const QString& caption, const QString& summary, const QString& text)
{
    // Kept for the whole method, because the size limits further down come from the screen of this
    // same window.
    QWidget* parent = owner();
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("detailsDialog"));
    dialog.setWindowTitle(caption);

    auto* iconLabel = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    iconLabel->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize));
    auto* summaryLabel = new QLabel(summary, &dialog);
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* header = new QHBoxLayout;
    header->addWidget(iconLabel, 0, Qt::AlignTop);
    header->addWidget(summaryLabel, 1);

    auto* output = new QPlainTextEdit(text, &dialog);
    output->setObjectName(QStringLiteral("detailsText"));
    output->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping, so with the fixed-width font columns in the
    // text stay aligned.
    output->setLineWrapMode(QPlainTextEdit::NoWrap);
    output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(header);
    layout->addWidget(output, 1);
    layout->addWidget(buttons);

    // A generous size for reading FFmpeg's output, but never beyond the screen.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog.setMaximumSize(available.size());
    // An available area of 1920 x 1040 would allow 1728 x 832, so the dialog gets its preferred
    // 760 x 520. On 800 x 600 the shares win and it becomes 720 x 480.
    dialog.resize(qMin(760, available.width() * 9 / 10), qMin(520, available.height() * 8 / 10));
    dialog.exec();
}

// Captions go to the buttons present in the mask, in table order, not to fixed buttons. With Yes,
// No and Cancel set and two captions given, Yes takes the first, No the second, and Cancel keeps
// Qt's own text.
Prompts::Answer QtPrompts::ask(const QString& text, Icon kind, int buttons, const QString& caption,
                               const QStringList& buttonCaptions)
{
    QMessageBox box(toMessageBoxIcon(kind), caption, text, QMessageBox::NoButton, owner());
    qsizetype captionIndex = 0;
    for (const ButtonMapping& m : kButtons) {
        if ((buttons & m.button) == 0)
            continue;
        QPushButton* b = box.addButton(m.standard);
        if (captionIndex < buttonCaptions.size())
            b->setText(buttonCaptions.at(captionIndex));
        ++captionIndex;
    }
    // The first of these three found in the mask becomes the default: Abort, Retry and Ignore
    // together give Retry. If none is there, no default is set here.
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
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    // If no button was clicked, `clicked` is NoButton, which matches no row, so the answer is
    // Cancel even when the mask had no Cancel button.
    for (const ButtonMapping& m : kButtons) {
        if (m.standard == clicked)
            return m.answer;
    }
    return Answer::Cancel;
}

// Returns the clicked button's index in request.buttons. The last entry doubles as the way out, so
// callers must put their harmless choice there. An empty list returns -1 without showing anything.
int QtPrompts::choose(const ChoiceRequest& request)
{
    QMessageBox box(toMessageBoxIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    owner());
    box.setObjectName(QStringLiteral("choiceBox"));
    // Keeps Qt from reading text that happens to look like markup as rich text.
    box.setTextFormat(Qt::PlainText);
    if (!request.details.isEmpty())
        box.setDetailedText(request.details);
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        const bool last = i + 1 == request.buttons.size();
        buttons.append(
            box.addButton(request.buttons[i], last ? QMessageBox::RejectRole : QMessageBox::ActionRole));
    }
    if (buttons.isEmpty())
        return -1;
    box.setDefaultButton(buttons.constFirst());
    box.setEscapeButton(buttons.constLast());
    box.exec();
    // The box may arrange its buttons differently from the request, so the index comes from the
    // list and not from the screen. No clicked button gives -1 here, which becomes the last index:
    // 2 for three buttons.
    const qsizetype chosen = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return int(chosen < 0 ? buttons.size() - 1 : chosen);
}

QStringList QtPrompts::openFileNames(const OpenFilesRequest& request)
{
    QFileDialog dialog(owner());
    dialog.setObjectName(QStringLiteral("openFilesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(request.nameFilters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// Loops until the name, extension included, is free or its replacement is confirmed. Declining
// reopens the picker with the declined name; cancelling the picker ends the loop with an empty
// string.
QString QtPrompts::saveFileName(const SaveFileRequest& request)
{
    // The dialog's own question about replacing a file would be about the name as typed, before the extension
    // is added; so the extension is added here and the question asked about the file that will be written.
    QString preset = request.fileName;
    for (;;) {
        QFileDialog dialog(owner());
        dialog.setObjectName(QStringLiteral("saveFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // An absolute preset already carries its folder, so the requested folder is applied just
        // to relative names.
        if (!request.folder.isEmpty() && QFileInfo(preset).isRelative())
            dialog.setDirectory(request.folder);
        dialog.selectFile(preset);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen =
            FileNames::withExtension(dialog.selectedFiles().constFirst(), request.extensions);
        if (!QFileInfo::exists(chosen))
            return chosen;
        QMessageBox question(
            QMessageBox::Warning, dialog.windowTitle(),
            QCoreApplication::translate("QtPrompts", "%1 already exists.\nDo you want to replace it?")
                .arg(QFileInfo(chosen).fileName()),
            QMessageBox::Yes | QMessageBox::No, owner());
        question.setObjectName(QStringLiteral("replaceQuestion"));
        // Pressing Enter at once keeps the existing file. Any result but Yes leads back to the
        // picker.
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() == QMessageBox::Yes)
            return chosen;
        preset = chosen;
    }
}

QStringList QtPrompts::existingFolders(const FoldersRequest& request)
{
    // The platform's folder picker takes one folder at a time; Qt's own dialog can take several.
    QFileDialog dialog(owner(), request.title, request.startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    // These views can be reached only because Qt's own dialog is used, and they are changed after
    // setFileMode(), which sets a selection mode itself.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Makes the start folder itself the selection, not just the place where browsing begins.
    if (!request.startFolder.isEmpty())
        dialog.selectFile(request.startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
