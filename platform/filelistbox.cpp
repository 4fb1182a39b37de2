// filelistbox.cpp - the file list.
#include "filelistbox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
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

/// The process's current folder as bytes, or "" when it cannot be read.
std::string currentfolder()
{
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

/// A name's bytes as shown.
QString shown(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

/// One entry of the folder: its bytes and the text shown for them.
struct Entry {
    std::string bytes;
    QString text;
    QString folded;
};

/// The regular files of folder that are not dot-files, as readdir and stat see them;
/// with readonly, only those without any write permission bit.
std::vector<Entry> listfolder(const std::string &folder, bool readonly)
{
    std::vector<Entry> out;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        // stat follows a link: a link to a regular file is listed, a dangling one is not.
        struct stat sb {
        };
        if (::stat((folder + '/' + name).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
            continue;
        // Read-only by its permission bits, whoever runs the viewer (root may write).
        if (readonly && (sb.st_mode & 0222))
            continue;
        QString text = shown(name);
        QString folded = text.toCaseFolded();
        out.push_back({name, std::move(text), std::move(folded)});
    }
    ::closedir(dir);
    // By name without regard to case; names equal so are ordered by their bytes.
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) {
        const int c = a.folded.compare(b.folded);
        return c != 0 ? c < 0 : a.bytes < b.bytes;
    });
    return out;
}

/// The bytes an entry keeps beside its text.
constexpr int kBytesRole = Qt::UserRole;

} // namespace

FileListBox::FileListBox(QWidget *parent) : ListBox(parent)
{
    shown_ = currentfolder();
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

std::string FileListBox::directory() const
{
    return currentfolder();
}

void FileListBox::setDirectory(const std::string &folder)
{
    if (folder.empty() || ::chdir(folder.c_str()) != 0)
        return;
    if (currentfolder() != shown_)
        reread();
}

std::string FileListBox::fileName() const
{
    const QListWidgetItem *item = selected();
    if (!item)
        return {};
    const QByteArray name = item->data(kBytesRole).toByteArray();
    std::string path = shown_;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name.toStdString();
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
    shown_ = currentfolder();
    {
        const QSignalBlocker blocker(this);
        clear();
        const QIcon glyph = style()->standardIcon(QStyle::SP_FileIcon);
        for (const Entry &e : listfolder(shown_, filter_ == ReadOnlyFiles)) {
            if (!matches(e.text, mask_))
                continue;
            auto *item = new QListWidgetItem(glyph, e.text);
            item->setData(kBytesRole, QByteArray::fromStdString(e.bytes));
            addItem(item);
        }
        setCurrentRow(-1);
    }
    writeedit();
}

void FileListBox::setedit(const std::string &path)
{
    if (!edit_)
        return;
    editbytes_ = path.substr(path.rfind('/') + 1);
    edittext_ = shown(editbytes_);
    edit_->setText(edittext_);
    edit_->selectAll();
}

std::string FileListBox::editbytes() const
{
    if (!edit_)
        return {};
    const QString text = edit_->text();
    if (text == edittext_)
        return editbytes_;
    return text.toUtf8().toStdString();
}

void FileListBox::writeedit()
{
    if (!selected())
        setedit(mask_.toUtf8().toStdString());
    else
        setedit(fileName());
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    emit keydown(event->key(), event->modifiers());
    QListWidget::keyPressEvent(event);
}

} // namespace velmora
