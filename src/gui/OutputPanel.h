#pragma once

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;

// The right column's choices for the output beyond its format: the quality row under the format box (bit
// rate, Mono), and under the chapter switch the box that keeps the files' own chapters and the button that
// opens the output's details and cover. Only layout here: OutputControls wires them.
struct OutputPanel
{
    void setupUi(QWidget* parent);

    QWidget* qualityRow = nullptr; // goes under the format box
    QComboBox* bitrateBox = nullptr;
    QCheckBox* monoBox = nullptr;

    QWidget* bookRow = nullptr; // goes under the chapter switch
    QCheckBox* keepChaptersBox = nullptr;
    QPushButton* detailsButton = nullptr;
};
