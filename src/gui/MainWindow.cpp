/*
 * Builds the main window around the source list and ties the list, the join job, the command line
 * run, the loudness survey and the update check together with signals. The constructor makes the
 * helpers, then connects them, then restores the stored choices, in that order, because restoring
 * a switch relies on its handlers. joinOptions() gathers the choices for a join, for the command
 * line and for the plan line. Work that has to wait for a join to stop is kept in m_afterJob and
 * runs from the event loop once isJoining() is false.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "AppContext.h"
#include "BusyCursor.h"
#include "CommandLineMode.h"
#include "DroppedPaths.h"
#include "DurationText.h"
#include "DurationTracker.h"
#include "FeedbackDialog.h"
#include "JoinJob.h"
#include "ListCommands.h"
#include "ListControls.h"
#include "ListHistory.h"
#include "LoudnessSurvey.h"
#include "OutputControls.h"
#include "OutputFormats.h"
#include "OutputMetadata.h"
#include "Pictures.h"
#include "PlanLine.h"
#include "Prompts.h"
#include "RestoredChoices.h"
#include "SettingsKeys.h"
#include "Shell.h"
#include "SourceListActions.h"
#include "SourceListModel.h"
#include "SourceListView.h"
#include "UpdateCheck.h"
#include "UpdateNotice.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {
constexpr int kSizeColumnWidth = 100;
constexpr int kDurationColumnWidth = 70;
// Room left around the window for the window manager's frame before it is known.
constexpr int kFrameAllowance = 8;
constexpr int kTitleAllowance = 40;
constexpr int kLoudnessColumnWidth = 80;
} // namespace

MainWindow::MainWindow(AppContext& context, CommandLine arguments, QWidget* parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_arguments(std::move(arguments))
{
    m_ui.setupUi(this);
    // The model comes first, as the view, the list actions, the commands and the duration tracker
    // are all built on it.
    m_sourceList = new SourceListModel(Pictures::icon(QStringLiteral("file-sound")), this);
    m_sourceList->setChapterNaming(&OutputMetadata::defaultChapterName);
    m_ui.sourceView->setModel(m_sourceList);
    m_listActions = new SourceListActions(*m_sourceList, context.prompts, this);
    m_listCommands = new ListCommands(*m_sourceList, *m_ui.sourceView->rowSelection(), context.prompts,
                                      context.shell, this);
    m_joinJob = new JoinJob(context.prompts, context.shell, context.programFolder, context.dataFolder, this);
    m_commandLine = new CommandLineMode(*m_listActions, *m_sourceList, context.prompts, context.shell,
                                        context.programFolder, context.dataFolder, this);
    // The header has sections only once the view has its model, so these calls must stay after
    // setModel(). The file column takes the room the others leave; the Format column gets its
    // width in ListControls.
    m_ui.sourceView->header()->setSectionResizeMode(SourceListModel::FileColumn, QHeaderView::Stretch);
    m_ui.sourceView->header()->setSectionResizeMode(SourceListModel::SizeColumn, QHeaderView::Interactive);
    m_ui.sourceView->header()->resizeSection(SourceListModel::SizeColumn, kSizeColumnWidth);
    m_ui.sourceView->header()->setSectionResizeMode(SourceListModel::DurationColumn,
                                                    QHeaderView::Interactive);
    m_ui.sourceView->header()->resizeSection(SourceListModel::DurationColumn, kDurationColumnWidth);
    m_ui.sourceView->header()->setSectionResizeMode(SourceListModel::LoudnessColumn,
                                                    QHeaderView::Interactive);
    m_ui.sourceView->header()->resizeSection(SourceListModel::LoudnessColumn, kLoudnessColumnWidth);
    m_loudnessSurvey = new LoudnessSurvey(this);
    m_durations = new DurationTracker(*m_sourceList, this);
    // This must exist before restoreChoices(): a restored switch can run showPlan(), which reads
    // these controls through joinOptions(). The callback sends their changes through
    // storeSetting(), so a failed save is reported in the same way as for the window's own
    // choices.
    m_outputControls = new OutputControls(
        m_ui, *m_sourceList, context.settings, context.prompts,
        [this](const QString& key, const QString& value) { storeSetting(key, value); }, this);
    m_updateCheck = new UpdateCheck(
        {context.identity.windowTitle(), context.identity.versionString, service(),
         UpdateStore::defaultPath(context.identity.companyName, context.identity.productName)},
        this);
    m_updatePoll = new QTimer(this);
    m_updatePoll->setObjectName(QStringLiteral("updatePoll"));
    m_updatePoll->setInterval(1000);
    // Connecting before restoring lets a restored switch take its effects with it: a stored
    // loudness target, for instance, enables the two loudness boxes and ticks "Re-encode (SLOW)".
    connectCommands();
    restoreChoices();
    m_updatePoll->start();
    fitIntoScreen();
}

// Shrinks the window to the free part of the screen and centres it there. An available area of
// 1366 by 728 leaves room for 1350 by 680, so a window of 1400 by 600 becomes 1350 by 600. The
// minimum size hint is applied last and wins, even where the screen is smaller. Without a screen
// the geometry stays as it is.
void MainWindow::fitIntoScreen()
{
    const QScreen* s = screen();
    if (!s)
        return;
    // The window manager's frame is known only once the window is shown: room is left for a usual one, so
    // that the title bar, too, lies inside the available area.
    const QRect room = s->availableGeometry().marginsRemoved(
        QMargins(kFrameAllowance, kTitleAllowance, kFrameAllowance, kFrameAllowance));
    const QSize fitted = size().boundedTo(room.size()).expandedTo(minimumSizeHint());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, fitted, room));
}

// Defined here, where UpdateNotice is a complete type, since destroying m_updateNotice has to know
// the whole class.
MainWindow::~MainWindow() = default;

// Makes the window's lasting connections and runs once, before any choice is restored. The list's
// own commands and the loudness controls have their parts in connectListCommands() and
// connectLoudness().
void MainWindow::connectCommands()
{
    // Toolbar buttons carry no logic of their own: each runs its menu entry.
    connect(m_ui.addFilesTool, &QAction::triggered, m_ui.addFilesAction, &QAction::trigger);
    connect(m_ui.addFolderTool, &QAction::triggered, m_ui.addFolderAction, &QAction::trigger);
    connect(m_ui.feedbackTool, &QAction::triggered, m_ui.feedbackAction, &QAction::trigger);
    connect(m_ui.aboutTool, &QAction::triggered, m_ui.aboutAction, &QAction::trigger);
    connect(m_ui.helpTool, &QAction::triggered, m_ui.helpAction, &QAction::trigger);

    connect(m_ui.helpAction, &QAction::triggered, this, &MainWindow::openHelp);
    connect(m_ui.exitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui.resetAction, &QAction::triggered, this, &MainWindow::askReset);
    connect(m_ui.addFilesAction, &QAction::triggered, m_listActions, &SourceListActions::chooseFiles);
    connect(m_ui.addFolderAction, &QAction::triggered, m_listActions, &SourceListActions::chooseFolders);
    connect(m_listActions, &SourceListActions::statusText, this, &MainWindow::setStatusText);
    connect(m_listActions, &SourceListActions::busyChanged, this, &BusyCursor::set);
    connectListCommands();

    connect(m_ui.saveAsButton, &QPushButton::clicked, this, &MainWindow::startJoin);
    connect(m_joinJob, &JoinJob::busyChanged, this, &MainWindow::setBusy);
    connect(m_joinJob, &JoinJob::progressChanged, this, &MainWindow::showProgress);
    connect(m_ui.cancelButton, &QPushButton::clicked, m_joinJob, &JoinJob::cancel);
    connect(m_durations, &DurationTracker::summaryChanged, this, &MainWindow::showListSummary);
    connect(m_joinJob, &JoinJob::statusText, this, &MainWindow::setStatusText);
    connect(m_joinJob, &JoinJob::removeRequested, this, &MainWindow::removeSourcesAndRetry);
    connect(m_joinJob, &JoinJob::reencodeRequested, this, &MainWindow::tickReencodeAndRetry);
    connect(m_joinJob, &JoinJob::joined, this, &MainWindow::onJoined);
    connect(m_ui.showOutputButton, &QPushButton::clicked, this,
            [this] { m_context.shell.showInFileManager(m_lastOutput); });
    // The plan line follows the list, the format and the switch.
    connect(m_durations, &DurationTracker::summaryChanged, this, &MainWindow::showPlan);
    connect(m_sourceList, &SourceListModel::layoutChanged, this, &MainWindow::showPlan);
    connect(m_ui.formatBox, &QComboBox::currentIndexChanged, this, &MainWindow::showPlan);
    connect(m_ui.reencodeBox, &QCheckBox::toggled, this, &MainWindow::showPlan);
    // Whatever waited for a join to stop goes on once everyone has heard that it ended.
    auto goOn = [this] {
        // Both the window's job and the command line lead here. If one of them is still running,
        // the waiting work stays put until the next signal.
        if (isJoining() || !m_afterJob)
            return;
        // The member is emptied before the call, so the work runs once and may itself leave
        // something new to wait.
        std::exchange(m_afterJob, nullptr)();
    };
    // Queued, so the code that emitted the signal has returned before the waiting work closes the
    // window or ends the event loop.
    connect(m_joinJob, &JoinJob::finished, this, goOn, Qt::QueuedConnection);
    connect(m_joinJob, &JoinJob::ended, this, &MainWindow::notifyIfAway);
    connect(m_commandLine, &CommandLineMode::statusText, this, &MainWindow::setStatusText);
    connect(m_commandLine, &CommandLineMode::pairedFormFinished, this, &MainWindow::onPairedFormFinished);
    connect(m_commandLine, &CommandLineMode::pairedFormFinished, this, goOn, Qt::QueuedConnection);
    connect(m_ui.aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_ui.notifyAction, &QAction::triggered, this, &MainWindow::saveNotifyChoice);
    connect(m_ui.feedbackAction, &QAction::triggered, this, &MainWindow::showFeedback);
    connect(m_updatePoll, &QTimer::timeout, this, &MainWindow::pollUpdateCheck);

    // Only a change the user makes is stored; restoring the format at start-up selects it silently.
    connect(m_ui.formatBox, &QComboBox::activated, this, &MainWindow::saveFormat);
    // Every change of the switch is stored, also the one start-up makes when it restores "ON".
    connect(m_ui.reencodeBox, &QCheckBox::toggled, this, &MainWindow::saveReencode);
    connect(m_ui.chaptersBox, &QCheckBox::toggled, this, &MainWindow::saveChapters);
    connectLoudness();
}

// Even loudness goes with re-encoding: ticking it ticks "Re-encode (SLOW)", clearing that clears it.
void MainWindow::connectLoudness()
{
    connect(m_ui.loudnessBox, &QCheckBox::toggled, this, [this](bool on) {
        m_ui.loudnessTargetBox->setEnabled(on);
        m_ui.loudnessModeBox->setEnabled(on);
        if (on)
            m_ui.reencodeBox->setChecked(true);
        saveLoudness();
    });
    // The two switches cannot chase each other, because toggled comes only with a real change.
    // Clearing "Re-encode" clears the loudness switch, whose own handler then disables its boxes
    // and stores the off state. Ticking "Re-encode" alone leaves loudness as it is.
    connect(m_ui.reencodeBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            m_ui.loudnessBox->setChecked(false);
    });
    connect(m_ui.loudnessTargetBox, &QComboBox::activated, this, &MainWindow::saveLoudness);
    // The mode has a setting of its own and is written only when the user picks one; the on/off
    // state and the target share the setting that saveLoudness() writes.
    connect(m_ui.loudnessModeBox, &QComboBox::activated, this, [this] {
        storeSetting(SettingsKeys::loudnessMode(),
                     m_ui.loudnessModeBox->currentData().toInt() == int(Levelling::Mode::KeepBalance)
                         ? SettingsKeys::allFiles()
                         : SettingsKeys::eachFile());
    });
    // The list's measurements, and those of every levelled join, show in the Loudness column.
    connect(m_ui.measureLoudnessAction, &QAction::triggered, this, &MainWindow::measureLoudness);
    connect(m_loudnessSurvey, &LoudnessSurvey::statusText, this, &MainWindow::setStatusText);
    connect(m_loudnessSurvey, &LoudnessSurvey::measured, this,
            [this](const QHash<QString, double>& loudness, const QString& summary) {
                m_sourceList->applyLoudness(loudness);
                // measureLoudness() switched this entry off when the survey started; the arriving
                // results free it for the next one.
                m_ui.measureLoudnessAction->setEnabled(true);
                setStatusText(summary);
            });
    connect(m_joinJob, &JoinJob::loudnessMeasured, m_sourceList, &SourceListModel::applyLoudness);
}

// Puts back the target and the mode first and ticks the switch last. Ticking it runs
// saveLoudness(), which writes whatever target the box shows: with -23 stored, -23 is written
// back, while ticking first would overwrite it with the box's initial entry. Without a stored
// target the switch is left alone.
void MainWindow::restoreLoudness()
{
    const std::optional<int> target = RestoredChoices::loudness(m_context.settings, {-18, -16, -23});
    const QSignalBlocker quietTarget(m_ui.loudnessTargetBox);
    const QSignalBlocker quietMode(m_ui.loudnessModeBox);
    if (target)
        m_ui.loudnessTargetBox->setCurrentIndex(m_ui.loudnessTargetBox->findData(*target));
    m_ui.loudnessModeBox->setCurrentIndex(m_ui.loudnessModeBox->findData(
        int(RestoredChoices::loudnessForAll(m_context.settings) ? Levelling::Mode::KeepBalance
                                                                : Levelling::Mode::EachFile)));
    if (target)
        m_ui.loudnessBox->setChecked(true);
}

// One setting holds both the switch and the target: a number such as "-16" while the box is
// ticked, the off word while it is not.
void MainWindow::saveLoudness()
{
    storeSetting(SettingsKeys::loudness(),
                 m_ui.loudnessBox->isChecked()
                     ? QString::number(m_ui.loudnessTargetBox->currentData().toInt())
                     : SettingsKeys::off());
}

// Measures the selected rows, or the whole list when nothing is selected.
void MainWindow::measureLoudness()
{
    QList<int> rows = m_listCommands->selectedRows();
    if (rows.isEmpty()) {
        for (int row = 0; row < m_sourceList->rowCount(); ++row)
            rows.append(row);
    }
    // The two lists run in step: entry i of both belongs to the same row.
    QStringList paths;
    QList<AudioFacts> facts;
    for (int row : std::as_const(rows)) {
        paths.append(m_sourceList->row(row).path);
        facts.append(m_sourceList->row(row).facts);
    }
    // A survey that does not start is answered with a beep, and the entry stays as it was, since
    // no results would come to switch it on again.
    if (m_loudnessSurvey->start(paths, facts))
        m_ui.measureLoudnessAction->setEnabled(false);
    else
        m_context.shell.beep();
}

void MainWindow::connectListCommands()
{
    ListCommands* commands = m_listCommands;
    connect(m_ui.clearAction, &QAction::triggered, commands, &ListCommands::clear);
    connect(m_ui.openAction, &QAction::triggered, commands, &ListCommands::openSelected);
    connect(m_ui.showInFolderAction, &QAction::triggered, commands, &ListCommands::showSelectedInFolder);
    connect(m_ui.removeAction, &QAction::triggered, commands, &ListCommands::removeSelected);
    connect(m_ui.trashAction, &QAction::triggered, commands, &ListCommands::trashSelected);
    connect(m_ui.selectAllAction, &QAction::triggered, commands, &ListCommands::selectAll);
    connect(m_ui.propertiesAction, &QAction::triggered, commands, &ListCommands::showSelectedProperties);
    // A scroll area reports this position in the coordinates of its viewport, so it is mapped from
    // there; mapped from the view, the menu would open too high by the height of the header.
    connect(m_ui.sourceView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_ui.listMenu->popup(m_ui.sourceView->viewport()->mapToGlobal(pos));
    });
    connect(m_ui.sourceView, &SourceListView::deletePressed, commands, &ListCommands::removeSelected);

    connect(m_ui.moveUpButton, &QToolButton::clicked, commands, &ListCommands::moveUp);
    connect(m_ui.moveDownButton, &QToolButton::clicked, commands, &ListCommands::moveDown);
    connect(m_ui.moveTopButton, &QToolButton::clicked, commands, &ListCommands::moveToTop);
    connect(m_ui.moveBottomButton, &QToolButton::clicked, commands, &ListCommands::moveToBottom);
    connect(m_ui.sourceView, &SourceListView::rowsDropped, commands, &ListCommands::moveSelectedBefore);
    connect(m_ui.sourceView->header(), &QHeaderView::sectionClicked, commands, &ListCommands::sortBy);
    connect(commands, &ListCommands::rowsMoved, this, &MainWindow::showMovedRow);
    // The Edit menu, the keys that act on rows and the signs of sorted mode.
    new ListControls(m_ui, *m_sourceList, *commands, this);
    connect(&commands->history(), &ListHistory::stepped, this, &MainWindow::showMovedRow);
    // click() does nothing on a disabled button, so the menu entry is blocked along with the
    // button while setBusy() has it disabled.
    connect(m_ui.saveAsAction, &QAction::triggered, m_ui.saveAsButton, &QPushButton::click);
}

// Called after a move and after an undo or redo step. A negative row means there is nothing to
// scroll to. The list takes the focus in either case, so that its keys work again after a click on
// a move button.
void MainWindow::showMovedRow(int row)
{
    if (row >= 0)
        m_ui.sourceView->scrollTo(m_sourceList->index(row, 0));
    m_ui.sourceView->setFocus();
}

// Brings the window to the state the settings describe. Some controls are set with their signals
// live and some silenced, depending on whether their handlers should run, so keep that difference
// when adding one.
void MainWindow::restoreChoices()
{
    setAcceptDrops(true);
    showListSummary();
    setWindowTitle(m_context.identity.windowTitle());

    if (RestoredChoices::reencode(m_context.settings))
        m_ui.reencodeBox->setChecked(true);
    restoreLoudness();
    {
        // What was stored stays as it was (nothing at all on a first start).
        const QSignalBlocker quiet(m_ui.chaptersBox);
        m_ui.chaptersBox->setChecked(RestoredChoices::chapters(m_context.settings));
    }
    const int format =
        m_ui.formatBox->findText(RestoredChoices::outputFormat(m_context.settings, OutputFormats::names()),
                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored name that is not in the box gives -1, and the box then keeps its current entry.
    if (format >= 0)
        m_ui.formatBox->setCurrentIndex(format);
    m_joinJob->setLastOutputFolder(
        m_context.settings.readString(SettingsKeys::section(), SettingsKeys::lastOutputFolder()));
    // Called by hand, because the silenced chapters box and choices that did not change have sent
    // no signal that would refresh the line.
    showPlan();

    // The command line is looked at once, as soon as the event loop runs.
    auto* commandLineStart = new QTimer(this);
    commandLineStart->setObjectName(QStringLiteral("commandLineStart"));
    commandLineStart->setSingleShot(true);
    commandLineStart->setInterval(1);
    connect(commandLineStart, &QTimer::timeout, this, &MainWindow::runCommandLine);
    commandLineStart->start();
}

// Takes a snapshot of the window's choices. A format name that is not known gives the fallback
// format, so callers get a usable one in either case. Levelling is filled in only while its box is
// ticked; the boxes' item data hold the target and the mode as whole numbers.
JoinOptions MainWindow::joinOptions() const
{
    const OutputFormat* format = OutputFormats::find(m_ui.formatBox->currentText());
    JoinOptions options{m_ui.reencodeBox->isChecked(), format ? *format : OutputFormats::fallback(),
                        m_ui.chaptersBox->isChecked()};
    options.output = m_outputControls->choices();
    options.output.chapterNames = m_sourceList->chapterNames();
    options.quality = m_outputControls->quality();
    if (m_ui.loudnessBox->isChecked()) {
        options.levelling = {true, double(m_ui.loudnessTargetBox->currentData().toInt()),
                             Levelling::Mode(m_ui.loudnessModeBox->currentData().toInt())};
    }
    return options;
}

void MainWindow::runCommandLine()
{
    // The command line levels loudness only when its own options ask for it.
    JoinOptions options = joinOptions();
    // The window's other choices, such as format and quality, still go along.
    options.levelling = {};
    m_commandLine->run(m_arguments, options);
}

// Success closes the window. After any other code it stays open, and the code is kept in
// m_exitCode.
void MainWindow::onPairedFormFinished(int exitCode)
{
    m_exitCode = exitCode;
    if (exitCode == 0)
        close();
}

// A window gets a show event each time it is shown again, so the flag keeps the warning to the
// first one. The zero timer holds the message back until the event loop runs, instead of opening a
// modal box inside the event handler.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_context.settingsOutcome == SettingsStore::OpenOutcome::MemoryOnly)
        QTimer::singleShot(0, this, &MainWindow::warnAboutUnsavedSettings);
}

void MainWindow::warnAboutUnsavedSettings()
{
    m_context.prompts.message(
        Prompts::Icon::Warning, tr("WARNING"),
        tr("The settings file %1 can neither be read nor replaced, so settings cannot be saved in this session. "
           "The program uses its defaults.")
            .arg(m_context.settings.fileName()));
}

void MainWindow::setStatusText(const QString& text)
{
    m_ui.statusLabel->setText(text);
}

QString MainWindow::statusText() const
{
    return m_ui.statusLabel->text();
}

// Writes one value and flushes it to the file at once, so a choice does not wait for the program's
// end to be saved. Restoring a ticked switch also comes through here, which means the failure
// message can appear while the constructor is still running.
void MainWindow::storeSetting(const QString& key, const QString& value)
{
    SettingsStore& settings = m_context.settings;
    settings.writeString(SettingsKeys::section(), key, value);
    if (!settings.isPersistent())
        return; // already said once at start-up
    QString error;
    if (!settings.flush(&error)) {
        m_context.prompts.message(
            Prompts::Icon::Warning, tr("WARNING"),
            tr("The setting could not be saved to %1:\n%2").arg(settings.fileName(), error));
    }
}

void MainWindow::saveFormat()
{
    storeSetting(SettingsKeys::outputFormat(), m_ui.formatBox->currentText());
}

void MainWindow::saveReencode()
{
    storeSetting(SettingsKeys::reencode(),
                 m_ui.reencodeBox->isChecked() ? SettingsKeys::on() : SettingsKeys::off());
}

void MainWindow::notifyIfAway(const QString& summary, const QString& body)
{
    if (!isActiveWindow())
        m_context.shell.notify(summary, body);
}

void MainWindow::saveChapters()
{
    storeSetting(SettingsKeys::chapters(),
                 m_ui.chaptersBox->isChecked() ? SettingsKeys::on() : SettingsKeys::off());
}

void MainWindow::openHelp()
{
    m_context.shell.openUrl(QUrl(helpAddress(m_context.build.siteUrl, m_context.identity.productName)));
}

void MainWindow::startJoin()
{
    // One join at a time; the command line's may still be reading its files.
    if (m_commandLine->isRunning())
        return;
    m_joinJob->start(m_sourceList->paths(), joinOptions());
}

// Takes out the rows the join job named and tries again. The lists run in step: paths[i] is the
// file that stood at row places[i].
void MainWindow::removeSourcesAndRetry(const QList<int>& places, const QStringList& paths)
{
    // Only rows that still hold what was checked: the list may have changed meanwhile.
    QList<int> rows;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const int row = places[i];
        // With places 2 and 5 and a list that has shrunk to four rows, 5 is passed over, and row 2
        // goes only if it still holds the same path. value() copes with a paths list that is too
        // short.
        if (row < m_sourceList->rowCount() && m_sourceList->row(row).path == paths.value(i))
            rows.append(row);
    }
    m_sourceList->removeRowList(rows);
    // The timer lets the job return from the signal it is emitting before the next join begins.
    QTimer::singleShot(0, this, &MainWindow::startJoin);
}

void MainWindow::tickReencodeAndRetry()
{
    // This stores the choice too, through the toggled handler, just as if the user had ticked the
    // box.
    m_ui.reencodeBox->setChecked(true);
    QTimer::singleShot(0, this, &MainWindow::startJoin);
}

// The path is set before the button appears, because a click on it opens m_lastOutput. The button
// stays until setBusy() hides it for the next join.
void MainWindow::onJoined(const QString& output)
{
    m_lastOutput = output;
    m_ui.showOutputButton->show();
    storeSetting(SettingsKeys::lastOutputFolder(), QFileInfo(output).absolutePath());
}

void MainWindow::showPlan()
{
    const SourceListModel& list = *m_sourceList;
    m_ui.planLabel->setText(PlanLine::describe(
        list.rowCount(),
        [&list](qsizetype at) -> const AudioFacts* {
            // Only a row whose probe is done has facts to count; for the rest the plan line gets
            // null. The pointer leads into the model's own row, so it is good only until the list
            // changes.
            const SourceRow& row = list.row(int(at));
            return row.probe == SourceRow::Probe::Done ? &row.facts : nullptr;
        },
        joinOptions()));
}

// Runs at both ends of a join. Resetting the progress each time keeps the last join's percentage
// from showing at the start of the next. The output button is not brought back here, since only
// onJoined() knows that a file was made.
void MainWindow::setBusy(bool busy)
{
    if (busy)
        m_ui.showOutputButton->hide();
    BusyCursor::set(busy);
    showProgress(-1);
    m_ui.progressRow->setVisible(busy);
    m_ui.saveAsButton->setEnabled(!busy);
}

void MainWindow::showProgress(int percent)
{
    // 0..0 is the moving marquee, for a join whose length is not known.
    m_ui.progressBar->setRange(0, percent < 0 ? 0 : 100);
    if (percent >= 0)
        m_ui.progressBar->setValue(percent);
}

void MainWindow::showListSummary()
{
    m_ui.summaryLabel->setText(DurationText::ofList(m_sourceList->summary()));
}

// A join can belong to the window's job or to the command line. Code that has to wait should ask
// here, so that both count.
bool MainWindow::isJoining() const
{
    return m_joinJob->isRunning() || m_commandLine->isRunning();
}

// Call this only while isJoining() is true: the work is started by the signal that ends a join,
// and with none running it would wait for the end of some later one. It is stored before the
// cancel, in case the join ends at once. A second call replaces work that is still waiting.
void MainWindow::stopJoining(std::function<void()> then)
{
    m_afterJob = std::move(then);
    if (m_joinJob->isRunning())
        m_joinJob->cancel();
    else
        m_commandLine->cancel();
}

// Ends the program without asking, unlike whenNoJobRuns(). A running join is cancelled first, and
// the event loop is left only when it has stopped.
void MainWindow::endForSignal(int exitStatus)
{
    m_exitCode = exitStatus;
    if (!isJoining()) {
        QCoreApplication::exit(exitStatus);
        return;
    }
    stopJoining([exitStatus] { QCoreApplication::exit(exitStatus); });
}

// Runs the given work at once if nothing is being joined, later if the user agrees to stop the
// join, and not at all if the user declines.
void MainWindow::whenNoJobRuns(std::function<void()> then)
{
    // A check before the save dialog has written nothing: it stops without a question.
    if (m_joinJob->isChecking())
        m_joinJob->cancel();
    if (!isJoining()) {
        then();
        return;
    }
    const bool stop = m_context.prompts.confirm(tr(
        "The files are still being joined. Stop joining them? The unfinished output file will be deleted."));
    // The join may have ended while the question was open. It is asked for again because
    // stopJoining() would otherwise leave the work waiting with nothing left to stop.
    if (!stop || !isJoining())
        return;
    stopJoining(std::move(then));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_joinJob->isChecking())
        m_joinJob->cancel();
    if (!isJoining()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The close is refused for now. If the user agrees to stop, close() is called again after the
    // join has ended and then passes through the branch above.
    event->ignore();
    whenNoJobRuns([this] { close(); });
}

// The three drag handlers apply the same test, so a drag without usable paths is turned down from
// the start.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedPaths::fromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedPaths::fromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedPaths::fromMimeData(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    m_listActions->addDropped(paths);
}

void MainWindow::askReset()
{
    // A running join is dealt with before the restart question, as the reset closes this window.
    whenNoJobRuns([this] { resetToDefaults(); });
}

void MainWindow::resetToDefaults()
{
    if (!m_context.prompts.confirm(tr("Restart Application?")))
        return;
    const QString fileName = m_context.settings.fileName();
    // The file has to go before the new process starts, or that process could still read the old
    // choices. A file that does not exist counts as deleted; one that cannot be removed stops the
    // reset with this window still open.
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        m_context.prompts.message(Prompts::Icon::Warning, tr("WARNING"),
                                  tr("The settings file %1 could not be deleted.").arg(fileName));
        return;
    }
    m_context.shell.startDetached(m_context.executablePath, {});
    close();
}

void MainWindow::showAbout()
{
    // A fresh box for every opening; it goes when it closes.
    AboutDialog box({m_context.identity.productName, m_context.identity.versionString,
                     m_context.build.siteUrl, m_context.programFolder},
                    m_context.prompts, m_context.shell, this);
    box.exec();
}

ServiceEndpoint MainWindow::service() const
{
    return {m_context.build.serviceUrl, std::nullopt};
}

// Called once a second until tick() returns true. The timer is stopped then, so the results are
// handled once.
void MainWindow::pollUpdateCheck()
{
    if (!m_updateCheck->tick())
        return;
    m_updatePoll->stop();
    const UpdateCheckResults& results = m_updateCheck->results();
    m_ui.notifyAction->setEnabled(true);
    // setChecked() does not emit triggered, so this does not run saveNotifyChoice() and write the
    // choice back. A value other than 0 leaves the check mark as it is.
    if (results.showUpdates == 0)
        m_ui.notifyAction->setChecked(false);
    if (results.newVersionFound) {
        // Held by a member, so the notice lives on after this call returns.
        m_updateNotice = std::make_unique<UpdateNotice>(
            UpdateNotice::Content{m_context.identity.productName, results.serviceVersion, results.downloadUrl,
                                  service().homePageAddress()},
            m_context.shell, this);
    }
}

void MainWindow::saveNotifyChoice()
{
    // The item has already toggled its check mark; the choice counts from the next start.
    m_updateCheck->storeShowUpdate(m_ui.notifyAction->isChecked());
}

void MainWindow::showFeedback()
{
    // Made with new because the form deletes itself on closing; the pointer must not be used once
    // exec() has returned.
    auto* form = new FeedbackDialog({m_context.identity.windowTitle(), m_context.identity.versionString,
                                     m_context.identity.productName, service()},
                                    m_context.prompts, m_context.shell, this);
    form->exec(); // deletes itself when closed
}
