// filelistbox.h - a list of the files of one folder that match a mask, bound to an edit.
#pragma once

#include "listbox.h"

#include <QPointer>

#include <string>

class QLineEdit;

namespace velmora {

/// Lists the regular files (no folders, no dot-files) of the process's current folder
/// whose names match the mask ("*.txt;*.sav": patterns split at ";", an empty pattern
/// matches nothing, letter case ignored), sorted by name, each with a file glyph. Writes
/// the selected bare name, or the mask when nothing is selected, into its edit after each
/// re-read and selection change, and selects the edit's text. A re-read leaves nothing
/// selected.
///
/// Folders and names are the file system's bytes: each entry keeps its name's bytes
/// beside the text it shows (decoded, so a name that is not UTF-8 shows replacement
/// characters), and a name the list wrote into the edit is handed on as those bytes.
class FileListBox : public ListBox
{
    Q_OBJECT
    Q_PROPERTY(QString mask READ mask WRITE setMask)

public:
    /// The attribute filters: every regular file, or only those that cannot be written.
    enum AttributeFilter { NormalFiles = 0, ReadOnlyFiles = 1 };

    explicit FileListBox(QWidget *parent = nullptr);

    void setFileEdit(QLineEdit *edit);
    QString mask() const { return mask_; }
    /// Re-reads the list when the mask differs from the old one.
    void setMask(const QString &mask);
    /// The folder shown: the process's current folder.
    std::string directory() const;
    /// Makes folder the current folder and shows it (re-read when it changed); an empty
    /// path, or one that cannot be entered, changes nothing.
    void setDirectory(const std::string &folder);
    /// The full path of the selected file, or empty when none is selected.
    std::string fileName() const;
    /// Writes the bare name of path (folder removed) into the edit, shown decoded, and
    /// selects the edit's text.
    void setedit(const std::string &path);
    /// The edit's text as file-system bytes: the exact bytes of the name the list wrote
    /// while the edit still shows it, else the typed text in UTF-8.
    std::string editbytes() const;
    int attributeFilter() const { return filter_; }
    /// A change of the filter re-reads the list.
    void setAttributeFilter(int filter);
    /// Reads the folder again; afterwards no file is selected.
    void reread();

    /// Whether name matches one of the patterns of mask ("*" any run, "?" any one
    /// character, letter case ignored).
    static bool matches(const QString &name, const QString &mask);

signals:
    /// Every key pressed while the list has the focus, before the list handles it.
    void keydown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void selectionchanged() override { writeedit(); }
    void keyPressEvent(QKeyEvent *event) override;

private:
    void writeedit();

    QPointer<QLineEdit> edit_;
    QString mask_ = QStringLiteral("*.txt");
    std::string shown_;
    // What the list last wrote into the edit: its bytes and the text shown for them.
    std::string editbytes_;
    QString edittext_;
    int filter_ = NormalFiles;
};

} // namespace velmora
