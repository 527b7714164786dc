/*
 * Builds the feedback dialog in code and sends what the user typed without blocking the window.
 * The send button checks the text and the e-mail address, packs them with the choice into request
 * fields and hands them to a ServiceExchange, whose finished signal leads to exchangeFinished.
 * While m_exchange is set, a sending is under way: the button is disabled and the application
 * shows a busy cursor. That state is undone either by endBusy or, if the form goes first, by the
 * destructor, so the cursor is restored exactly once.
 */
#include "TFeedbackForm.h"

#include "ChoicePanel.h"
#include "FeedbackRules.h"
#include "GlyphButton.h"
#include "Pictures.h"
#include "PixelFont.h"
#include "Prompts.h"
#include "ServiceExchange.h"
#include "ServiceText.h"
#include "Shell.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kClientWidth = 525;
constexpr int kClientHeight = 326;
constexpr int kChoiceRowHeight = 46;
constexpr int kDislikeWidth = 256;
constexpr int kMargin = 3;
constexpr int kMailRowHeight = 30;
constexpr int kButtonRowHeight = 39;
constexpr int kButtonWidth = 172;
constexpr int kButtonHeight = 33;
constexpr int kGlyphMargin = 5;
constexpr int kGlyphSize = 16;
constexpr int kTextLimit = 10000;
constexpr int kMailLimit = 100;
constexpr int kFontPixels = 11;
constexpr int kTextPixels = 13;
constexpr int kLargePixels = 16;
constexpr int kTimeoutMs = 3000;

// The fixed height keeps a strip from taking part in the stretching: the memo between the strips
// gets whatever the column has left.
QWidget* strip(QWidget* parent, const char* name, int height)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    l->setFont(font);
    return l;
}

// A plain-text box has no length limit of its own: cut whatever an edit adds beyond `maximum` characters.
void limitLength(QPlainTextEdit* edit, int maximum)
{
    // Shared by the two handlers below and freed with the last of them. The document reports
    // contentsChange before the box emits textChanged, so the second handler finds the edit that
    // made the text too long.
    auto lastEdit = std::make_shared<std::pair<int, int>>(0, 0); // where the last edit inserted, how much
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [lastEdit](int position, int, int added) {
                         *lastEdit = {position, added};
                     });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maximum, lastEdit] {
        QTextDocument* document = edit->document();
        // characterCount also counts the paragraph end that even an empty document has, hence the
        // 1 taken off.
        const int excess = document->characterCount() - 1 - maximum;
        if (excess <= 0)
            return;
        // The reported length of an edit can include that final paragraph end, so the position is
        // held within the text.
        const int end = std::min(lastEdit->first + lastEdit->second, document->characterCount() - 1);
        QTextCursor cursor(document);
        // The cut comes off the end of the insertion, not the end of the text. With a limit of
        // 10000, pasting 5 characters at position 100 into 9998 gives an excess of 3: positions
        // 102 to 105 go, the first 2 pasted characters and all the older text stay.
        cursor.setPosition(std::max(0, end - excess));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // Emits textChanged once more from inside this handler; the excess is 0 by then, so the
        // nested call returns at once.
        cursor.removeSelectedText();
    });
}

} // namespace

TFeedbackForm::TFeedbackForm(FeedbackSetup setup, Prompts& prompts, Shell& shell, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_setup(std::move(setup))
    , m_prompts(prompts)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    // Closing or accepting the form deletes it, so it has to be created with new and not touched
    // by its creator afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    // Set before the child widgets exist; the fonts below are derived from this one and differ in
    // size or weight.
    setFont(PixelFont(font(), kFontPixels));
    const QFont text = PixelFont(font(), kTextPixels);
    const QFont large = PixelFont(font(), kLargePixels);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel3 = strip(this, "Panel3", kChoiceRowHeight);
    auto* choices = new QHBoxLayout(Panel3);
    choices->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    choices->setSpacing(2 * kMargin);
    Panel4 = new ChoicePanel(QStringLiteral("Panel4"), tr("I like it!"), QStringLiteral("Image1"),
                             QStringLiteral("face-smile"), Panel3);
    Panel5 = new ChoicePanel(QStringLiteral("Panel5"), tr("I dislike it!"), QStringLiteral("Image2"),
                             QStringLiteral("face-sad"), Panel3);
    // Only this panel has a fixed width; the other takes the rest of the row: 525 less 6 for the
    // margins, 6 for the gap and 256 leaves 257, so the two look like equal halves.
    Panel5->setFixedWidth(kDislikeWidth);
    choices->addWidget(Panel4, 1);
    choices->addWidget(Panel5);
    column->addWidget(Panel3);

    Label1 = label(this, "Label1", tr("We would really appreciate your feedback."), large);
    column->addWidget(Label1);
    Label2 = label(this, "Label2", tr("What did you like or dislike?"), PixelFont(font(), kTextPixels, true));
    column->addWidget(Label2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(text);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of putting a tab character into the message.
    Memo1->setTabChangesFocus(true);
    limitLength(Memo1, kTextLimit);
    // The only item in the column with a stretch factor, so it fills the height that the labels
    // and strips leave.
    column->addWidget(Memo1, 1);

    Panel1 = strip(this, "Panel1", kMailRowHeight);
    auto* mailRow = new QHBoxLayout(Panel1);
    mailRow->setContentsMargins(0, 0, kMargin, 0);
    mailRow->setSpacing(0);
    Label3 = label(Panel1, "Label3", tr("Include my e-mail:"), text);
    mailRow->addWidget(Label3, 0, Qt::AlignVCenter);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(text);
    Edit1->setMaxLength(kMailLimit);
    Label3->setBuddy(Edit1);
    mailRow->addWidget(Edit1, 1, Qt::AlignVCenter);
    column->addWidget(Panel1);

    Panel2 = strip(this, "Panel2", kButtonRowHeight);
    auto* buttonRow = new QHBoxLayout(Panel2);
    buttonRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    buttonRow->addStretch(1);
    BitBtn1 = new GlyphButton(Pictures::icon(QStringLiteral("feedback")), tr("Send"), kGlyphMargin, Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(kButtonWidth, kButtonHeight);
    BitBtn1->setIconSize(QSize(kGlyphSize, kGlyphSize));
    BitBtn1->setFont(large);
    // Enter in the e-mail box does not send; only the button does.
    BitBtn1->setAutoDefault(false);
    buttonRow->addWidget(BitBtn1);
    column->addWidget(Panel2);

    connect(Panel4, &ChoicePanel::mouseDown, this, &TFeedbackForm::Image1MouseDown);
    connect(Panel5, &ChoicePanel::mouseDown, this, &TFeedbackForm::Image2MouseDown);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);

    FormCreate();
    // Centred in the part of the screen that task bars leave free, on the parent's screen or else
    // the primary one. Without a screen the placement is left to the window system.
    if (const QScreen* s = (parent ? parent->screen() : QGuiApplication::primaryScreen()))
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

TFeedbackForm::~TFeedbackForm()
{
    // Closed while sending: the exchange is abandoned with the form, the cursor must not stay busy.
    if (m_exchange)
        QApplication::restoreOverrideCursor();
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(m_setup.ProductName + QLatin1Char(' ') + tr("feedback"));
}

// Buttons other than the left one leave the choice alone.
void TFeedbackForm::Image1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        toggleChoice(Panel4, Panel5);
}

void TFeedbackForm::Image2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        toggleChoice(Panel5, Panel4);
}

// With Panel4 selected, a press on Panel5 selects it and clears Panel4; a second press on Panel5
// clears it and leaves no choice at all.
void TFeedbackForm::toggleChoice(ChoicePanel* chosen, ChoicePanel* other)
{
    // At most one of the two is selected; choosing the selected one again takes the choice back.
    const bool select = !chosen->isSelected();
    chosen->setSelected(select);
    if (select)
        other->setSelected(false);
}

// Checks the input first and changes to the busy state only when everything passes, so the early
// returns have nothing to undo.
void TFeedbackForm::BitBtn1Click()
{
    // One sending at a time: a second exchange would overwrite the pointer to the first and set
    // the override cursor twice.
    if (m_exchange)
        return;
    // Trimmed before the check, so a message of blanks and line breaks alone counts as empty.
    const QString text = TrimControls(Memo1->toPlainText());
    if (text.isEmpty()) {
        Memo1->setFocus();
        m_shell.beep();
        return;
    }
    const QString mail = TrimControls(Edit1->text());
    // The address is optional: an empty one passes and only a filled-in one is checked.
    if (!mail.isEmpty() && !IsFeedbackEmail(mail)) {
        Edit1->setFocus();
        m_prompts.message(this, Prompts::Icon::Error, tr("Failure"), tr("Invalid e-mail address!"));
        return;
    }
    // Choosing neither panel is allowed and is sent as None.
    const FeedbackChoice choice = Panel4->isSelected()   ? FeedbackChoice::Like
                                  : Panel5->isSelected() ? FeedbackChoice::Dislike
                                                         : FeedbackChoice::None;
    const QStringList fields = FeedbackFields(m_setup.AppTitle, m_setup.VersionString, choice, text, mail);

    // The cursor, the button and m_exchange change together here and are set back together in
    // endBusy; a new step of the busy state needs its counterpart there.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    BitBtn1->setEnabled(false);
    // Made anew for each sending and owned by the form, so closing the form also ends an exchange
    // that is still running.
    m_exchange = new ServiceExchange(m_setup.service, this);
    connect(m_exchange, &ServiceExchange::finished, this, &TFeedbackForm::exchangeFinished);
    m_exchange->start(QStringLiteral("php/feedback.php"), fields, kTimeoutMs);
}

// Needs a running exchange: m_exchange is used without a check.
void TFeedbackForm::endBusy()
{
    // Runs inside the exchange's own finished signal, so the object may only be deleted after that
    // signal has returned.
    m_exchange->deleteLater();
    // Tells the destructor that the cursor is already restored, and lets the button send again.
    m_exchange = nullptr;
    QApplication::restoreOverrideCursor();
    BitBtn1->setEnabled(true);
}

void TFeedbackForm::exchangeFinished(const QString& answer)
{
    // Comes before the messages, so that they appear with the normal cursor and the form is out of
    // its busy state before accept() closes it.
    endBusy();
    // A failed exchange delivers empty text, which is not "OK", so it ends in the same message
    // below as an unexpected answer.
    if (IsFeedbackDelivered(answer)) {
        m_prompts.message(this, Prompts::Icon::Information, tr("Success"),
                          tr("Your feedback is received.") + QLatin1String("\n\n") + tr("Thank you!"));
        accept();
        return;
    }
    // The form stays open with its text, choice and address untouched, so the user can press the
    // button again.
    m_prompts.message(this, Prompts::Icon::Error, tr("Failure"),
                      tr("Something went wrong. Your feedback could not be delivered.") +
                          QLatin1String("\n\n") + tr("Please try again later."));
}
