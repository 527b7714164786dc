#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;
class SourceListView;

// The main window's widgets and actions, laid out at the sizes of the design at 96 DPI (Qt scales them for
// other DPIs). Only layout here: the window wires the actions.
struct AppFormUi
{
    void setupUi(QMainWindow* window);

    QToolBar* ToolBar1 = nullptr;
    QAction* ToolButton3 = nullptr; // Add Files
    QAction* ToolButton1 = nullptr; // Add Folder
    QAction* ToolButton7 = nullptr; // Feedback
    QAction* ToolButton2 = nullptr; // About
    QAction* ToolButton4 = nullptr; // Help

    QSplitter* Splitter1 = nullptr;
    SourceListView* ListView1 = nullptr;
    QToolButton* ButtonUp = nullptr;
    QToolButton* ButtonDown = nullptr;
    QToolButton* ButtonTop = nullptr;
    QToolButton* ButtonBottom = nullptr;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;

    QWidget* ProgressRow = nullptr; // the progress bar and its Cancel button, shown while a join runs
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel = nullptr; // the status bar's message panel
    QLabel* ListSummary = nullptr; // number of files and their total duration

    QMenu* PopupMenu1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* ShowinExplorer1 = nullptr;
    QAction* RemovefromList1 = nullptr;
    QAction* SendtoRecycleBin1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Properties1 = nullptr;

    QMenu* File1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* AddFile1 = nullptr;
    QAction* AddFolder1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Settings1 = nullptr;
    QAction* ResettoDefaults1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
};

// The fourteen output formats, in the order of the format box.
extern const char* const kOutputFormats[14];
