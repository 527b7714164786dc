/*
 * Links the window's menu entries to the list commands and the undo stack, and carries the state
 * of both back into the window. Commands go out through connections made once in the constructor.
 * Changes come back as signals: the undo stack's set the names and states of two entries, and the
 * model's sort signal leads to showSortState(), which reads the sort state afresh. Signals report
 * changes only, so the constructor also sets the first state by hand.
 */
#include "ListControls.h"

#include "ListCommands.h"
#include "ListHistory.h"
#include "MainWindowUi.h"
#include "SourceListModel.h"
#include "SourceListView.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace {
// Wide enough for the Format column's usual text.
const QString kTypicalFormat = QStringLiteral("MP3 \u00b7 44.1 kHz \u00b7 stereo \u00b7 128 kbps");
constexpr int kCellMargins = 16;
} // namespace

ListControls::ListControls(const MainWindowUi& ui, SourceListModel& model, ListCommands& commands,
                           QObject* parent)
    : QObject(parent)
    , m_ui(ui)
    , m_model(model)
{
    SourceListView* view = ui.sourceView;
    model.setProblemIcon(view->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    QHeaderView* header = view->header();
    // The user may still drag this column; the width measured in the view's own font is only where
    // it starts.
    header->setSectionResizeMode(SourceListModel::FormatColumn, QHeaderView::Interactive);
    header->resizeSection(SourceListModel::FormatColumn,
                          view->fontMetrics().horizontalAdvance(kTypicalFormat) + kCellMargins);

    connect(ui.moveUpAction, &QAction::triggered, &commands, &ListCommands::moveUp);
    connect(ui.moveDownAction, &QAction::triggered, &commands, &ListCommands::moveDown);
    connect(ui.moveTopAction, &QAction::triggered, &commands, &ListCommands::moveToTop);
    connect(ui.moveBottomAction, &QAction::triggered, &commands, &ListCommands::moveToBottom);
    connect(ui.keepOrderAction, &QAction::triggered, &commands, &ListCommands::keepThisOrder);
    // The note holds a single link, so the address that comes with the signal is not needed.
    connect(ui.sortedNote, &QLabel::linkActivated, &commands, &ListCommands::keepThisOrder);
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_ui.headerMenu->popup(m_ui.sourceView->header()->mapToGlobal(pos));
    });

    QUndoStack& steps = commands.history().stack();
    connect(ui.undoAction, &QAction::triggered, &steps, &QUndoStack::undo);
    connect(ui.redoAction, &QAction::triggered, &steps, &QUndoStack::redo);
    connect(&steps, &QUndoStack::canUndoChanged, ui.undoAction, &QAction::setEnabled);
    connect(&steps, &QUndoStack::canRedoChanged, ui.redoAction, &QAction::setEnabled);
    // A step named "Move" gives "Undo Move"; without a name the entry falls back to the plain
    // word.
    connect(&steps, &QUndoStack::undoTextChanged, this, [this](const QString& step) {
        m_ui.undoAction->setText(step.isEmpty() ? tr("Undo") : tr("Undo %1").arg(step));
    });
    connect(&steps, &QUndoStack::redoTextChanged, this, [this](const QString& step) {
        m_ui.redoAction->setText(step.isEmpty() ? tr("Redo") : tr("Redo %1").arg(step));
    });
    ui.undoAction->setEnabled(steps.canUndo());
    ui.redoAction->setEnabled(steps.canRedo());

    connect(&model, &SourceListModel::sortStateChanged, this, &ListControls::showSortState);
    showSortState();
}

// Words the reason shown in the note. The direction depends on what the column holds: a descending
// duration column reads "longest first", a descending file column "Z to A".
QString ListControls::sortedText() const
{
    const SortState& sort = m_model.sortState();
    const QString column = m_model.headerData(sort.column, Qt::Horizontal).toString();
    QString direction;
    switch (sort.column) {
    case SourceListModel::FileColumn:
    case SourceListModel::FormatColumn:
        direction = sort.descending ? tr("Z to A") : tr("A to Z");
        break;
    case SourceListModel::DurationColumn:
        direction = sort.descending ? tr("longest first") : tr("shortest first");
        break;
    default:
        direction = sort.descending ? tr("descending") : tr("ascending");
        break;
    }
    return tr("Sorted by %1 (%2), so rows cannot be moved.").arg(column, direction);
}

void ListControls::showSortState()
{
    const SortState& sort = m_model.sortState();
    QHeaderView* header = m_ui.sourceView->header();
    header->setSortIndicatorShown(sort.sorted);
    if (sort.sorted)
        header->setSortIndicator(sort.column, sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The buttons run the commands directly, not through the menu entries, so both sets have to be
    // switched off.
    for (QToolButton* button :
         {m_ui.moveUpButton, m_ui.moveDownButton, m_ui.moveTopButton, m_ui.moveBottomButton})
        button->setEnabled(!sort.sorted);
    for (QAction* action :
         {m_ui.moveUpAction, m_ui.moveDownAction, m_ui.moveTopAction, m_ui.moveBottomAction})
        action->setEnabled(!sort.sorted);
    m_ui.sourceView->setDragEnabled(!sort.sorted);
    m_ui.keepOrderAction->setEnabled(sort.sorted);
    m_ui.sortedNote->setVisible(sort.sorted);
    // The note is hidden by now, so its old text may stay until the next sort.
    if (!sort.sorted)
        return;
    const QString why = sortedText();
    // The label shows rich text because of the link, so the sentence and the caption are escaped
    // to keep a "<" or "&" in them from being read as markup.
    m_ui.sortedNote->setText(
        why.toHtmlEscaped() + QLatin1Char(' ') +
        QStringLiteral("<a href=\"keep\">%1</a>").arg(tr("Keep This Order").toHtmlEscaped()));
}
