// filelistbox.cpp - the file list.
#include "filelistbox.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

namespace velmora {

namespace {

/// Whether name matches the wildcard pattern, letter case ignored.
bool matchesone(QStringView name, QStringView pattern)
{
    // Iterative matching with one back-track point for the last "*".
    qsizetype n = 0, p = 0, star = -1, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') ||
                    pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

FileListBox::FileListBox(QWidget *parent) : ListBox(parent)
{
    shown_ = QDir::currentPath();
    reread();
}

void FileListBox::setFileEdit(QLineEdit *edit)
{
    edit_ = edit;
    writeedit();
}

bool FileListBox::matches(const QString &name, const QString &mask)
{
    for (QStringView pattern : QStringView(mask).split(QLatin1Char(';'))) {
        if (!pattern.isEmpty() && matchesone(name, pattern))
            return true;
    }
    return false;
}

void FileListBox::setMask(const QString &mask)
{
    if (mask == mask_)
        return;
    mask_ = mask;
    reread();
}

QString FileListBox::directory() const { return QDir::currentPath(); }

void FileListBox::setDirectory(const QString &folder)
{
    if (folder.isEmpty() || !QDir::setCurrent(folder))
        return;
    if (QDir::currentPath() != shown_)
        reread();
}

QString FileListBox::fileName() const
{
    const QListWidgetItem *item = selected();
    return item ? QDir(shown_).filePath(item->text()) : QString();
}

void FileListBox::setAttributeFilter(int filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    reread();
}

void FileListBox::reread()
{
    shown_ = QDir::currentPath();
    {
        const QSignalBlocker blocker(this);
        clear();
        // QDir::Files without QDir::Hidden leaves out folders and dot-files.
        const QFileInfoList entries =
            QDir(shown_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::IgnoreCase);
        const QIcon glyph = style()->standardIcon(QStyle::SP_FileIcon);
        for (const QFileInfo &fi : entries) {
            if (!fi.isFile() || fi.fileName().startsWith(QLatin1Char('.')))
                continue;
            // Read-only by its permission bits, whoever runs the viewer (root may write).
            constexpr auto anywrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
            if (filter_ == ReadOnlyFiles && (fi.permissions() & anywrite))
                continue;
            if (matches(fi.fileName(), mask_))
                addItem(new QListWidgetItem(glyph, fi.fileName()));
        }
        setCurrentRow(-1);
    }
    writeedit();
}

void FileListBox::writeedit()
{
    if (!edit_)
        return;
    const QListWidgetItem *item = selected();
    edit_->setText(item ? item->text() : mask_);
    edit_->selectAll();
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    emit keydown(event->key(), event->modifiers());
    QListWidget::keyPressEvent(event);
}

} // namespace velmora
