/*
 * Answers dialogs and message boxes from a script instead of a user. parse turns lines into
 * DialogAnswer records, and next_ walks through them once for dialogs and boxes alike, so the
 * script must list answers in the order they are needed. open builds an in-memory ScriptedDialog
 * and shows it to its controller; answer then feeds it records until it ends. A box raised by the
 * controller meanwhile draws on the same records. runModal does both steps in one call, while
 * openModal can leave the dialog waiting for answerOpenDialog.
 */
#include "platform/headless/ScriptedDialogs.h"

#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/DialogTemplate.h"
#include "platform/Services.h"
#include "platform/eventlog/EventLog.h"
#include "text/Cp1252.h"

namespace zavelle::platform::headless {

namespace {

const char* buttonsName(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return "ok";
        case MessageButtons::OkCancel:
            return "ok_cancel";
        case MessageButtons::YesNo:
            return "yes_no";
    }
    return "?";
}

// An answer counts only if the box has that button: yes fits YesNo but not OkCancel.
bool fits(MessageAnswer answer, MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return answer == MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return answer == MessageAnswer::Ok || answer == MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            return answer == MessageAnswer::Yes || answer == MessageAnswer::No;
    }
    return false;
}

MessageAnswer safeChoice(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::YesNo:
            return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
}

bool parseInt(std::string_view word, int& out) {
    if (word.empty()) return false;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    // The whole word must be used up, so "12a" fails, as does a number too large for int. "-5"
    // passes, so callers that need a range check it themselves.
    return ec == std::errc() && end == word.data() + word.size();
}

// The next blank-separated word of `rest`, which moves past it and the blanks after it.
std::string_view nextWord(std::string_view& rest) {
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // From "12  Hi" the word is "12" and, with one separator removed, rest is " Hi": the second
    // blank belongs to the TEXT.
    std::size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (!rest.empty()) rest.remove_prefix(1);  // exactly one separator before a TEXT
    return word;
}

// The dialog as the script sees it: control texts in memory.
class ScriptedDialog : public Dialog {
  public:
    ScriptedDialog(const DialogTemplate& t, ScriptedDialogs& system) : t_(t), system_(system) {
        title_ = t.title;
        // The keys of texts_ also decide which controls exist: setControlText and type ignore an
        // id that is not among them. If two controls share an id, the later one's text stands.
        for (const ControlTemplate& c : t.controls) texts_[c.id] = c.text;
    }
    int id() const override { return t_.id; }
    void setTitle(const std::string& text) override { title_ = text; }
    std::string controlText(int controlId) const override {
        auto it = texts_.find(controlId);
        return it == texts_.end() ? std::string() : it->second;
    }
    void setControlText(int controlId, const std::string& text) override {
        if (!texts_.count(controlId)) return;
        texts_[controlId] = text;
        // The program's text replaces what was typed, so the mark left by type no longer applies.
        unsendable_.erase(controlId);
    }
    bool controlHasUnsendableText(int controlId) const override {
        return unsendable_.count(controlId) != 0;
    }
    // UTF-8 typed as the desktop takes it: typing stops at the limit (in characters), and
    // the text reads as Windows-1252 with '?' for what it cannot hold. Text set by the
    // program is not cut.
    void type(int controlId, const std::string& utf8) {
        if (!texts_.count(controlId)) return;
        std::string typed = utf8;
        if (auto it = limits_.find(controlId); it != limits_.end()) {
            std::size_t chars = 0, end = 0;
            for (; end < typed.size(); ++end) {
                // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so
                // the cut falls between characters. With a limit of 2, "aéb" is four bytes: the
                // loop stops at b and keeps the first three.
                const bool starts = (static_cast<unsigned char>(typed[end]) & 0xC0) != 0x80;
                if (starts && chars++ == it->second) break;
            }
            typed.resize(end);
        }
        std::string bytes;
        // The strict conversion decides whether the control is marked; the lenient one supplies
        // the text when it fails.
        const bool sendable = text::utf8ToCp1252Strict(typed, bytes);
        texts_[controlId] = sendable ? bytes : text::utf8ToCp1252(typed);
        if (sendable) {
            unsendable_.erase(controlId);
        } else {
            unsendable_.insert(controlId);
        }
    }
    void limitText(int controlId, int chars) override {
        // Zero or less is ignored and leaves an earlier limit in force.
        if (chars > 0) limits_[controlId] = static_cast<std::size_t>(chars);
    }
    void focusControl(int controlId) override { focus_ = controlId; }
    void end(int result) override {
        // Only records the outcome; the loop in answer notices it once the controller's call has
        // returned.
        ended_ = true;
        result_ = result;
    }
    MessageAnswer messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons) override {
        // Goes through the system so that a box raised from a dialog takes the next script record
        // and is logged like others.
        return system_.messageBox(nullptr, text, caption, buttons);
    }

    eventlog::LogEntry describe() const {
        std::vector<std::pair<int, std::string>> controls;
        // A password field shows only that it holds something: the log must not carry it.
        for (const ControlTemplate& c : t_.controls) {
            std::string text = controlText(c.id);
            if ((c.style & kPassword) && !text.empty()) text = "***";
            controls.emplace_back(c.id, std::move(text));
        }
        eventlog::LogEntry e("dialog");
        e.add("id", std::int64_t{t_.id}).add("title", title_).add("controls", controls);
        e.add("focus", std::int64_t{focus_});
        return e;
    }

    bool ended_ = false;
    int result_ = 0;

  private:
    // Held by reference, like the controller in OpenDialog, so both must stay alive until the
    // dialog is answered. For one left waiting by openModal that is long after the opening call
    // returned.
    const DialogTemplate& t_;
    ScriptedDialogs& system_;
    std::string title_;
    std::map<int, std::string> texts_;
    std::map<int, std::size_t> limits_;
    std::set<int> unsendable_;
    int focus_ = 0;
};

}  // namespace

bool ScriptedDialogs::parse(std::string_view text, std::string& error) {
    // Collected apart and joined to answers_ only at the end, because fail can return from the
    // middle of the text.
    std::vector<DialogAnswer> parsed;
    int lineNo = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest = line;
        std::string_view first = nextWord(rest);
        if (first.empty() || first.front() == '#') continue;
        auto fail = [&](const char* why) {
            error = "dialog script line " + std::to_string(lineNo) + ": " + why + ": " +
                    std::string(line);
            return false;
        };
        DialogAnswer a;
        a.line = lineNo;
        if (first == "box") {
            const std::string_view word = nextWord(rest);
            a.kind = DialogAnswer::Kind::Box;
            if (word == "ok")
                a.answer = MessageAnswer::Ok;
            else if (word == "cancel")
                a.answer = MessageAnswer::Cancel;
            else if (word == "yes")
                a.answer = MessageAnswer::Yes;
            else if (word == "no")
                a.answer = MessageAnswer::No;
            else
                return fail("expected ok, cancel, yes or no");
            if (!nextWord(rest).empty()) return fail("unexpected text after the answer");
        } else {
            if (!parseInt(first, a.dialogId)) return fail("expected a dialog id or 'box'");
            const std::string_view verb = nextWord(rest);
            if (verb == "wait") {
                a.kind = DialogAnswer::Kind::Wait;
                // A wait keeps its milliseconds in controlId, where answer reads them. Negative
                // values are refused because answer casts the number to unsigned.
                if (!parseInt(nextWord(rest), a.controlId) || a.controlId < 0)
                    return fail("expected the milliseconds to wait");
                if (!nextWord(rest).empty()) return fail("unexpected text after the milliseconds");
                parsed.push_back(std::move(a));
                continue;
            }
            // Read before the verb is checked, so "5 click" is reported as lacking a control id,
            // not as a wrong verb.
            if (!parseInt(nextWord(rest), a.controlId)) return fail("expected a control id");
            if (verb == "press") {
                a.kind = DialogAnswer::Kind::Press;
                if (!nextWord(rest).empty()) return fail("unexpected text after the control id");
            } else if (verb == "type") {
                a.kind = DialogAnswer::Kind::Type;
                // rest is all that nextWord left, including further blanks and any '#': that sign
                // starts a comment only at the front of a line's first word.
                if (!text::isValidUtf8(rest)) return fail("text is not UTF-8");
                a.text.assign(rest);
            } else {
                return fail("expected 'type', 'press' or 'wait'");
            }
        }
        parsed.push_back(std::move(a));
    }
    answers_.insert(answers_.end(), parsed.begin(), parsed.end());
    return true;
}

bool ScriptedDialogs::load(const std::string& path, std::string& error) {
    // Binary mode leaves the bytes as they are; parse drops the '\r' of CRLF lines itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read dialog script " + path;
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str(), error);
}

// What a dialog is while it is open: its in-memory controls and who drives it.
struct ScriptedDialogs::OpenDialog {
    OpenDialog(const DialogTemplate& t, DialogController& c, ScriptedDialogs& system,
               DialogFinished done)
        : dialog(t, system), controller(c), finished(std::move(done)) {}
    ScriptedDialog dialog;
    DialogController& controller;
    DialogFinished finished;
};

// Defined here because OpenDialog is incomplete in the header, and destroying the unique_ptr to it
// needs the full type.
ScriptedDialogs::ScriptedDialogs() = default;
ScriptedDialogs::~ScriptedDialogs() = default;

std::unique_ptr<ScriptedDialogs::OpenDialog> ScriptedDialogs::open(
    const DialogTemplate& dialogTemplate, DialogController& controller, DialogFinished finished) {
    // Noted before onOpen, so a dialog opened from there is listed after this one. The log entry
    // is written after onOpen and shows the texts as the controller left them.
    opened_.push_back(dialogTemplate.id);
    auto o = std::make_unique<OpenDialog>(dialogTemplate, controller, *this, std::move(finished));
    controller.onOpen(o->dialog);
    eventlog::eventLog().write(o->dialog.describe());
    return o;
}

// Feeds the dialog its answers until it ends, and closes it.
int ScriptedDialogs::answer(OpenDialog& o) {
    ScriptedDialog& dialog = o.dialog;
    const int id = dialog.id();
    // A controller that ends the dialog in onOpen skips the loop, and no record is used.
    while (!dialog.ended_) {
        const DialogAnswer* a = peek();
        if (a && a->kind != DialogAnswer::Kind::Box && a->dialogId == id) {
            // Moved on before the record is acted upon: onCommand may raise a box or another
            // dialog, which must see the following record.
            ++next_;
            if (a->kind == DialogAnswer::Kind::Wait) {
                platform::sleepMs(static_cast<std::uint32_t>(a->controlId));
            } else if (a->kind == DialogAnswer::Kind::Type) {
                dialog.type(a->controlId, a->text);
            } else {
                o.controller.onCommand(dialog, a->controlId);
            }
            continue;
        }
        // The record that did not match is not used up. With dialog 5 open and "7 press 1" next, 5
        // is cancelled and the line still waits for 7.
        o.controller.onCommand(dialog, kIdCancel);
        if (!dialog.ended_) dialog.end(kIdCancel);
    }
    eventlog::LogEntry closed("dialog_closed");
    closed.add("id", std::int64_t{id}).add("result", std::int64_t{dialog.result_});
    eventlog::eventLog().write(closed);
    return dialog.result_;
}

int ScriptedDialogs::runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                              WindowHandle) {
    // The temporary OpenDialog lives until answer has returned. Its continuation is empty, since
    // the caller gets the result directly.
    return answer(*open(dialogTemplate, controller, {}));
}

void ScriptedDialogs::openModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                                WindowHandle owner, DialogFinished finished) {
    // open_ has room for one waiting dialog, so another opened meanwhile goes to the base class.
    if (!answerLater_ || open_) {
        DialogSystem::openModal(dialogTemplate, controller, owner, std::move(finished));
        return;
    }
    open_ = open(dialogTemplate, controller, std::move(finished));
}

bool ScriptedDialogs::answerOpenDialog() {
    if (!open_) return false;
    // The dialog is gone before its continuation runs: that may open the next one.
    std::unique_ptr<OpenDialog> done = std::move(open_);
    // open_ is already empty, so with answering later on, a dialog the controller opens during
    // this call can wait there.
    const int result = answer(*done);
    // Taken out first, because the reset destroys the object that holds it.
    DialogFinished finished = std::move(done->finished);
    done.reset();
    if (finished) finished(result);
    return true;
}

MessageAnswer ScriptedDialogs::messageBox(WindowHandle, const std::string& text,
                                          const std::string& caption, MessageButtons buttons) {
    MessageAnswer answer = safeChoice(buttons);
    // A box record is used up even if it does not fit: "yes" for an OkCancel box is consumed and
    // the box gets Cancel. A dialog's record is left in place.
    if (const DialogAnswer* a = peek(); a && a->kind == DialogAnswer::Kind::Box) {
        ++next_;
        if (fits(a->answer, buttons)) answer = a->answer;
    }
    eventlog::LogEntry e("message_box");
    e.add("text", text)
        .add("caption", caption)
        .add("buttons", std::string_view(buttonsName(buttons)));
    e.add("answer", std::string_view(eventlog::answerName(answer)));
    eventlog::eventLog().write(e);
    return answer;
}

}  // namespace zavelle::platform::headless
