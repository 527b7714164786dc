#pragma once

#include "OutputPanel.h"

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
class QVBoxLayout;
class QWidget;
class SourceListView;

// The main window's widgets and actions, laid out at the sizes of the design at 96 DPI (Qt scales them for
// other DPIs). Only layout here: the window wires the actions.
struct MainWindowUi
{
    void setupUi(QMainWindow* window);

    QToolBar* toolBar = nullptr;
    QAction* addFilesTool = nullptr;  // Add Files
    QAction* addFolderTool = nullptr; // Add Folder
    QAction* feedbackTool = nullptr;  // Feedback
    QAction* aboutTool = nullptr;     // About
    QAction* helpTool = nullptr;      // Help

    QSplitter* splitter = nullptr;
    SourceListView* sourceView = nullptr;
    QToolButton* moveUpButton = nullptr;
    QToolButton* moveDownButton = nullptr;
    QToolButton* moveTopButton = nullptr;
    QToolButton* moveBottomButton = nullptr;
    QLabel* sortedNote = nullptr; // under the move buttons while the list is sorted: why they are off

    QLabel* formatLabel = nullptr;
    QComboBox* formatBox = nullptr;
    QCheckBox* reencodeBox = nullptr;
    // Even loudness, under the re-encode switch: the switch, the target, and each file or one gain for all.
    QCheckBox* loudnessBox = nullptr;
    QComboBox* loudnessTargetBox = nullptr; // items carry the target in LUFS as their data
    QComboBox* loudnessModeBox = nullptr;   // items carry a Levelling::Mode as their data
    QCheckBox* chaptersBox = nullptr;
    OutputPanel outputPanel;     // quality, the files' own chapters, the output's details and cover
    QLabel* planLabel = nullptr; // what a join of the list would do, above Save As
    QPushButton* saveAsButton = nullptr;

    QWidget* progressRow = nullptr; // the progress bar and its Cancel button, shown while a join runs
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    QStatusBar* statusBar = nullptr;
    QLabel* statusLabel = nullptr;           // the status bar's message panel
    QPushButton* showOutputButton = nullptr; // "Show in File Manager" for the file just joined
    QLabel* summaryLabel = nullptr;          // number of files and their total duration

    QMenu* listMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* showInFolderAction = nullptr;
    QAction* removeAction = nullptr;
    QAction* trashAction = nullptr;
    QAction* selectAllAction = nullptr;
    QAction* propertiesAction = nullptr;
    QAction* measureLoudnessAction = nullptr;
    QAction* keepOrderAction = nullptr; // also in the header's menu and the Edit menu
    QMenu* headerMenu = nullptr;

    QMenu* fileMenu = nullptr;
    QAction* clearAction = nullptr;
    QAction* addFilesAction = nullptr;
    QAction* addFolderAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* saveAsAction = nullptr; // runs the Save As button
    QMenu* editMenu = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* moveUpAction = nullptr;
    QAction* moveDownAction = nullptr;
    QAction* moveTopAction = nullptr;
    QAction* moveBottomAction = nullptr;
    QMenu* settingsMenu = nullptr;
    QAction* resetAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* helpAction = nullptr;
    QAction* notifyAction = nullptr;
    QAction* feedbackAction = nullptr;
    QAction* aboutAction = nullptr;

private:
    void setUpLoudness(QWidget* right, QVBoxLayout* rightLayout);
};
