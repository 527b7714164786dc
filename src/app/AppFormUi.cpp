/*
 * Builds the main window's widgets, menus and actions and leaves pointers to them in the struct;
 * nothing is connected to a slot here. Three helpers give toolbar actions, move buttons and menu
 * entries their names and pictures, and setupUi calls them while it works from the toolbar through
 * the central area and status bar to the menus. The order of the steps matters: the list has to
 * exist before its context menu is parented to it, and the menu bar has to be filled before its
 * height is added to the window's size.
 */
#include "AppFormUi.h"

#include "Pictures.h"
#include "SourceListView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The order here becomes the order of ComboBox1, so an index in the box is also an index into this
// array: 0 is MP3, 4 is FLAC. The length 14 is repeated in the header's extern declaration, and
// both must change together. That declaration also gives this const array external linkage, so the
// header has to be included before the definition.
const char* const kOutputFormats[14] = {"MP3", "WAV", "M4A",  "WMA", "FLAC", "WEBM", "AIFF",
                                        "AAC", "OGG", "OPUS", "AC3", "EAC3", "MP2",  "WV"};

namespace {

// Used for the window's size and for the first split of the columns alike: 601 - 238 - 5 leaves
// 358 pixels for the list.
constexpr int kClientWidth = 601;
constexpr int kClientHeight = 535;
// Leaves 20 pixels beyond the 64-pixel picture for the caption and the button's own margins.
constexpr int kToolBarHeight = 84;
constexpr int kToolButtonWidth = 71;
constexpr int kToolIconSize = 64;
constexpr int kSplitterWidth = 5;
constexpr int kRightColumnWidth = 238;
// Exactly one move button plus the strip's margins: 25 + 2 + 2. Change it together with
// kMoveButtonHeight.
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
// Higher than the fourteen formats, so the limit itself never forces the drop-down to scroll.
constexpr int kMaxVisibleFormats = 20;

// Creates an action on the bar and then sizes the button that the bar made for it. The bar owns
// both, and both carry the same object name, so a lookup by name has to ask for the type as well.
QAction* toolAction(QToolBar* bar, const char* objectName, const QString& caption, const QString& hint,
                    const char* picture)
{
    auto* action = new QAction(Pictures::icon(QLatin1String(picture)), caption, bar);
    action->setObjectName(QLatin1String(objectName));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    bar->addAction(action);
    // The bar creates the button inside addAction; asked any earlier, widgetForAction would return
    // null and the next line would dereference it.
    QWidget* button = bar->widgetForAction(action);
    button->setObjectName(QLatin1String(objectName));
    // A minimum rather than a fixed size, so a longer translated caption can widen the button.
    button->setMinimumSize(kToolButtonWidth, kToolBarHeight);
    return action;
}

// The button has a picture and no text, which leaves the tooltip as its only wording. It is owned
// by `parent`, but the caller still has to put it into a layout.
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

// Appends to the end of the menu, so the order of the calls is the order of the entries. The menu
// owns the action; a null `picture` leaves the entry without an icon.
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

// Meant to run once per window: a second call would add another toolbar, append the menus again
// and overwrite the pointers. Each object gets a Qt parent, directly or through a layout or menu,
// so the window deletes them all and the struct's plain pointers must not be used after that.
void AppFormUi::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("AppForm"));

    // Toolbar: five buttons with captions under 64 x 64 pictures.
    ToolBar1 = new QToolBar(window);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // Without this a right-click on the bar would reach the main window, whose standard menu lets
    // the user hide the toolbar. NoContextMenu would not do, as it passes the event on to the
    // parent.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setIconSize(QSize(kToolIconSize, kToolIconSize));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setFixedHeight(kToolBarHeight);
    window->addToolBar(Qt::TopToolBarArea, ToolBar1);
    ToolButton3 = toolAction(ToolBar1, "ToolButton3", QObject::tr("Add Files"),
                             QObject::tr("Select audio files"), "add-video");
    ToolButton1 = toolAction(ToolBar1, "ToolButton1", QObject::tr("Add Folder"),
                             QObject::tr("Select audio folders"), "add-folder");
    ToolBar1->addSeparator();
    ToolButton7 = toolAction(ToolBar1, "ToolButton7", QObject::tr("Feedback"), QObject::tr("Send feedback"),
                             "envelope-letter-icon");
    ToolButton2 = toolAction(ToolBar1, "ToolButton2", QObject::tr("About"), QObject::tr("Show aboutbox"),
                             "sign-info-icon");
    ToolButton4 = toolAction(ToolBar1, "ToolButton4", QObject::tr("Help"), QObject::tr("Online help"),
                             "sign-question-icon");

    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("CentralArea"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setOpaqueResize(true);
    // Dragging the handle stops at a column's minimum width instead of hiding the column.
    Splitter1->setChildrenCollapsible(false);
    // The splitter has the only stretch in this layout, so it takes all height that the progress
    // row does not use.
    centralLayout->addWidget(Splitter1, 1);

    // Left column: the list and the strip of move buttons under it.
    auto* left = new QWidget(Splitter1);
    left->setObjectName(QStringLiteral("LeftColumn"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    ListView1 = new SourceListView(left);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // With this policy a right-click only emits customContextMenuRequested; PopupMenu1 does not
    // open unless a slot does it.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setSortingEnabled(false);
    // Has to follow setSortingEnabled: in QTreeView that call passes its flag on to the header's
    // clickable state, so in the reverse order header clicks would be switched off again.
    ListView1->header()->setSectionsClickable(true);
    // Set explicitly: the header's own default measures the widest glyph of every script, a costly font
    // lookup at start-up.
    ListView1->header()->setMinimumSectionSize(kMinimumSectionSize);
    // A tree view stretches its last column by default; with this off the column keeps the width
    // it is given.
    ListView1->header()->setStretchLastSection(false);
    leftLayout->addWidget(ListView1, 1);

    auto* strip = new QWidget(left);
    strip->setObjectName(QStringLiteral("MoveStrip"));
    strip->setFixedHeight(kMoveStripHeight);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 2);
    stripLayout->setSpacing(2);
    ButtonUp = moveButton(strip, "ButtonUp", QObject::tr("Up"), "arrowup32ai");
    ButtonDown = moveButton(strip, "ButtonDown", QObject::tr("Down"), "arrowdown32ai");
    ButtonTop = moveButton(strip, "ButtonTop", QObject::tr("Top"), "arrowtop32ai");
    ButtonBottom = moveButton(strip, "ButtonBottom", QObject::tr("Bottom"), "arrowbottom32ai");
    // The order in this list is the order on screen, and the stretch added after it keeps the
    // buttons together at the left.
    for (QToolButton* b : {ButtonUp, ButtonDown, ButtonTop, ButtonBottom})
        stripLayout->addWidget(b);
    stripLayout->addStretch(1);
    leftLayout->addWidget(strip);

    // Right column: output format, re-encode switch and the Save As button.
    auto* right = new QWidget(Splitter1);
    right->setObjectName(QStringLiteral("RightColumn"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 4, 2, 4);
    rightLayout->setSpacing(4);
    Label1 = new QLabel(QObject::tr("Output Format:"), right);
    Label1->setObjectName(QStringLiteral("Label1"));
    rightLayout->addWidget(Label1);
    ComboBox1 = new QComboBox(right);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMaxVisibleItems(kMaxVisibleFormats);
    ComboBox1->setFixedHeight(kFormatRowHeight);
    // The names go in untranslated and in array order, which keeps the box's index and
    // kOutputFormats in step.
    for (const char* format : kOutputFormats)
        ComboBox1->addItem(QLatin1String(format));
    Label1->setBuddy(ComboBox1);
    rightLayout->addWidget(ComboBox1);
    CheckBox1 = new QCheckBox(QObject::tr("Re-encode (SLOW)"), right);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    rightLayout->addWidget(CheckBox1);
    rightLayout->addSpacing(kSaveButtonGap);
    Button1 = new QPushButton(Pictures::icon(QStringLiteral("save48")), QObject::tr("Save As..."), right);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedHeight(kSaveButtonHeight);
    Button1->setIconSize(QSize(24, 24));
    // The font is copied, changed and set back, so family and weight stay those of the style. The
    // button's height is fixed, so a larger point size would not make it grow.
    QFont big = Button1->font();
    big.setPointSize(kSaveButtonPointSize);
    Button1->setFont(big);
    rightLayout->addWidget(Button1);
    // Takes up the spare height, which keeps the controls at the top of the column.
    rightLayout->addStretch(1);

    // Both columns are already children of the splitter; adding them explicitly fixes their order,
    // on which the indexes 0 and 1 below depend.
    Splitter1->addWidget(left);
    Splitter1->addWidget(right);
    // When the window is resized the list takes the change in width and the right column keeps its
    // own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Sizes are handed out by index, so both columns must be in the splitter by now. The list
    // starts at 358 pixels and the right column at 238.
    Splitter1->setSizes({kClientWidth - kRightColumnWidth - kSplitterWidth, kRightColumnWidth});

    // The bar and its button share one parent widget, so a single show() or hide() switches both.
    ProgressRow = new QWidget(central);
    ProgressRow->setObjectName(QStringLiteral("ProgressRow"));
    auto* progressLayout = new QHBoxLayout(ProgressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(4);
    ProgressBar1 = new QProgressBar(ProgressRow);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(kProgressBarHeight);
    // Progress is counted in ten steps; QProgressBar ignores a value outside its range, so callers
    // have to scale to 0..10 or set another range first.
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setTextVisible(false);
    progressLayout->addWidget(ProgressBar1, 1);
    ButtonCancel = new QPushButton(QObject::tr("Cancel"), ProgressRow);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    progressLayout->addWidget(ButtonCancel);
    // An explicit hide() survives the showing of the window, so the row stays out of sight and
    // takes no height until it is shown by itself.
    ProgressRow->hide();
    centralLayout->addWidget(ProgressRow);
    window->setCentralWidget(central);

    StatusBar1 = new QStatusBar(window);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setMinimumHeight(kStatusBarHeight);
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    // Keeps text that looks like markup, such as a file name with angle brackets, from being
    // rendered as rich text.
    StatusPanel->setTextFormat(Qt::PlainText);
    // Overrides the label's own minimum, which follows its text; otherwise a long message would
    // keep the window from being made narrow.
    StatusPanel->setMinimumWidth(1);
    StatusBar1->addWidget(StatusPanel, 1);
    ListSummary = new QLabel(StatusBar1);
    ListSummary->setObjectName(QStringLiteral("ListSummary"));
    ListSummary->setTextFormat(Qt::PlainText);
    // Permanent widgets sit at the right and stay visible during a temporary showMessage(), which
    // can cover StatusPanel.
    StatusBar1->addPermanentWidget(ListSummary);
    window->setStatusBar(StatusBar1);

    // The list's context menu; "Open" is its default entry.
    PopupMenu1 = new QMenu(ListView1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Open1 = menuAction(PopupMenu1, "Open1", QObject::tr("Open"));
    // The bold font is set on the action itself, so the entry stands out even in a style that does
    // not mark the default action.
    QFont bold = Open1->font();
    bold.setBold(true);
    Open1->setFont(bold);
    PopupMenu1->setDefaultAction(Open1);
    ShowinExplorer1 = menuAction(PopupMenu1, "ShowinExplorer1", QObject::tr("Show in Explorer"));
    PopupMenu1->addSeparator();
    RemovefromList1 = menuAction(PopupMenu1, "RemovefromList1", QObject::tr("Remove from List"));
    SendtoRecycleBin1 = menuAction(PopupMenu1, "SendtoRecycleBin1", QObject::tr("Send to Recycle Bin"));
    PopupMenu1->addSeparator();
    SelectAll1 = menuAction(PopupMenu1, "SelectAll1", QObject::tr("Select All"));
    PopupMenu1->addSeparator();
    Properties1 = menuAction(PopupMenu1, "Properties1", QObject::tr("Properties"));

    // Menu bar.
    QMenuBar* bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    File1 = bar->addMenu(QObject::tr("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Clear1 = menuAction(File1, "Clear1", QObject::tr("Clear"));
    File1->addSeparator();
    AddFile1 = menuAction(File1, "AddFile1", QObject::tr("Add Files..."));
    AddFolder1 = menuAction(File1, "AddFolder1", QObject::tr("Add Folder..."));
    File1->addSeparator();
    Exit1 = menuAction(File1, "Exit1", QObject::tr("Exit"), "exit");

    Settings1 = bar->addMenu(QObject::tr("&Settings"));
    Settings1->setObjectName(QStringLiteral("Settings1"));
    ResettoDefaults1 = menuAction(Settings1, "ResettoDefaults1", QObject::tr("Reset to Defaults..."));

    Help1 = bar->addMenu(QObject::tr("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help2 = menuAction(Help1, "Help2", QObject::tr("Online Help"), "help");
    // Only this action has the key. Giving F1 to ToolButton4 too would make the shortcut
    // ambiguous, and then neither action would be triggered by it.
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::WindowShortcut);
    Help1->addSeparator();
    UpdateNotifications1 = menuAction(Help1, "UpdateNotifications1", QObject::tr("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    Help1->addSeparator();
    SendFeedback1 = menuAction(Help1, "SendFeedback1", QObject::tr("Send Feedback..."), "feedback");
    About1 = menuAction(Help1, "About1", QObject::tr("About..."), "about");

    // The client area below the menu bar is 601 x 535.
    window->resize(kClientWidth, kClientHeight + bar->sizeHint().height());
}
