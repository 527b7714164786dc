/*
 * Builds the feedback form and sends what the user enters through one ServiceExchange at a time.
 * The two choice panels act as a switch that may also be off, and send() checks the message and
 * the address before it starts the exchange. A non-null m_exchange means that sending is under way
 * and that this form has set the busy cursor once. Either endBusy() or the destructor undoes that,
 * so the two must stay in step with send(). Success closes the form, while a failure leaves it
 * open with its text for another try.
 */
#include "FeedbackDialog.h"

#include "BusyCursor.h"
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

// The form has a fixed size, and the message box takes what the other rows leave. Across the
// choice row, 525 less two margins of 3, a gap of 6 and the 256 of the dislike panel leaves 257
// for the like panel.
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
    // Both lambdas share this pair, which lives as long as their connections. The document emits
    // contentsChange before the editor emits textChanged, so the second lambda reads the position
    // and length of the edit that has just happened.
    auto lastEdit = std::make_shared<std::pair<int, int>>(0, 0); // where the last edit inserted, how much
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [lastEdit](int position, int, int added) {
                         *lastEdit = {position, added};
                     });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maximum, lastEdit] {
        QTextDocument* document = edit->document();
        // characterCount() includes the closing paragraph separator, which is not the user's text,
        // hence the 1 taken off.
        const int excess = document->characterCount() - 1 - maximum;
        if (excess <= 0)
            return;
        // The cut is made at the end of the inserted text, not at the end of the document, so
        // older text after it survives. With a maximum of 10000, pasting 5 characters at position
        // 100 into 9998 gives an excess of 3 and an end of 105; positions 102 to 105 go and the
        // first 2 pasted characters stay. The bounds keep both cursor positions inside the
        // document.
        const int end = std::min(lastEdit->first + lastEdit->second, document->characterCount() - 1);
        QTextCursor cursor(document);
        cursor.setPosition(std::max(0, end - excess));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // The removal emits textChanged again; that nested call finds no excess and returns.
        cursor.removeSelectedText();
    });
}

} // namespace

FeedbackDialog::FeedbackDialog(FeedbackSetup setup, Prompts& prompts, Shell& shell, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_setup(std::move(setup))
    , m_prompts(prompts)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("feedbackDialog"));
    // The dialog deletes itself once closed, so it has to be created with new, and its creator
    // must not rely on the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(pixelFont(font(), kFontPixels));
    const QFont text = pixelFont(font(), kTextPixels);
    const QFont large = pixelFont(font(), kLargePixels);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_choiceRow = strip(this, "choiceRow", kChoiceRowHeight);
    auto* choices = new QHBoxLayout(m_choiceRow);
    choices->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    choices->setSpacing(2 * kMargin);
    m_likePanel = new ChoicePanel(FeedbackChoice::Like, m_choiceRow);
    m_dislikePanel = new ChoicePanel(FeedbackChoice::Dislike, m_choiceRow);
    m_dislikePanel->setFixedWidth(kDislikeWidth);
    choices->addWidget(m_likePanel, 1);
    choices->addWidget(m_dislikePanel);
    column->addWidget(m_choiceRow);

    m_heading = label(this, "heading", tr("We would really appreciate your feedback."), large);
    column->addWidget(m_heading);
    m_question =
        label(this, "question", tr("What did you like or dislike?"), pixelFont(font(), kTextPixels, true));
    column->addWidget(m_question);

    messageEdit = new QPlainTextEdit(this);
    messageEdit->setObjectName(QStringLiteral("messageEdit"));
    messageEdit->setFont(text);
    messageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of putting a tab character into the message.
    messageEdit->setTabChangesFocus(true);
    limitLength(messageEdit, kTextLimit);
    column->addWidget(messageEdit, 1);

    m_mailRow = strip(this, "mailRow", kMailRowHeight);
    auto* mailRow = new QHBoxLayout(m_mailRow);
    mailRow->setContentsMargins(0, 0, kMargin, 0);
    mailRow->setSpacing(0);
    m_mailLabel = label(m_mailRow, "mailLabel", tr("Include my e-mail:"), text);
    mailRow->addWidget(m_mailLabel, 0, Qt::AlignVCenter);
    m_mailEdit = new QLineEdit(m_mailRow);
    m_mailEdit->setObjectName(QStringLiteral("mailEdit"));
    m_mailEdit->setFont(text);
    m_mailEdit->setMaxLength(kMailLimit);
    m_mailLabel->setBuddy(m_mailEdit);
    mailRow->addWidget(m_mailEdit, 1, Qt::AlignVCenter);
    column->addWidget(m_mailRow);

    m_buttonRow = strip(this, "buttonRow", kButtonRowHeight);
    auto* buttonRow = new QHBoxLayout(m_buttonRow);
    buttonRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    buttonRow->addStretch(1);
    m_sendButton =
        new GlyphButton(Pictures::icon(QStringLiteral("feedback")), tr("Send"), kGlyphMargin, m_buttonRow);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setFixedSize(kButtonWidth, kButtonHeight);
    m_sendButton->setIconSize(QSize(kGlyphSize, kGlyphSize));
    m_sendButton->setFont(large);
    // Enter in the e-mail box does not send; only the button does.
    m_sendButton->setAutoDefault(false);
    buttonRow->addWidget(m_sendButton);
    column->addWidget(m_buttonRow);

    connect(m_likePanel, &ChoicePanel::pressed, this, &FeedbackDialog::toggleLike);
    connect(m_dislikePanel, &ChoicePanel::pressed, this, &FeedbackDialog::toggleDislike);
    connect(m_sendButton, &QPushButton::clicked, this, &FeedbackDialog::send);

    fillText();
    // Centres the form in the part of the screen left free by panels, on the parent's screen if
    // there is a parent. Without any screen the placing is left to the window system.
    if (const QScreen* s = (parent ? parent->screen() : QGuiApplication::primaryScreen()))
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

FeedbackDialog::~FeedbackDialog()
{
    // Closed while sending: the exchange is abandoned with the form, the cursor must not stay busy.
    if (m_exchange)
        BusyCursor::set(false);
}

void FeedbackDialog::fillText()
{
    setWindowTitle(m_setup.productName + QLatin1Char(' ') + tr("feedback"));
}

// The panel reports presses of every mouse button, so the choice of the left one is made here.
void FeedbackDialog::toggleLike(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        toggleChoice(m_likePanel, m_dislikePanel);
}

void FeedbackDialog::toggleDislike(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        toggleChoice(m_dislikePanel, m_likePanel);
}

// With Like selected, a press on Dislike selects it and clears Like; a second press on Dislike
// leaves neither selected.
void FeedbackDialog::toggleChoice(ChoicePanel* chosen, ChoicePanel* other)
{
    // At most one of the two is selected; choosing the selected one again takes the choice back.
    const bool select = !chosen->isSelected();
    chosen->setSelected(select);
    if (select)
        other->setSelected(false);
}

void FeedbackDialog::send()
{
    // A second exchange would overwrite the pointer to the first and set the busy cursor twice.
    if (m_exchange)
        return;
    const QString text = trimControls(messageEdit->toPlainText());
    if (text.isEmpty()) {
        messageEdit->setFocus();
        m_shell.beep();
        return;
    }
    const QString mail = trimControls(m_mailEdit->text());
    // The address is optional: an empty one passes, and only a filled one has to be valid.
    if (!mail.isEmpty() && !isFeedbackEmail(mail)) {
        m_mailEdit->setFocus();
        m_prompts.message(Prompts::Icon::Error, tr("Failure"), tr("Invalid e-mail address!"));
        return;
    }
    // Choosing neither panel is allowed and is sent as None.
    const FeedbackChoice choice = m_likePanel->isSelected()      ? FeedbackChoice::Like
                                  : m_dislikePanel->isSelected() ? FeedbackChoice::Dislike
                                                                 : FeedbackChoice::None;
    const QStringList fields = feedbackFields(m_setup.appTitle, m_setup.versionString, choice, text, mail);

    BusyCursor::set(true);
    m_sendButton->setEnabled(false);
    m_exchange = new ServiceExchange(m_setup.service, this);
    // Connected before start(), so that even an exchange that ends at once is noticed.
    connect(m_exchange, &ServiceExchange::finished, this, &FeedbackDialog::exchangeFinished);
    m_exchange->start(QStringLiteral("php/feedback.php"), fields, m_setup.deadlineMs);
}

void FeedbackDialog::endBusy()
{
    // This runs inside the exchange's own finished signal, so the object may only be deleted
    // later, when control is back in the event loop.
    m_exchange->deleteLater();
    m_exchange = nullptr;
    BusyCursor::set(false);
    m_sendButton->setEnabled(true);
}

void FeedbackDialog::exchangeFinished(const QString& answer)
{
    // Has to be read before endBusy(), which clears m_exchange. Ending the busy state ahead of the
    // messages gives them a normal cursor.
    const ServiceFailure failure = m_exchange->failure();
    endBusy();
    if (isFeedbackDelivered(answer)) {
        m_prompts.message(Prompts::Icon::Information, tr("Success"),
                          tr("Your feedback is received.") + QLatin1String("\n\n") + tr("Thank you!"));
        accept();
        return;
    }
    // No answer at all is said in words; an answer other than "OK" is the service's own refusal.
    const QString what = failure == ServiceFailure::None
                             ? tr("Something went wrong. Your feedback could not be delivered.")
                             : feedbackFailureText(failure);
    m_prompts.message(Prompts::Icon::Error, tr("Failure"),
                      what + QLatin1String("\n\n") + tr("Please try again later."));
}
