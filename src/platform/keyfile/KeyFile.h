#pragma once
// A key file as GLib reads and writes it ("[Group]" headers, "name=value" lines, '#'
// comments), kept line by line so that writing it back keeps its comments, blank lines,
// other groups and the order of its values. The same bytes in give the same bytes out as
// GLib's key files (loaded with comments kept), so that a file written on one platform
// reads and rewrites the same on another.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavelle::platform::keyfile {

class KeyFile {
  public:
    // Parses `data`; false (and an empty file) when it is not a key file: a line that is
    // neither a group, a "name=value" pair nor a comment, a value before the first group,
    // a bad group or value name, an Encoding other than UTF-8, text that is not UTF-8.
    // `error` then says why.
    bool parse(std::string_view data, std::string* error = nullptr);

    // The raw text after "name=" (leading blanks dropped), as the last line of that name
    // in the group has it; nothing when there is none.
    std::optional<std::string> value(std::string_view group, std::string_view name) const;
    // Sets the raw text of a value: in place when the name is there, otherwise after the
    // group's last value (before the comments that close the group); the group is added at
    // the end of the file when missing.
    void setValue(std::string_view group, std::string_view name, std::string_view text);
    // Removes the value; false when it was not there.
    bool remove(std::string_view group, std::string_view name);

    // The comment above the first group, '#' taken off each line, lines joined by '\n'.
    std::string topComment() const;
    // Replaces the comment above the first group by `comment`, each of its lines after '#'.
    void setTopComment(std::string_view comment);

    std::string serialize() const;

    // A text value in the file's escaped form ("\n", "\r", "\\"; a leading blank as "\s"
    // or "\t"), and back; unescape keeps an unknown escape as it stands and drops a lone
    // '\' at the end.
    static std::string escape(std::string_view text);
    static std::string unescape(std::string_view text);

  private:
    struct Line {
        bool isValue = false;
        std::string name;  // values only
        std::string text;  // a value's raw text, or the whole comment line
    };
    struct Group {
        bool named = false;  // the first entry holds the lines above the first group
        std::string name;
        std::vector<Line> lines;
    };

    Group* findGroup(std::string_view name);
    const Group* findGroup(std::string_view name) const;

    std::vector<Group> groups_{Group{}};
};

}  // namespace zavelle::platform::keyfile
