/*
 * Gives controller tests a dialog without a window: what the controller calls ends up in public
 * fields, which the tests read, or write to play the user. Both sides share one text map, so text
 * a test puts there is what the controller reads back. Message boxes return at once with the next
 * queued answer, so answers must be queued before the command that asks.
 */
#pragma once
// An open dialog as a controller sees it, kept in memory: control texts, title, focus,
// whether it ended, and scripted answers for its message boxes.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/DialogSystem.h"

namespace zavelle::testing {

class FakeDialog : public platform::Dialog {
  public:
    explicit FakeDialog(int id) : id_(id) {}
    int id() const override { return id_; }
    void setTitle(const std::string& text) override { title = text; }
    std::string controlText(int controlId) const override {
        auto it = texts.find(controlId);
        // A control nobody has written to reads as empty, like an untouched field.
        return it == texts.end() ? std::string() : it->second;
    }
    void setControlText(int controlId, const std::string& text) override {
        texts[controlId] = text;
        // New text from the controller replaces what was typed, so the mark goes too.
        unsendable.erase(controlId);
    }
    bool controlHasUnsendableText(int controlId) const override {
        return unsendable.count(controlId) != 0;
    }
    void limitText(int controlId, int chars) override { limits[controlId] = chars; }
    void focusControl(int controlId) override { focus = controlId; }
    void end(int result) override {
        ended = true;
        endResult = result;
    }
    platform::MessageAnswer messageBox(const std::string& text, const std::string& caption,
                                       platform::MessageButtons) override {
        boxes.push_back(caption + ": " + text);
        // An unscripted box counts as cancelled.
        if (answers.empty()) return platform::MessageAnswer::Cancel;
        platform::MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::string title;
    std::map<int, std::string> texts;
    std::set<int> unsendable;  // controls typed with characters Windows-1252 cannot hold
    std::map<int, int> limits;
    int focus = 0;
    bool ended = false;
    int endResult = -1;
    std::vector<std::string> boxes;
    std::deque<platform::MessageAnswer> answers;

  private:
    int id_;
};

}  // namespace zavelle::testing
