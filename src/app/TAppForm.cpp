/*
 * Joins the main window's widgets to the objects that do the work: list actions and commands, the
 * merge job, the command-line mode, the duration tracker and the update check. The constructor
 * creates them, connects them, and only then restores the stored choices; a short timer hands the
 * command line over once the event loop runs. The merge job and the command-line mode share one
 * ffmpeg invocation, so actions that must not interrupt a join, such as closing or resetting, go
 * through whenNoJobRuns(). That stores the action, cancels the join and lets the finish signals
 * run it later.
 */
#include "TAppForm.h"

#include "AppContext.h"
#include "CommandLineMode.h"
#include "DroppedPaths.h"
#include "DurationText.h"
#include "DurationTracker.h"
#include "FfmpegInvocation.h"
#include "ListCommands.h"
#include "MergeJob.h"
#include "Pictures.h"
#include "Prompts.h"
#include "RestoredChoices.h"
#include "SettingsKeys.h"
#include "Shell.h"
#include "SourceListActions.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "TAboutBox.h"
#include "TFeedbackForm.h"
#include "TNewVer.h"
#include "UpdateCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {
constexpr int kSizeColumnWidth = 100;
constexpr int kDurationColumnWidth = 70;
} // namespace

TAppForm::TAppForm(AppContext& context, QWidget* parent)
    : QMainWindow(parent)
    , m_context(context)
{
    m_ui.setupUi(this);
    m_sourceList = new SourceListModel(Pictures::icon(QStringLiteral("file-sound")), this);
    m_ui.ListView1->setModel(m_sourceList);
    m_listActions = new SourceListActions(*m_sourceList, context.prompts, this);
    m_listActions->setDialogParent(this);
    // setModel() gives the view a new selection model, so it has to come before the row selection
    // is handed out here.
    m_listCommands = new ListCommands(*m_sourceList, *m_ui.ListView1->rowSelection(), context.prompts,
                                      context.shell, this);
    m_listCommands->setDialogParent(this);
    m_invocation = new FfmpegInvocation(context.prompts, context.programFolder, this);
    m_invocation->setDialogParent(this);
    // Takes the same invocation as the command-line mode below, which is why the two must not join
    // at the same time.
    m_mergeJob = new MergeJob(*m_invocation, context.prompts, context.shell, context.dataFolder, this);
    m_mergeJob->setDialogParent(this);
    m_commandLine = new CommandLineMode(*m_listActions, *m_sourceList, *m_invocation, context.prompts,
                                        context.shell, this);
    m_ui.ListView1->header()->setSectionResizeMode(SourceListModel::FileColumn, QHeaderView::Stretch);
    m_ui.ListView1->header()->setSectionResizeMode(SourceListModel::SizeColumn, QHeaderView::Interactive);
    m_ui.ListView1->header()->resizeSection(SourceListModel::SizeColumn, kSizeColumnWidth);
    m_ui.ListView1->header()->setSectionResizeMode(SourceListModel::DurationColumn, QHeaderView::Interactive);
    m_ui.ListView1->header()->resizeSection(SourceListModel::DurationColumn, kDurationColumnWidth);
    m_durations = new DurationTracker(*m_sourceList, this);
    m_updateCheck = new UpdateCheck(
        {context.identity.AppTitle(), context.identity.VersionString, service(),
         UpdateStore::defaultPath(context.identity.CompanyName, context.identity.ProductName)},
        this);
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    // The slots are connected before FormCreate() restores the settings, because checking the box
    // there is meant to reach CheckBox1Click().
    connectCommands();
    FormCreate();
    // Ticks once a second until the update check says it is done; TimerCheckerTimer() then stops
    // it.
    TimerChecker->start();
    // Centres the window in the screen area that panels and docks leave free.
    if (const QScreen* s = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()));
}

TAppForm::~TAppForm() = default;

void TAppForm::connectCommands()
{
    // Toolbar buttons carry no logic of their own: each runs its menu entry.
    connect(m_ui.ToolButton3, &QAction::triggered, m_ui.AddFile1, &QAction::trigger);
    connect(m_ui.ToolButton1, &QAction::triggered, m_ui.AddFolder1, &QAction::trigger);
    connect(m_ui.ToolButton7, &QAction::triggered, m_ui.SendFeedback1, &QAction::trigger);
    connect(m_ui.ToolButton2, &QAction::triggered, m_ui.About1, &QAction::trigger);
    connect(m_ui.ToolButton4, &QAction::triggered, m_ui.Help2, &QAction::trigger);

    connect(m_ui.Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(m_ui.Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
    connect(m_ui.ResettoDefaults1, &QAction::triggered, this, &TAppForm::ResettoDefaults1Click);
    connect(m_ui.AddFile1, &QAction::triggered, m_listActions, &SourceListActions::AddFile1Click);
    connect(m_ui.AddFolder1, &QAction::triggered, m_listActions, &SourceListActions::AddFolder1Click);
    connect(m_listActions, &SourceListActions::statusText, this, &TAppForm::setStatusText);
    connectListCommands();

    connect(m_ui.Button1, &QPushButton::clicked, this, &TAppForm::Button1Click);
    // Only the merge job drives the busy cursor, the progress row and the cancel button. A join
    // from the command line reports here through its status text and its end.
    connect(m_mergeJob, &MergeJob::busyChanged, this, &TAppForm::setBusy);
    connect(m_mergeJob, &MergeJob::progressChanged, this, &TAppForm::showProgress);
    connect(m_ui.ButtonCancel, &QPushButton::clicked, m_mergeJob, &MergeJob::cancel);
    connect(m_durations, &DurationTracker::summaryChanged, this, &TAppForm::showListSummary);
    connect(m_mergeJob, &MergeJob::statusText, this, &TAppForm::setStatusText);
    // Whatever waited for a join to stop goes on once everyone has heard that it ended.
    auto goOn = [this] {
        // Three signals lead here and one join may send more than one of them. A call that comes
        // while something still runs, or after the action has been taken, does nothing.
        if (isJoining() || !m_afterJob)
            return;
        // The exchange empties m_afterJob before the action runs, so it cannot run twice, and an
        // action that calls whenNoJobRuns() again can store a new one.
        std::exchange(m_afterJob, nullptr)();
    };
    // A queued call comes from the event loop, after the emitting function has returned, so an
    // action that closes the window does not run in the middle of that object's own code.
    connect(m_invocation, &FfmpegInvocation::finished, this, goOn, Qt::QueuedConnection);
    connect(m_mergeJob, &MergeJob::finished, this, goOn, Qt::QueuedConnection);
    connect(m_commandLine, &CommandLineMode::statusText, this, &TAppForm::setStatusText);
    connect(m_commandLine, &CommandLineMode::pairedFormFinished, this, &TAppForm::onPairedFormFinished);
    connect(m_commandLine, &CommandLineMode::pairedFormFinished, this, goOn, Qt::QueuedConnection);
    connect(m_ui.About1, &QAction::triggered, this, &TAppForm::About1Click);
    connect(m_ui.UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    connect(m_ui.SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);

    // Only a change the user makes is stored; restoring the format at start-up selects it silently.
    connect(m_ui.ComboBox1, &QComboBox::activated, this, &TAppForm::ComboBox1Change);
    // Every change of the switch is stored, also the one start-up makes when it restores "ON".
    connect(m_ui.CheckBox1, &QCheckBox::toggled, this, &TAppForm::CheckBox1Click);
}

void TAppForm::connectListCommands()
{
    ListCommands* commands = m_listCommands;
    connect(m_ui.Clear1, &QAction::triggered, commands, &ListCommands::Clear1Click);
    connect(m_ui.Open1, &QAction::triggered, commands, &ListCommands::Open1Click);
    connect(m_ui.ShowinExplorer1, &QAction::triggered, commands, &ListCommands::ShowinExplorer1Click);
    connect(m_ui.RemovefromList1, &QAction::triggered, commands, &ListCommands::RemovefromList1Click);
    connect(m_ui.SendtoRecycleBin1, &QAction::triggered, commands, &ListCommands::SendtoRecycleBin1Click);
    connect(m_ui.SelectAll1, &QAction::triggered, commands, &ListCommands::SelectAll1Click);
    connect(m_ui.Properties1, &QAction::triggered, commands, &ListCommands::Properties1Click);
    // The position comes in viewport coordinates, as for every scroll area, so it is the viewport
    // and not the view that maps it to the screen.
    connect(m_ui.ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_ui.PopupMenu1->popup(m_ui.ListView1->viewport()->mapToGlobal(pos));
    });
    connect(m_ui.ListView1, &SourceListView::deletePressed, commands, &ListCommands::RemovefromList1Click);

    connect(m_ui.ButtonUp, &QToolButton::clicked, commands, &ListCommands::ButtonUpClick);
    connect(m_ui.ButtonDown, &QToolButton::clicked, commands, &ListCommands::ButtonDownClick);
    connect(m_ui.ButtonTop, &QToolButton::clicked, commands, &ListCommands::ButtonTopClick);
    connect(m_ui.ButtonBottom, &QToolButton::clicked, commands, &ListCommands::ButtonBottomClick);
    connect(m_ui.ListView1, &SourceListView::rowsDropped, commands, &ListCommands::ListView1DragDrop);
    connect(m_ui.ListView1->header(), &QHeaderView::sectionClicked, commands,
            &ListCommands::ListView1ColumnClick);
    connect(commands, &ListCommands::rowsMoved, this, &TAppForm::showMovedRow);
}

void TAppForm::showMovedRow(int row)
{
    // A negative row means there is nothing to scroll to; the list takes the focus either way.
    if (row >= 0)
        m_ui.ListView1->scrollTo(m_sourceList->index(row, 0));
    m_ui.ListView1->setFocus();
}

void TAppForm::FormCreate()
{
    setAcceptDrops(true);
    showListSummary();
    setWindowTitle(m_context.identity.AppTitle());

    // Checking the box emits toggled, so a restored "ON" is written to the file once more. Any
    // other value leaves the box as the form has it and stores nothing.
    if (RestoredChoices::reencode(m_context.settings))
        m_ui.CheckBox1->setChecked(true);
    const QString format = RestoredChoices::outputFormat(m_context.settings);
    if (!format.isEmpty())
        m_ui.ComboBox1->setCurrentIndex(
            m_ui.ComboBox1->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive));

    // The command line is looked at once, as soon as the event loop runs.
    auto* timerParam = new QTimer(this);
    timerParam->setObjectName(QStringLiteral("TimerParam"));
    timerParam->setSingleShot(true);
    timerParam->setInterval(1);
    connect(timerParam, &QTimer::timeout, this, &TAppForm::TimerParamTimer);
    timerParam->start();
}

JoinOptions TAppForm::joinOptions() const
{
    // Read from the widgets at each start, so a join from the button and one from the command line
    // follow the same choices.
    return {m_ui.CheckBox1->isChecked(), m_ui.ComboBox1->currentText()};
}

void TAppForm::TimerParamTimer()
{
    m_commandLine->TimerParamTimer(m_context.arguments, joinOptions());
}

void TAppForm::onPairedFormFinished(int exitCode)
{
    // The code is kept for failures too. Only success closes the window; after a failure it stays
    // open with its last status text.
    m_exitCode = exitCode;
    if (exitCode == 0)
        close();
}

void TAppForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window gets a show event each time it is shown again, but the warning belongs to the first
    // one only.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The zero timer lets the show event finish first, so the message opens over a window that is
    // already there.
    if (m_context.settingsOutcome == SettingsStore::OpenOutcome::MemoryOnly)
        QTimer::singleShot(0, this, &TAppForm::warnAboutUnsavedSettings);
}

void TAppForm::warnAboutUnsavedSettings()
{
    m_context.prompts.message(
        this, Prompts::Icon::Warning, tr("WARNING"),
        tr("The settings file %1 can neither be read nor replaced, so settings cannot be saved in this "
           "session. The program uses its defaults.")
            .arg(m_context.settings.fileName()));
}

void TAppForm::setStatusText(const QString& text)
{
    m_ui.StatusPanel->setText(text);
    emit statusTextChanged(text);
}

QString TAppForm::statusText() const
{
    return m_ui.StatusPanel->text();
}

void TAppForm::storeSetting(const QString& key, const QString& value)
{
    SettingsStore& settings = m_context.settings;
    // The value goes into memory first, so it counts for the rest of the session even when it
    // cannot be saved.
    settings.writeString(SettingsKeys::section(), key, value);
    if (!settings.isPersistent())
        return; // already said once at start-up
    QString error;
    // A flush writes the whole file, so a setting whose save failed gets another chance with the
    // next one that is stored.
    if (!settings.flush(&error)) {
        m_context.prompts.message(
            this, Prompts::Icon::Warning, tr("WARNING"),
            tr("The setting could not be saved to %1:\n%2").arg(settings.fileName(), error));
    }
}

void TAppForm::ComboBox1Change()
{
    storeSetting(SettingsKeys::outputFormat(), m_ui.ComboBox1->currentText());
}

void TAppForm::CheckBox1Click()
{
    // Off is written out as "OFF" rather than removed; at start-up anything but exactly "ON" reads
    // as off.
    storeSetting(SettingsKeys::reencode(),
                 m_ui.CheckBox1->isChecked() ? SettingsKeys::on() : SettingsKeys::off());
}

void TAppForm::Help2Click()
{
    m_context.shell.openUrl(QUrl(HelpAddress(m_context.build.siteUrl, m_context.identity.ProductName)));
}

void TAppForm::Exit1Click()
{
    // Goes through closeEvent(), so a running join is asked about here as well.
    close();
}

void TAppForm::Button1Click()
{
    // One join at a time; the command line's may still be reading its files.
    if (m_commandLine->isRunning())
        return;
    m_mergeJob->Button1Click(m_sourceList->paths(), joinOptions());
}

void TAppForm::setBusy(bool busy)
{
    // Override cursors form a stack: each call with true needs exactly one with false, or the busy
    // cursor stays or someone else's is taken off.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    // Sets the bar back to the marquee at both ends of a join, so the next one does not open with
    // the last percentage.
    showProgress(-1);
    m_ui.ProgressRow->setVisible(busy);
    m_ui.Button1->setEnabled(!busy);
}

void TAppForm::showProgress(int percent)
{
    // 0..0 is the moving marquee, for a join whose length is not known.
    m_ui.ProgressBar1->setRange(0, percent < 0 ? 0 : 100);
    if (percent >= 0)
        m_ui.ProgressBar1->setValue(percent);
}

void TAppForm::showListSummary()
{
    m_ui.ListSummary->setText(DurationText::ofList(m_sourceList->summary()));
}

bool TAppForm::isJoining() const
{
    // The command-line mode may be running before its ffmpeg is, so the invocation alone would not
    // tell.
    return m_mergeJob->isRunning() || m_commandLine->isRunning() || m_invocation->isRunning();
}

// Runs the action at once when no join is going on. Otherwise it asks, and on Yes it returns after
// cancelling, with the action still to come: callers must not expect it to be done when this
// returns. On No the action is dropped and the join goes on.
void TAppForm::whenNoJobRuns(std::function<void()> then)
{
    if (!isJoining()) {
        then();
        return;
    }
    const int answer = m_context.prompts.customMessageDialog(
        this,
        tr("The files are still being joined. Stop joining them? The unfinished output file will be "
           "deleted."),
        Prompts::Icon::Question, Prompts::Yes | Prompts::No, tr("Confirmation"), {tr("Yes"), tr("No")});
    if (answer != Prompts::IdYes || !isJoining())
        return;
    // Stored before the cancel, so the action is in place when the finish signals arrive. There is
    // one slot only: a later request replaces an earlier one.
    m_afterJob = std::move(then);
    // The cancel goes to the owner of the join, not to the shared invocation.
    if (m_mergeJob->isRunning())
        m_mergeJob->cancel();
    else
        m_commandLine->cancel();
}

void TAppForm::closeEvent(QCloseEvent* event)
{
    if (!isJoining()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The event has to be answered now, but the join ends later. So this close is refused, and
    // once the join has stopped close() is called again; that second event finds nothing running
    // and goes through.
    event->ignore();
    whenNoJobRuns([this] { close(); });
}

void TAppForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a drag that yields at least one path is accepted; text or other data is left alone.
    // Moves and the drop itself repeat the test.
    if (!DroppedPaths::fromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TAppForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedPaths::fromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedPaths::fromMimeData(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    m_listActions->addDropped(paths);
}

void TAppForm::ResettoDefaults1Click()
{
    // The reset ends the program, so a running join has to be stopped first, with the user's
    // consent.
    whenNoJobRuns([this] { resetToDefaults(); });
}

void TAppForm::resetToDefaults()
{
    const int answer = m_context.prompts.customMessageDialog(
        this, tr("Restart Application?"), Prompts::Icon::Question, Prompts::Yes | Prompts::No,
        tr("Confirmation"), {tr("Yes"), tr("No")});
    if (answer != Prompts::IdYes)
        return;
    const QString fileName = m_context.settings.fileName();
    // A missing file is no failure: nothing was stored yet, and the restart gives the defaults
    // anyway. Removing it would fail, hence the check for its existence.
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        m_context.prompts.message(this, Prompts::Icon::Warning, tr("WARNING"),
                                  tr("The settings file %1 could not be deleted.").arg(fileName));
        // Without the deletion a restart would bring the same settings back, so the program
        // neither starts anew nor closes.
        return;
    }
    // The new process finds no settings file and starts with an empty store. This one still holds
    // the old values in memory, and a flush writes them all, so nothing may be stored between the
    // deletion and the close.
    m_context.shell.startDetached(m_context.executablePath, {});
    close();
}

void TAppForm::About1Click()
{
    // A fresh box for every opening; it goes when it closes.
    TAboutBox box({m_context.identity.ProductName, m_context.identity.VersionString, m_context.build.siteUrl,
                   m_context.programFolder},
                  m_context.prompts, m_context.shell, this);
    box.exec();
}

ServiceEndpoint TAppForm::service() const
{
    // The update check, the new-version window and the feedback form all take their endpoint from
    // here, so they agree on the host.
    return {m_context.build.serviceHost, std::nullopt};
}

void TAppForm::TimerCheckerTimer()
{
    // False means the check is not finished; the timer simply asks again a second later. The
    // results are read only after it has said true.
    if (!m_updateCheck->tick())
        return;
    TimerChecker->stop();
    const UpdateCheckResults& results = m_updateCheck->results();
    m_ui.UpdateNotifications1->setEnabled(true);
    // Changing the mark from code emits toggled but not triggered, so UpdateNotifications1Click()
    // does not run and nothing is stored. A value other than 0 leaves the mark as it is.
    if (results.ShowUpdateValue == 0)
        m_ui.UpdateNotifications1->setChecked(false);
    if (results.NewVersionFound) {
        // Kept in a member because the window has to outlive this slot.
        m_newVer =
            std::make_unique<TNewVer>(TNewVer::Content{m_context.identity.ProductName, results.ServiceVersion,
                                                       results.DownloadURL, service().HomePageAddress()},
                                      m_context.shell, this);
    }
}

void TAppForm::UpdateNotifications1Click()
{
    // The item has already toggled its check mark; the choice counts from the next start.
    m_updateCheck->storeShowUpdate(m_ui.UpdateNotifications1->isChecked());
}

void TAppForm::SendFeedback1Click()
{
    // Created with new, unlike the About box: an object that deletes itself must not be a local
    // variable too.
    auto* form = new TFeedbackForm({m_context.identity.AppTitle(), m_context.identity.VersionString,
                                    m_context.identity.ProductName, service()},
                                   m_context.prompts, m_context.shell, this);
    form->exec(); // deletes itself when closed
}
