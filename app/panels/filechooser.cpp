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
#include <array>
#include <mutex>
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

void TVELMORA1::opentext(const std::string &path)
{
    storeplace(); // the book left keeps its place (written outside textlock)
    std::lock_guard guard(textlock);
    const ShortString oldname = st.textname;
    const std::int32_t oldline = st.curline;
    const std::array<std::string, kSlots> oldlines = st.lines;
    // The window starts at the top of the new text: its first line in the top slot.
    const std::int32_t bottom = std::clamp<std::int32_t>(st.settings.numstrings, 0, kSlots - 1);
    st.curline = st.settings.numstrings;
    for (std::int32_t k = 0; k <= bottom; ++k)
        st.lines[static_cast<std::size_t>(k)].clear();
    st.textname.assign(path);
    try {
        openreflow();
    } catch (...) {
        st.textname = oldname;
        st.curline = oldline;
        st.lines = oldlines;
        throw;
    }
    st.foundflag = 0;
}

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
    const bool done = guarded(env.showmessage, [&] {
        const std::string recordpath = st.exepath + name;

        if (st.filemode == kSavePosition) {
            TPositionRecord image;
            {
                std::lock_guard guard(textlock);
                st.position.textname.copyfrom(st.textname);
                st.position.line = st.curline;
                image = st.position;
            }
            writerecord(recordpath, image);
            restorescroll();
        }

        if (st.filemode == kLoadPosition) {
            readrecord(recordpath, st.position);
            storeplace(); // the book left keeps its place (written outside textlock)
            // The new text and line are committed only when the reflow has loaded the text:
            // a text that cannot be loaded leaves the viewer on the old one, as it was.
            std::lock_guard guard(textlock);
            const ShortString oldname = st.textname;
            const std::int32_t oldline = st.curline;
            st.textname.copyfrom(st.position.textname);
            st.curline = st.position.line;
            try {
                openreflow();
            } catch (...) {
                st.textname = oldname;
                st.curline = oldline;
                throw;
            }
            // A hit found in the old text marks no line of the new one.
            st.foundflag = 0;
        }

        if (st.filemode == kOpenText) {
            opentext(textpath(name, ui->FLB->directory()));
            resumeplace();
        }

        if (st.filemode == kLoadSettings) {
            // The file is read in full before anything of settings changes.
            TSettingsBlock block{};
            readrecord(recordpath, block);
            forloadpos(&block);
        }

        if (st.filemode == kSaveSettings) {
            TSettingsBlock image;
            {
                std::lock_guard guard(textlock);
                image = st.settings;
            }
            writerecord(recordpath, image);
            restorescroll();
        }

        // Read the folder again, so that a file just written shows in the list.
        ui->FLB->setAttributeFilter(1);
        ui->FLB->setAttributeFilter(0);
    });
    if (!done)
        return;
    hidepanel(ui->Panel5);
    st.filemode = kNothing;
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
