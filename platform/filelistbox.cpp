// filelistbox.cpp - the file list.
#include "filelistbox.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace velmora {

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent)
{
    shown_ = QDir::currentPath();
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        writeedit();
        emit selectionclicked();
    });
    reread();
}

void FileListBox::setFileEdit(QLineEdit *edit)
{
    edit_ = edit;
    writeedit();
}

bool FileListBox::matches(const QString &name, const QString &mask)
{
    for (const QString &pattern : mask.split(QLatin1Char(';'))) {
        if (pattern.isEmpty())
            continue;
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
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
    if (folder.isEmpty())
        return;
    QDir::setCurrent(folder);
    const QString now = QDir::currentPath();
    if (now != shown_)
        reread();
}

QString FileListBox::fileName() const
{
    const QListWidgetItem *item = currentItem();
    if (!item || currentRow() < 0)
        return {};
    return QDir(shown_).filePath(item->text());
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
    const QSignalBlocker blocker(this);
    clear();
    QDir dir(shown_);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries) {
        if (fi.fileName().startsWith(QLatin1Char('.')) || !fi.isFile())
            continue;
        if (matches(fi.fileName(), mask_))
            addItem(fi.fileName());
    }
    setCurrentRow(-1);
    writeedit();
}

void FileListBox::writeedit()
{
    if (!edit_)
        return;
    const QListWidgetItem *item = currentRow() >= 0 ? currentItem() : nullptr;
    edit_->setText(item ? item->text() : mask_);
    edit_->selectAll();
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    emit keydown(event->key(), event->modifiers());
    QListWidget::keyPressEvent(event);
}

} // namespace velmora
