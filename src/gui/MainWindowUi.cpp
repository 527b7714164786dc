/*
 * Builds the main window's toolbar, source list, output options, progress row, status bar and
 * menus in one pass, and leaves pointers to them in the struct for the window to wire. setupUi
 * goes from top to bottom, with small helpers for the repeated kinds of button and action, and
 * hands the loudness choices to setUpLoudness halfway down the right column. The order of the
 * calls matters: layouts stack widgets in the order they are added, and the Edit menu reuses
 * actions made for the list's context menu. Qt's parent-child tree owns what is created here, so
 * the pointers are valid only as long as the window's widgets live.
 */
#include "MainWindowUi.h"

#include "Levelling.h"
#include "OutputFormats.h"
#include "Pictures.h"
#include "SourceListView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The client size covers everything below the menu bar, with the toolbar and status bar included.
// The menu bar's height is added when the window is resized at the end of setupUi.
constexpr int kClientWidth = 601;
constexpr int kClientHeight = 535;
constexpr int kToolBarHeight = 84;
constexpr int kToolButtonWidth = 71;
constexpr int kToolIconSize = 64;
constexpr int kSplitterWidth = 5;
constexpr int kLoudnessIndent = 18;
constexpr int kRightColumnWidth = 238;
// The strip's height leaves exactly one move button between its margins: 29 less 2 above and 2
// below is 25, which is kMoveButtonHeight. Change the three together.
constexpr int kMoveStripHeight = 29;
constexpr int kMoveButtonWidth = 24;
constexpr int kMoveButtonHeight = 25;
constexpr int kFormatRowHeight = 26;
constexpr int kSaveButtonHeight = 37;
constexpr int kSaveButtonGap = 10;
constexpr int kSaveButtonPointSize = 14;
constexpr int kProgressBarHeight = 17;
constexpr int kStatusBarHeight = 19;
constexpr int kMinimumSectionSize = 24;
constexpr int kMaxVisibleFormats = 20;

// Creates an action owned by the toolbar and gives its button the same object name. Looking either
// up by name therefore needs the type as well, QAction or a widget class.
QAction* toolAction(QToolBar* bar, const char* objectName, const QString& caption, const QString& hint,
                    const char* picture)
{
    auto* action = new QAction(Pictures::icon(QLatin1String(picture)), caption, bar);
    action->setObjectName(QLatin1String(objectName));
    action->setToolTip(hint);
    // Hovering sends this text to the main window, which shows it as a temporary message in the
    // status bar.
    action->setStatusTip(hint);
    bar->addAction(action);
    // The toolbar creates the button while adding the action, so widgetForAction would return null
    // before addAction.
    QWidget* button = bar->widgetForAction(action);
    button->setObjectName(QLatin1String(objectName));
    // A minimum and not a fixed width, so that a longer translated caption can widen its button.
    button->setMinimumSize(kToolButtonWidth, kToolBarHeight);
    return action;
}

// Creates a button of fixed size without adding it to a layout; setupUi places the four of them in
// the strip. They are plain buttons with no QAction behind them, so the Edit menu's move actions
// have to be enabled and connected separately.
QToolButton* moveButton(QWidget* parent, const char* objectName, const QString& hint, const char* picture)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setToolTip(hint);
    button->setIcon(Pictures::icon(QLatin1String(picture)));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(kMoveButtonWidth, kMoveButtonHeight);
    button->setAutoRaise(false);
    return button;
}

// Adds an entry at the end of the menu, which owns it, so the order of the calls is the order on
// screen. Without a picture the entry has no icon. Other menus may show the returned action too,
// but it is destroyed along with this one.
QAction* menuAction(QMenu* menu, const char* objectName, const QString& caption,
                    const char* picture = nullptr)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(objectName));
    if (picture)
        action->setIcon(Pictures::icon(QLatin1String(picture)));
    return action;
}

} // namespace

// Adds the loudness switch and its two boxes to the end of the layout it is given, so the point at
// which setupUi calls it decides where they stand in the right column.
void MainWindowUi::setUpLoudness(QWidget* right, QVBoxLayout* rightLayout)
{
    loudnessBox = new QCheckBox(QObject::tr("Even Loudness"), right);
    loudnessBox->setObjectName(QStringLiteral("loudnessBox"));
    loudnessBox->setToolTip(QObject::tr("Brings every file to one measured loudness (EBU R128) as it is "
                                        "re-encoded, its peaks kept at or below -1 dBTP"));
    rightLayout->addWidget(loudnessBox);
    // The choices stand indented under their switch.
    auto* choices = new QWidget(right);
    auto* choicesLayout = new QVBoxLayout(choices);
    choicesLayout->setContentsMargins(kLoudnessIndent, 0, 0, 0);
    choicesLayout->setSpacing(2);
    loudnessTargetBox = new QComboBox(choices);
    loudnessTargetBox->setObjectName(QStringLiteral("loudnessTargetBox"));
    // The target is written twice in each of these lines, once for the caption and once as the
    // item's data, and both must change together. The data is a plain int, so code can find an
    // entry with findData(-18) whatever the language or the order of the items.
    loudnessTargetBox->addItem(QObject::tr("Speech (%1)").arg(Levelling::targetText(-18)), -18);
    loudnessTargetBox->addItem(QObject::tr("Podcast (%1)").arg(Levelling::targetText(-16)), -16);
    loudnessTargetBox->addItem(QObject::tr("Broadcast (%1)").arg(Levelling::targetText(-23)), -23);
    choicesLayout->addWidget(loudnessTargetBox);
    loudnessModeBox = new QComboBox(choices);
    loudnessModeBox->setObjectName(QStringLiteral("loudnessModeBox"));
    // The mode is stored as an int, so whoever reads the item's data has to cast it back to
    // Levelling::Mode.
    loudnessModeBox->addItem(QObject::tr("Each File"), int(Levelling::Mode::EachFile));
    loudnessModeBox->addItem(QObject::tr("Keep the Files' Balance"), int(Levelling::Mode::KeepBalance));
    loudnessModeBox->setToolTip(
        QObject::tr("One gain for the whole join, so quiet passages stay quieter than "
                    "loud ones"));
    choicesLayout->addWidget(loudnessModeBox);
    for (QComboBox* box : {loudnessTargetBox, loudnessModeBox}) {
        box->setFixedHeight(kFormatRowHeight);
        // Takes the width from the box's minimum contents length and not from its longest item, so
        // that long or translated captions do not force the right column wider. The drop-down list
        // still holds the full texts.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setEnabled(false); // until Even Loudness is ticked
    }
    rightLayout->addWidget(choices);
}

// Meant to run once for a window: a second call would add another toolbar and overwrite the
// pointers to the first set of widgets.
void MainWindowUi::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("mainWindow"));

    // Toolbar: five buttons with captions under 64 x 64 pictures.
    toolBar = new QToolBar(window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    // Stops the main window's own context menu from opening over the toolbar, where the user could
    // hide it. PreventContextMenu swallows the click, whereas NoContextMenu would pass it on to
    // the parent.
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setFixedHeight(kToolBarHeight);
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    // The toolbar's actions are separate objects from the menu's: addFilesTool and addFilesAction,
    // for example, share no enabled state, and each needs its own connection.
    addFilesTool = toolAction(toolBar, "addFilesTool", QObject::tr("Add Files"),
                              QObject::tr("Select audio files"), "add-files");
    addFolderTool = toolAction(toolBar, "addFolderTool", QObject::tr("Add Folder"),
                               QObject::tr("Select audio folders"), "add-folder");
    toolBar->addSeparator();
    feedbackTool = toolAction(toolBar, "feedbackTool", QObject::tr("Feedback"), QObject::tr("Send feedback"),
                              "envelope-letter-icon");
    aboutTool = toolAction(toolBar, "aboutTool", QObject::tr("About"), QObject::tr("Show aboutbox"),
                           "sign-info-icon");
    helpTool = toolAction(toolBar, "helpTool", QObject::tr("Help"), QObject::tr("Online help"),
                          "sign-question-icon");

    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(kSplitterWidth);
    splitter->setOpaqueResize(true);
    // Neither column can be dragged down to nothing; the handle stops at the column's minimum
    // width.
    splitter->setChildrenCollapsible(false);
    centralLayout->addWidget(splitter, 1);

    // Left column: the list and the strip of move buttons under it.
    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("leftColumn"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    sourceView = new SourceListView(left);
    sourceView->setObjectName(QStringLiteral("sourceView"));
    // The view opens no menu by itself but emits customContextMenuRequested, so listMenu appears
    // only when a handler of that signal opens it.
    sourceView->setContextMenuPolicy(Qt::CustomContextMenu);
    sourceView->setSortingEnabled(false);
    // The view's own sorting is off, so a click on a header section does not reorder the rows by
    // itself. The sections stay clickable so that the header still reports the click.
    sourceView->header()->setSectionsClickable(true);
    // Set explicitly: the header's own default measures the widest glyph of every script, a costly font
    // lookup at start-up.
    sourceView->header()->setMinimumSectionSize(kMinimumSectionSize);
    sourceView->header()->setStretchLastSection(false);
    leftLayout->addWidget(sourceView, 1);

    auto* strip = new QWidget(left);
    strip->setObjectName(QStringLiteral("moveStrip"));
    strip->setFixedHeight(kMoveStripHeight);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 2);
    stripLayout->setSpacing(2);
    moveUpButton = moveButton(strip, "moveUpButton", QObject::tr("Up"), "arrow-up");
    moveDownButton = moveButton(strip, "moveDownButton", QObject::tr("Down"), "arrow-down");
    moveTopButton = moveButton(strip, "moveTopButton", QObject::tr("Top"), "arrow-top");
    moveBottomButton = moveButton(strip, "moveBottomButton", QObject::tr("Bottom"), "arrow-bottom");
    for (QToolButton* b : {moveUpButton, moveDownButton, moveTopButton, moveBottomButton})
        stripLayout->addWidget(b);
    // Takes up the spare width, which keeps the buttons together at the left.
    stripLayout->addStretch(1);
    leftLayout->addWidget(strip);
    // Under the buttons while the list is sorted; it wraps rather than widen the window.
    sortedNote = new QLabel(left);
    sortedNote->setObjectName(QStringLiteral("sortedNote"));
    // Rich text lets the note carry markup such as a link; text put into it from outside, a file
    // name for example, would have to be escaped.
    sortedNote->setTextFormat(Qt::RichText);
    sortedNote->setWordWrap(true);
    sortedNote->setContentsMargins(4, 0, 4, 4);
    sortedNote->hide();
    leftLayout->addWidget(sortedNote);

    // Right column: output format, re-encode switch and the Save As button.
    auto* right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("rightColumn"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 4, 2, 4);
    rightLayout->setSpacing(4);
    formatLabel = new QLabel(QObject::tr("Output Format:"), right);
    formatLabel->setObjectName(QStringLiteral("formatLabel"));
    rightLayout->addWidget(formatLabel);
    formatBox = new QComboBox(right);
    formatBox->setObjectName(QStringLiteral("formatBox"));
    formatBox->setEditable(false);
    formatBox->setMaxVisibleItems(kMaxVisibleFormats);
    formatBox->setFixedHeight(kFormatRowHeight);
    // These items carry no data, unlike those of the loudness boxes, so a format is told by its
    // name or its place in the list.
    formatBox->addItems(OutputFormats::names());
    formatLabel->setBuddy(formatBox);
    rightLayout->addWidget(formatBox);
    // Comes before the panel's rows are placed. They go to two spots in this column: qualityRow
    // here under the format box, bookRow below the chapters switch.
    outputPanel.setupUi(right);
    rightLayout->addWidget(outputPanel.qualityRow);
    reencodeBox = new QCheckBox(QObject::tr("Re-encode (SLOW)"), right);
    reencodeBox->setObjectName(QStringLiteral("reencodeBox"));
    rightLayout->addWidget(reencodeBox);
    setUpLoudness(right, rightLayout);
    chaptersBox = new QCheckBox(QObject::tr("One chapter per file"), right);
    chaptersBox->setObjectName(QStringLiteral("chaptersBox"));
    chaptersBox->setToolTip(
        QObject::tr("Formats that hold chapters get one for each file, named after its title"));
    rightLayout->addWidget(chaptersBox);
    rightLayout->addWidget(outputPanel.bookRow);
    rightLayout->addSpacing(kSaveButtonGap);
    planLabel = new QLabel(right);
    planLabel->setObjectName(QStringLiteral("planLabel"));
    // Plain text, so that characters such as < or & in what it shows are not taken for markup.
    planLabel->setTextFormat(Qt::PlainText);
    planLabel->setWordWrap(true);
    rightLayout->addWidget(planLabel);
    saveAsButton = new QPushButton(Pictures::icon(QStringLiteral("save")), QObject::tr("Save As..."), right);
    saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
    saveAsButton->setFixedHeight(kSaveButtonHeight);
    saveAsButton->setIconSize(QSize(24, 24));
    QFont big = saveAsButton->font();
    big.setPointSize(kSaveButtonPointSize);
    saveAsButton->setFont(big);
    rightLayout->addWidget(saveAsButton);
    rightLayout->addStretch(1);

    // Adding the columns in this order fixes their indexes, left 0 and right 1, which the stretch
    // factors and sizes below rely on.
    splitter->addWidget(left);
    splitter->addWidget(right);
    // When the window is resized the list takes the extra width and the options column keeps its
    // own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The left column gets what the other two leave: 601 - 238 - 5 = 358.
    splitter->setSizes({kClientWidth - kRightColumnWidth - kSplitterWidth, kRightColumnWidth});

    progressRow = new QWidget(central);
    progressRow->setObjectName(QStringLiteral("progressRow"));
    auto* progressLayout = new QHBoxLayout(progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(4);
    progressBar = new QProgressBar(progressRow);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setFixedHeight(kProgressBarHeight);
    // The bar has ten steps, not a hundred. While this range stands, QProgressBar ignores a value
    // outside it, so 40 would leave the bar where it was.
    progressBar->setRange(0, 10);
    progressBar->setTextVisible(false);
    progressLayout->addWidget(progressBar, 1);
    cancelButton = new QPushButton(QObject::tr("Cancel"), progressRow);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    progressLayout->addWidget(cancelButton);
    // A hidden widget takes no room in its layout, so the splitter has the whole height until the
    // row is shown.
    progressRow->hide();
    centralLayout->addWidget(progressRow);
    window->setCentralWidget(central);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setSizeGripEnabled(true);
    statusBar->setMinimumHeight(kStatusBarHeight);
    statusLabel = new QLabel(statusBar);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextFormat(Qt::PlainText);
    // An explicit minimum replaces the one the label works out from its text. Without it a long
    // message, a full path for instance, would keep the window from being made narrower.
    statusLabel->setMinimumWidth(1);
    statusBar->addWidget(statusLabel, 1);
    showOutputButton = new QPushButton(QObject::tr("Show in File Manager"), statusBar);
    showOutputButton->setObjectName(QStringLiteral("showOutputButton"));
    // Looks like a link, as it is one click to the file.
    showOutputButton->setFlat(true);
    showOutputButton->setCursor(Qt::PointingHandCursor);
    QFont linkFont = showOutputButton->font();
    linkFont.setUnderline(true);
    showOutputButton->setFont(linkFont);
    QPalette linkColours = showOutputButton->palette();
    // Given without a colour group, the link colour applies to the active, inactive and disabled
    // states alike.
    linkColours.setColor(QPalette::ButtonText, linkColours.color(QPalette::Link));
    showOutputButton->setPalette(linkColours);
    showOutputButton->hide();
    statusBar->addWidget(showOutputButton);
    summaryLabel = new QLabel(statusBar);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setTextFormat(Qt::PlainText);
    // A permanent widget sits at the right end and stays visible under temporary messages such as
    // the toolbar's status tips, which cover the widgets added with addWidget.
    statusBar->addPermanentWidget(summaryLabel);
    window->setStatusBar(statusBar);

    // The list's context menu; "Open" is its default entry.
    listMenu = new QMenu(sourceView);
    listMenu->setObjectName(QStringLiteral("listMenu"));
    openAction = menuAction(listMenu, "openAction", QObject::tr("Open"));
    // Whether a default action looks any different depends on the widget style, so the bold font
    // is set on the action itself.
    QFont bold = openAction->font();
    bold.setBold(true);
    openAction->setFont(bold);
    listMenu->setDefaultAction(openAction);
    showInFolderAction = menuAction(listMenu, "showInFolderAction", QObject::tr("Show in File Manager"));
    listMenu->addSeparator();
    removeAction = menuAction(listMenu, "removeAction", QObject::tr("Remove from List"));
    // Apart from "Remove from List": this one takes the user's file away, not only the row.
    listMenu->addSeparator();
    trashAction = menuAction(listMenu, "trashAction", QObject::tr("Move File to Trash..."));
    listMenu->addSeparator();
    selectAllAction = menuAction(listMenu, "selectAllAction", QObject::tr("Select All"));
    keepOrderAction = menuAction(listMenu, "keepOrderAction", QObject::tr("Keep This Order"));
    listMenu->addSeparator();
    propertiesAction = menuAction(listMenu, "propertiesAction", QObject::tr("Properties"));
    listMenu->addSeparator();
    measureLoudnessAction = menuAction(listMenu, "measureLoudnessAction", QObject::tr("Measure Loudness"));
    headerMenu = new QMenu(sourceView->header());
    headerMenu->setObjectName(QStringLiteral("headerMenu"));
    // This is the same action as in the list's menu, not a copy: its enabled state and its
    // connections hold wherever it appears.
    headerMenu->addAction(keepOrderAction);
    sourceView->header()->setContextMenuPolicy(Qt::CustomContextMenu);

    // Menu bar.
    QMenuBar* bar = window->menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    fileMenu = bar->addMenu(QObject::tr("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    // Nothing that empties the list comes first, where Alt+F and Enter would reach it.
    addFilesAction = menuAction(fileMenu, "addFilesAction", QObject::tr("Add Files..."));
    addFilesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addFolderAction = menuAction(fileMenu, "addFolderAction", QObject::tr("Add Folder..."));
    addFolderAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    fileMenu->addSeparator();
    saveAsAction = menuAction(fileMenu, "saveAsAction", QObject::tr("Save As..."));
    saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    fileMenu->addSeparator();
    clearAction = menuAction(fileMenu, "clearAction", QObject::tr("Clear"));
    fileMenu->addSeparator();
    exitAction = menuAction(fileMenu, "exitAction", QObject::tr("Exit"), "exit");
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    editMenu = bar->addMenu(QObject::tr("&Edit"));
    editMenu->setObjectName(QStringLiteral("editMenu"));
    undoAction = menuAction(editMenu, "undoAction", QObject::tr("Undo"));
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction = menuAction(editMenu, "redoAction", QObject::tr("Redo"));
    redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    editMenu->addSeparator();
    moveUpAction = menuAction(editMenu, "moveUpAction", QObject::tr("Move Up"));
    moveDownAction = menuAction(editMenu, "moveDownAction", QObject::tr("Move Down"));
    moveTopAction = menuAction(editMenu, "moveTopAction", QObject::tr("Move to Top"));
    moveBottomAction = menuAction(editMenu, "moveBottomAction", QObject::tr("Move to Bottom"));
    editMenu->addSeparator();
    // These entries come from the list's context menu, which therefore has to be built before this
    // one. Adding them here does not change their owner.
    editMenu->addAction(removeAction);
    editMenu->addAction(selectAllAction);
    editMenu->addSeparator();
    editMenu->addAction(keepOrderAction);
    // The keys that act on rows work while the list has the focus (Alt+Up is the format box's own there);
    // the menus show them all the same.
    const std::pair<QAction*, QKeySequence> rowKeys[] = {
        {moveUpAction, QKeySequence(Qt::ALT | Qt::Key_Up)},
        {moveDownAction, QKeySequence(Qt::ALT | Qt::Key_Down)},
        {moveTopAction, QKeySequence(Qt::ALT | Qt::Key_Home)},
        {moveBottomAction, QKeySequence(Qt::ALT | Qt::Key_End)},
        {removeAction, QKeySequence(Qt::Key_Delete)},
        {selectAllAction, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& [action, keys] : rowKeys) {
        action->setShortcut(keys);
        // With WidgetShortcut a key works only while a widget that holds the action has the focus.
        // That is why each action is also added to the list itself; being in a menu is not enough.
        // In a text field Delete and Ctrl+A thus keep their usual meaning.
        action->setShortcutContext(Qt::WidgetShortcut);
        sourceView->addAction(action);
    }

    settingsMenu = bar->addMenu(QObject::tr("&Settings"));
    settingsMenu->setObjectName(QStringLiteral("settingsMenu"));
    resetAction = menuAction(settingsMenu, "resetAction", QObject::tr("Reset to Defaults..."));

    helpMenu = bar->addMenu(QObject::tr("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    helpAction = menuAction(helpMenu, "helpAction", QObject::tr("Online Help"), "help");
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    helpAction->setShortcutContext(Qt::WindowShortcut);
    helpMenu->addSeparator();
    notifyAction = menuAction(helpMenu, "notifyAction", QObject::tr("Update Notifications"));
    notifyAction->setCheckable(true);
    notifyAction->setChecked(true);
    // Starts ticked but greyed out, so the user cannot change it until other code enables it.
    notifyAction->setEnabled(false);
    helpMenu->addSeparator();
    feedbackAction = menuAction(helpMenu, "feedbackAction", QObject::tr("Send Feedback..."), "feedback");
    aboutAction = menuAction(helpMenu, "aboutAction", QObject::tr("About..."), "about");

    // The client area below the menu bar is 601 x 535.
    window->resize(kClientWidth, kClientHeight + bar->sizeHint().height());
}
