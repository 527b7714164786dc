#pragma once

#include "CoverArt.h"
#include "OutputDetails.h"

#include <QDialog>
#include <array>

class OutputDraft;
class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;

// "Details...": the output's title, author, narrator, album, year, genre and description, filled with what
// the list's files say or what the user gave them, and its cover beside them (the files' own, a picture the
// user chooses or drops on it, or none). OK hands what was changed to the draft; Cancel forgets it.
class OutputDetailsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutputDetailsDialog)

public:
    OutputDetailsDialog(OutputDraft& draft, Prompts& prompts, QWidget* parent = nullptr);

    QLineEdit* field(OutputDetails::Field which) const { return m_fields[std::size_t(which)]; }
    QLabel* coverView() const { return m_cover; }
    QPushButton* chooseCoverButton() const { return m_choose; }
    QPushButton* removeCoverButton() const { return m_remove; }

    // The picture at `path` becomes the cover, when it is one the output can hold; else the user is told.
    void takeCover(const QString& path);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseCover();
    void showCover();

    OutputDraft& m_draft;
    Prompts& m_prompts;
    std::array<QLineEdit*, OutputDetails::kFieldCount> m_fields{};
    QLabel* m_cover = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_remove = nullptr;
    CoverChoice m_coverChoice;
};
