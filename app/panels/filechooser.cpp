// filechooser.cpp - the file chooser panel: texts, positions and settings files.
//
// One panel serves five commands; the command records in filemode what OK does. Names
// of position and settings files are taken relative to the executable's folder, names of
// texts as typed (a bare name is found in the folder the list shows, the current one).
#include "velmora1.h"

#include "ui_velmora1.h"

#include "filelistbox.h"
#include "records.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

namespace {

/// The file modes of OK.
enum FileMode : std::int32_t {
    kNothing = 0,
    kLoadPosition = 1,
    kSavePosition = 2,
    kOpenText = 3,
    kLoadSettings = 4,
    kSaveSettings = 5,
};

/// The name of a text opened through the chooser: a bare or relative name is completed
/// with the folder the list shows (the current one), so that the text is found again
/// after a command has moved the list to another folder; as typed when the full path
/// does not fit into a short string or the folder cannot be read.
std::string textpath(const std::string &name, const std::string &folder)
{
    if (name.empty() || name.front() == '/' || folder.empty())
        return name;
    std::string full = folder;
    if (full.back() != '/')
        full += '/';
    full += name;
    return full.size() <= kShortStringMax ? full : name;
}

/// The steps every opening command runs, in this order: mask, folder (an empty one keeps
/// the folder shown), mode, title, the panel shown.
void openpanel(Ui::VELMORA1 &ui, std::int32_t &filemode, std::int32_t mode, const char *mask,
               const std::string &folder, const char *title)
{
    ui.FLB->setMask(QString::fromLatin1(mask));
    ui.FLB->setDirectory(folder);
    filemode = mode;
    ui.Label13->setText(QString::fromLatin1(title));
    ui.Label13->adjustSize();
    ui.Panel5->show();
}

} // namespace

void TVELMORA1::open2Click()
{
    openpanel(*ui, st.filemode, kOpenText, "*.txt;", std::string(), "OPEN");
    ui->FLB->setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::saveposClick()
{
    openpanel(*ui, st.filemode, kSavePosition, "*.sav", st.exedir, "SAVE POSITION");
}

void TVELMORA1::loadposClick()
{
    openpanel(*ui, st.filemode, kLoadPosition, "*.sav", st.exedir, "LOAD POSITION");
}

void TVELMORA1::configloadClick()
{
    openpanel(*ui, st.filemode, kLoadSettings, "*.cfg", st.exedir, "LOAD CONFIG.");
}

void TVELMORA1::configsaveClick()
{
    openpanel(*ui, st.filemode, kSaveSettings, "*.cfg", st.exedir, "SAVE CONFIG.");
}

void TVELMORA1::btn11Click()
{
    const std::string name = ui->FLB->editbytes();
    // A text is loaded off the GUI thread: the rest of OK follows the load, and a load
    // that fails leaves the panel open with its message, as every failure here does.
    bool loads = false;
    const bool done = guarded(env.showmessage, [&] {
        const std::string recordpath = st.exepath + name;
        const LoadEnd end{[this] { chooserdone(); }, true};
        switch (st.filemode) {
        case kLoadPosition:
            loads = true;
            loadposition(recordpath, end);
            break;
        case kSavePosition:
            saveposition(recordpath);
            break;
        case kOpenText:
            loads = true;
            opentext(textpath(name, ui->FLB->directory()), LoadEnd{[this] {
                                                                       resumeplace();
                                                                       chooserdone();
                                                                   },
                                                                   true});
            break;
        case kLoadSettings:
            loads = true;
            loadsettings(recordpath, end);
            break;
        case kSaveSettings:
            savesettings(recordpath);
            break;
        default:
            break;
        }
        if (!loads)
            chooserdone();
    });
    (void)done;
}

void TVELMORA1::chooserdone()
{
    // Read the folder again, so that a file just written shows in the list.
    ui->FLB->setAttributeFilter(1);
    ui->FLB->setAttributeFilter(0);
    hidepanel(ui->Panel5);
    st.filemode = kNothing;
}

void TVELMORA1::saveposition(const std::string &path)
{
    TPositionRecord image;
    {
        std::lock_guard guard(textlock);
        st.position.textname.copyfrom(st.textname);
        st.position.line = st.curline;
        image = st.position;
    }
    writerecord(path, image);
    restorescroll();
}

// The text is read and broken before anything changes, without textlock and off the GUI
// thread: a text that cannot be loaded leaves the viewer on the old one, as it was. The
// new name, line and list are then taken together under textlock; the old list goes with
// fresh, after it.
void TVELMORA1::exchangetext(const ShortString &next, std::function<void()> setplace, LoadEnd end)
{
    startload(
        loadrequest(next.str(), true, std::nullopt),
        [this, next, setplace = std::move(setplace),
         after = std::move(end.then)](std::optional<Broken> &fresh) {
            storeplace(); // the book left keeps its place (written outside textlock)
            {
                std::lock_guard guard(textlock);
                setplace();
                st.textname = next;
                if (fresh)
                    takebroken(*fresh);
                // A hit found in the old text marks no line of the new one.
                st.foundflag = 0;
            }
            bookopened();
            if (after)
                after();
        },
        end.guarded);
}

void TVELMORA1::loadposition(const std::string &path, LoadEnd end)
{
    readrecord(path, st.position);
    ShortString next = st.textname;
    next.copyfrom(st.position.textname);
    const std::int32_t line = st.position.line;
    exchangetext(
        next, [this, line] { st.curline = line; }, std::move(end));
}

void TVELMORA1::opentext(const std::string &path, LoadEnd end)
{
    ShortString next = st.textname;
    next.assign(path);
    exchangetext(
        next,
        [this] {
            // The window starts at the top of the new text: its first line in the top slot.
            const std::int32_t bottom =
                std::clamp<std::int32_t>(st.settings.numstrings, 0, kSlots - 1);
            st.curline = st.settings.numstrings;
            for (std::int32_t k = 0; k <= bottom; ++k)
                st.lines[static_cast<std::size_t>(k)].clear();
        },
        std::move(end));
}

void TVELMORA1::loadsettings(const std::string &path, LoadEnd end)
{
    // The file is read in full before anything of settings changes.
    TSettingsBlock block{};
    readrecord(path, block);
    forloadpos(&block, std::move(end));
}

void TVELMORA1::savesettings(const std::string &path)
{
    TSettingsBlock image;
    {
        std::lock_guard guard(textlock);
        image = st.settings;
    }
    writerecord(path, image);
    restorescroll();
}

void TVELMORA1::btn12Click()
{
    hidepanel(ui->Panel5);
    restorescroll();
}

void TVELMORA1::Flbclick()
{
    ui->FLB->setedit(ui->FLB->fileName());
    ui->btn11->setFocus(Qt::OtherFocusReason);
}

void TVELMORA1::Flbkeydown(int, Qt::KeyboardModifiers)
{
    ui->FLB->setedit(ui->FLB->fileName());
}

void TVELMORA1::Edit4KeyPress(char key)
{
    if (key == 13)
        btn11Click();
}

} // namespace velmora
