#pragma once

#include <QObject>

class ListCommands;
class SourceListModel;
struct MainWindowUi;

// The list's commands as the window offers them beyond its buttons: the Edit menu (undo and redo named after
// their steps, the moves with their keys), the header's menu, and the signs of sorted mode. While the list is
// sorted the header shows the sort arrow, the move buttons, their menu entries and dragging are off, and a
// line under the buttons says why and offers "Keep This Order".
class ListControls final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListControls)

public:
    ListControls(const MainWindowUi& ui, SourceListModel& model, ListCommands& commands,
                 QObject* parent = nullptr);

private:
    void showSortState();
    QString sortedText() const;

    const MainWindowUi& m_ui;
    SourceListModel& m_model;
};
