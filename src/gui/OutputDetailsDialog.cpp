/*
 * Lets the user edit the output's text details and cover, and writes them to the draft only on OK.
 * The constructor fills the fields and takes a copy of the draft's cover choice. The choose
 * button, a dropped file and the remove button change that copy, and showCover redraws the preview
 * from it. accept passes the fields and the cover on to the draft, so cancelling needs no undoing.
 */
#include "OutputDetailsDialog.h"

#include "DroppedPaths.h"
#include "OutputDraft.h"
#include "Prompts.h"

#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kThumbnailSize = 128;
constexpr int kFieldWidth = 260;

// The ampersands mark the keyboard shortcuts, which have to differ within the dialog: Album uses L
// because Author already has A.
QString captionOf(OutputDetails::Field field)
{
    switch (field) {
    case OutputDetails::Field::Title:
        return OutputDetailsDialog::tr("&Title:");
    case OutputDetails::Field::Author:
        return OutputDetailsDialog::tr("&Author:");
    case OutputDetails::Field::Narrator:
        return OutputDetailsDialog::tr("&Narrator:");
    case OutputDetails::Field::Album:
        return OutputDetailsDialog::tr("A&lbum:");
    case OutputDetails::Field::Year:
        return OutputDetailsDialog::tr("&Year:");
    case OutputDetails::Field::Genre:
        return OutputDetailsDialog::tr("&Genre:");
    case OutputDetails::Field::Description:
        return OutputDetailsDialog::tr("&Description:");
    }
    // Reached only by a value outside the listed fields; such a row would get an empty caption.
    return {};
}

} // namespace

OutputDetailsDialog::OutputDetailsDialog(OutputDraft& draft, Prompts& prompts, QWidget* parent)
    : QDialog(parent)
    , m_draft(draft)
    , m_prompts(prompts)
    , m_coverChoice(draft.cover())
{
    setObjectName(QStringLiteral("outputDetailsDialog"));
    setWindowTitle(tr("Details of the Output"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    auto* coverColumn = new QVBoxLayout;
    top->addLayout(coverColumn);
    m_cover = new QLabel(this);
    m_cover->setObjectName(QStringLiteral("coverView"));
    m_cover->setFixedSize(kThumbnailSize, kThumbnailSize);
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setWordWrap(true);
    m_cover->setFrameShape(QFrame::StyledPanel);
    m_cover->setAcceptDrops(true);
    m_cover->setToolTip(tr("Drop a picture here to make it the cover"));
    // The filter lets the dialog handle drags over the plain label without a subclass of QLabel.
    // The label must accept drops itself, or it would get no drag events to filter.
    m_cover->installEventFilter(this);
    coverColumn->addWidget(m_cover);
    m_choose = new QPushButton(tr("&Choose Cover..."), this);
    m_choose->setObjectName(QStringLiteral("chooseCoverButton"));
    coverColumn->addWidget(m_choose);
    m_remove = new QPushButton(tr("&Remove Cover"), this);
    m_remove->setObjectName(QStringLiteral("removeCoverButton"));
    coverColumn->addWidget(m_remove);
    coverColumn->addStretch(1);

    auto* form = new QFormLayout;
    top->addLayout(form, 1);
    // The loop index doubles as the field's enum value and its place in m_fields; field() and
    // accept() rely on the same numbering, which has to run from 0 without gaps.
    for (int i = 0; i < OutputDetails::kFieldCount; ++i) {
        const auto which = OutputDetails::Field(i);
        auto* edit = new QLineEdit(draft.value(which), this);
        edit->setMinimumWidth(kFieldWidth);
        m_fields[std::size_t(i)] = edit;
        form->addRow(captionOf(which), edit);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &OutputDetailsDialog::chooseCover);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // Changes only the dialog's copy; the draft still has its cover until accept.
        m_coverChoice = {CoverChoice::Kind::None, {}};
        showCover();
    });
    showCover();
}

void OutputDetailsDialog::chooseCover()
{
    // A cancelled selection comes back as an empty list and changes nothing; of several files only
    // the first is taken.
    const QStringList chosen =
        m_prompts.openFileNames({{tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp)"), tr("All Files (*)")}, {}});
    if (!chosen.isEmpty())
        takeCover(chosen.constFirst());
}

void OutputDetailsDialog::takeCover(const QString& path)
{
    // Checked before m_coverChoice is touched, so a refused file leaves the earlier cover and its
    // preview in place. Chosen and dropped files both pass through here.
    if (CoverArt::pictureCodec(path).isEmpty()) {
        m_prompts.message(Prompts::Icon::Warning, tr("WARNING"),
                          tr("%1 is not a picture that can be the cover: it has to be a JPEG, PNG, GIF or "
                             "BMP file.")
                              .arg(QFileInfo(path).fileName()));
        return;
    }
    m_coverChoice = {CoverChoice::Kind::File, path};
    showCover();
}

void OutputDetailsDialog::showCover()
{
    QString pictureFile;
    QString text;
    // Settles on either a picture file to load or a text to show in its place.
    switch (m_coverChoice.kind) {
    case CoverChoice::Kind::File:
        pictureFile = m_coverChoice.file;
        break;
    case CoverChoice::Kind::None:
        text = tr("No cover");
        break;
    case CoverChoice::Kind::FromSources: {
        // A source's own picture would have to be read from its file; its name says where it comes from.
        const CoverPicture picture = m_draft.sourcesCover();
        if (picture.isNone())
            text = tr("No cover");
        else if (!picture.file.isEmpty())
            pictureFile = picture.file;
        else
            text =
                picture.source == 0 ? tr("From the first file") : tr("From file %1").arg(picture.source + 1);
        break;
    }
    }
    // Files without a picture still leave the button enabled, since removing also rules out a
    // cover from files added later.
    m_remove->setEnabled(m_coverChoice.kind != CoverChoice::Kind::None);
    if (!pictureFile.isEmpty()) {
        QImageReader reader(pictureFile);
        // Turns a photo the way its orientation data says; without it, many camera pictures would
        // appear sideways.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // A picture that cannot be read is no error here: the label falls back to the file's name.
        if (!image.isNull()) {
            m_cover->setPixmap(QPixmap::fromImage(
                image.scaled(m_cover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            return;
        }
        text = QFileInfo(pictureFile).fileName();
    }
    m_cover->setPixmap({});
    m_cover->setText(text);
}

bool OutputDetailsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_cover)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Only a drag with exactly one path is accepted, as there is one cover to set. The event
        // counts as handled either way, so the label's own handling never sees it.
        if (DroppedPaths::fromMimeData(drag->mimeData()).size() == 1)
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The paths are counted again, because the drop is an event of its own and takeCover needs
        // exactly one.
        const QStringList paths = DroppedPaths::fromMimeData(drop->mimeData());
        if (paths.size() != 1)
            return true;
        drop->acceptProposedAction();
        takeCover(paths.constFirst());
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void OutputDetailsDialog::accept()
{
    // Every field's text is handed over, whether or not the user changed it.
    for (int i = 0; i < OutputDetails::kFieldCount; ++i)
        m_draft.edit(OutputDetails::Field(i), m_fields[std::size_t(i)]->text());
    switch (m_coverChoice.kind) {
    case CoverChoice::Kind::File:
        m_draft.chooseCover(m_coverChoice.file);
        break;
    case CoverChoice::Kind::None:
        m_draft.removeCover();
        break;
    // Neither takeCover nor the remove button sets this kind, so the choice is still the one the
    // constructor read from the draft and there is nothing to hand over.
    case CoverChoice::Kind::FromSources:
        break;
    }
    // Comes last because it closes the dialog and emits accepted; whoever listens then finds the
    // draft already updated.
    QDialog::accept();
}
