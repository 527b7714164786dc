#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class Prompts;
class SourceListModel;

// The ways files enter the source list: the Add Files dialog, folder scans (Add Folder, drops, the command
// line) and single files.
class SourceListActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceListActions)

public:
    SourceListActions(SourceListModel& model, Prompts& prompts, QObject* parent = nullptr);

    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }
    const QString& LastFolder() const { return m_lastFolder; }

    // Appends one row for the file, whatever it is; a file that cannot be found gets the size text -1.
    void Ekle(const QString& isim);
    // Scans the folder tree and appends a row for each media file in it, in one model update.
    void KlasorYukle(const QString& klasor);

    void AddFile1Click();
    void AddFolder1Click();

    // Dropped files and folders, in the order of the drop: folders are scanned, media files added, the rest
    // ignored.
    void addDropped(const QStringList& paths);

signals:
    void statusText(const QString& text);

private:
    SourceListModel& m_model;
    Prompts& m_prompts;
    QPointer<QWidget> m_dialogParent;
    QString m_lastFolder;
};
