/*
 * Joins the program's platform services to the browser page through small JavaScript functions
 * that call Module.host or a browser API. Input waits here for the program: key changes are held
 * in flags until query() and endPass(), window events in a queue until pump(). Output leaves at
 * once, as a converted picture, a rebuilt menu or a pass of sound samples. Settings are read from
 * and written to localStorage on each call, without a cache. The WebBackend constructor puts
 * pointers to its own members in the shared services() table, through which the program reaches
 * them.
 */
#include "platform/web/WebBackend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

// The page's side of each call is in apps/zavelle-web/zavelle.js (Module.host).

namespace zavelle::platform::web {

// ---- keys

bool PageKeys::query(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return false;
    // A press is remembered until it is asked for once. After press, release and endPass(), down_
    // is false but pressed_ still true, so the first query answers true and the next false. Asking
    // therefore changes state; held() does not.
    const bool result = down_[virtualKey] || pressed_[virtualKey];
    pressed_[virtualKey] = false;
    return result;
}

void PageKeys::set(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    if (down) {
        // Repeated down reports for a held key are not new presses.
        if (!down_[virtualKey]) pressed_[virtualKey] = true;
        down_[virtualKey] = true;
        tapped_[virtualKey] = true;
        // A key pressed again before the pass ends stays down: the release still waiting is
        // dropped.
        releaseAfterPass_[virtualKey] = false;
    } else if (tapped_[virtualKey]) {
        // Pressed and let go within one pass: down_ stays true so that the pass can see it, and
        // endPass() lets go.
        releaseAfterPass_[virtualKey] = true;
    } else {
        down_[virtualKey] = false;
    }
}

// Must run after the program's pass, not before it, or a short tap would be gone before it was
// seen. With tapped_ cleared, a later release of a key still held takes effect at once in set().
void PageKeys::endPass() {
    for (std::size_t k = 0; k < down_.size(); ++k) {
        if (releaseAfterPass_[k]) down_[k] = false;
        releaseAfterPass_[k] = false;
        tapped_[k] = false;
    }
}

// ---- window

EM_JS(void, zw_js_create, (const char* title, int width, int height), {
    Module.host.create(UTF8ToString(title), width, height);
});
// subarray is a view of the module's memory, not a copy. The page must take the pixels before the
// call returns, as the next picture reuses the same buffer.
EM_JS(void, zw_js_present, (const std::uint32_t* rgba, int width, int height, int scale), {
    Module.host.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, scale);
});
EM_JS(void, zw_js_menu_clear, (), { Module.host.menuClear(); });
EM_JS(void, zw_js_menu_entry,
      (int top, int position, int id, const char* text, int length, int grayed, int group,
       int checked),
      {
          Module.host.menuEntry(top, position, id, HEAPU8.slice(text, text + length), grayed,
                                group, checked);
      });
EM_JS(void, zw_js_menu_done, (), { Module.host.menuDone(); });
EM_JS(void, zw_js_button, (int handle, const char* text, int length), {
    Module.host.button(handle, HEAPU8.slice(text, text + length));
});
EM_JS(int, zw_js_full_screen, (int on), { return Module.host.fullScreen(on) ? 1 : 0; });
EM_JS(void, zw_js_close, (), { Module.host.close(); });

bool PageWindow::create(const WindowSpec& spec, WindowListener* listener) {
    // One window for the object's lifetime: created_ is not reset by closing, so a second create
    // fails even then.
    if (created_) return false;
    spec_ = spec;
    listener_ = listener;
    created_ = true;
    zw_js_create(spec.title.c_str(), spec.clientWidth, spec.clientHeight);
    // Set before showMenu, which does nothing while hasMenu_ or exists() is false. A window
    // created without a menu thus ignores later menu calls.
    hasMenu_ = spec.menu != nullptr;
    if (spec.menu) showMenu(*spec.menu);
    return true;
}

void PageWindow::pump() {
    // exists() is tested for each event, so whatever is queued behind a close is not delivered.
    while (!events_.empty() && listener_ && exists()) {
        const Event e = events_.front();
        // Taken off before the listener runs, so a pump() from within the handler does not deliver
        // it again.
        events_.pop_front();
        switch (e.kind) {
            case 0:
                listener_->onCommand(static_cast<std::uint16_t>(e.a), e.b);
                break;
            case 1:
                listener_->onMinimize();
                break;
            case 2:
                listener_->onRestore();
                break;
            case 3:
                // The listener is told while the window still exists; only then is it marked
                // closed and the page informed.
                listener_->onClose();
                closed_ = true;
                zw_js_close();
                break;
            case 4:
                listener_->onMaximize();
                break;
        }
    }
}

// The size asked for at creation, whatever size the page shows the canvas at.
void PageWindow::clientSize(int& width, int& height) const {
    width = spec_.clientWidth;
    height = spec_.clientHeight;
}

void PageWindow::present(const std::uint8_t* pixels, int width, int height, int stride,
                         const ColourTable& colours, const PicturePlacement& placement) {
    if (!exists() || !pixels || width <= 0 || height <= 0) return;
    // Kept between pictures, so the memory is reused while the size stays the same.
    rgba_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // 0x00RRGGBB to the canvas's bytes R, G, B, A (little-endian words 0xAABBGGRR).
    std::array<std::uint32_t, 256> table;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = colours[static_cast<std::size_t>(i)];
        // Swaps red and blue and makes the colour opaque: 0x00112233 becomes 0xFF332211, which
        // lies in memory as 11 22 33 FF.
        table[static_cast<std::size_t>(i)] =
            0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    for (int y = 0; y < height; ++y) {
        // The offset is signed, so a negative stride works for a picture stored bottom up, if
        // pixels points at its top row.
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* out = rgba_.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = table[row[x]];
    }
    zw_js_present(rgba_.data(), width, height, placement.scale);
}

bool PageWindow::setFullScreen(bool on) { return zw_js_full_screen(on ? 1 : 0) != 0; }

namespace {

// Searches depth first and matches only items without a submenu, so the id of a submenu's heading
// is passed over. The pointer is into the given vectors and holds until they change.
MenuItem* findItem(std::vector<MenuItem>& items, std::uint16_t id) {
    for (MenuItem& item : items) {
        if (item.items.empty() && item.id == id) return &item;
        if (MenuItem* found = findItem(item.items, id)) return found;
    }
    return nullptr;
}

// Sends the whole menu anew: -1 as the parent marks an entry of the bar, otherwise it is the index
// of the bar entry it belongs to. Two levels are sent.
void renderMenu(const Menu& menu) {
    zw_js_menu_clear();
    for (std::size_t top = 0; top < menu.items.size(); ++top) {
        const MenuItem& bar = menu.items[top];
        zw_js_menu_entry(-1, static_cast<int>(top), bar.id, bar.text.data(),
                         static_cast<int>(bar.text.size()), bar.grayed, 0, 0);
        for (std::size_t p = 0; p < bar.items.size(); ++p) {
            const MenuItem& e = bar.items[p];
            zw_js_menu_entry(static_cast<int>(top), static_cast<int>(p), e.id, e.text.data(),
                             static_cast<int>(e.text.size()), e.grayed, e.radioGroup, e.checked);
        }
    }
    zw_js_menu_done();
}

}  // namespace

void PageWindow::showMenu(const Menu& menu) {
    if (!exists() || !hasMenu_) return;
    // A copy is kept because updateMenuItem changes single items and then needs the whole menu to
    // draw it again.
    menu_ = menu;
    renderMenu(menu_);
}

void PageWindow::updateMenuItem(const MenuItem& item) {
    if (!exists() || !hasMenu_) return;
    MenuItem* shown = findItem(menu_.items, item.id);
    if (!shown) return;
    // Only text, grayed and checked are taken over; the item keeps its radio group and place. An
    // unknown id changes nothing.
    shown->text = item.text;
    shown->grayed = item.grayed;
    shown->checked = item.checked;
    renderMenu(menu_);
}

ButtonHandle PageWindow::createButton(const std::string& text, int, int, int, int, bool) {
    // Handles count up from 1, so 0 is not given to a button. The position and size are ignored,
    // as the page lays the buttons out.
    const ButtonHandle handle = ++buttons_;
    zw_js_button(handle, text.data(), static_cast<int>(text.size()));
    return handle;
}

void PageWindow::setButtonText(ButtonHandle button, const std::string& text) {
    zw_js_button(button, text.data(), static_cast<int>(text.size()));
}

// ---- sound

EM_JS(void, zw_js_audio_pass, (const std::int16_t* stereo, int frames, int rate), {
    Module.host.audioPass(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2), frames, rate);
});
EM_JS(void, zw_js_music, (int playing), { Module.host.music(playing); });

bool PageAudio::open(AudioRenderer& renderer, std::uint32_t sampleRate) {
    // Only a pointer is kept, so the renderer must live until close(), after which renderPass()
    // does nothing.
    renderer_ = &renderer;
    rate_ = sampleRate;
    return true;
}

// 40 ms a pass: 1764 frames at 44100 Hz (a remainder is carried for other rates).
void PageAudio::renderPass() {
    if (!renderer_ || rate_ == 0) return;
    // Counts in thousandths of a frame so that no sound is lost to rounding. At 22222 Hz a pass is
    // 888880 thousandths: 888 frames, with 880 carried; the next has 889760, so 889 frames, with
    // 760 carried.
    const std::uint32_t total = rate_ * 40 + remainder_;
    const std::uint32_t frames = total / 1000;
    remainder_ = total % 1000;
    // Two samples a frame, left and right, cleared to silence before the renderer gets them.
    buffer_.assign(static_cast<std::size_t>(frames) * 2, 0);
    renderer_->render(buffer_.data(), frames);
    zw_js_audio_pass(buffer_.data(), static_cast<int>(frames), static_cast<int>(rate_));
}

void PageMusicSynth::shortMessage(std::uint32_t message) {
    // The status is in the low byte and the velocity in the third: 0x00403C90 is a note on with
    // velocity 0x40. By the MIDI rule a note on with velocity 0 is a note off, so it does not
    // start the music.
    const bool noteOn = (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
    if (noteOn && !playing_) {
        playing_ = true;
        zw_js_music(1);
    }
}

void PageMusicSynth::allNotesOff() {
    // The page hears of a stop only if the music was playing, so repeated calls send nothing.
    if (!playing_) return;
    playing_ = false;
    zw_js_music(0);
}

// ---- links, system facts

EM_JS(int, zw_js_open_tab, (const char* url), { return Module.host.openTab(UTF8ToString(url)); });
EM_JS(void, zw_js_random, (std::uint8_t* out, int n), {
    crypto.getRandomValues(HEAPU8.subarray(out, out + n));
});
EM_JS(double, zw_js_wall_ms, (), { return Date.now(); });

bool TabBrowser::open(std::string_view url) {
    // A string_view need not end in a NUL, which the page's side needs, hence the copy.
    const std::string text(url);
    return zw_js_open_tab(text.c_str()) != 0;
}

bool PageSystemInfo::randomGuid(std::array<std::uint8_t, 16>& out) {
    zw_js_random(out.data(), 16);
    return true;
}

// The machine measurement (its only caller) counts calls of this clock over a second and
// waits a second before: on the page that loop would hold the page for three seconds. Within
// a burst of calls (no pause of 250 ms between two) a second here lasts 2 ms, so the whole
// measurement holds the page for less than a frame, and counts the calls of 4 ms.
std::time_t PageSystemInfo::wallSeconds() {
    constexpr double kBurstSecondMs = 2;
    const double now = zw_js_wall_ms();
    // The first call, or one after a pause of more than 250 ms, starts a new burst from the real
    // time. Inside a burst the seconds run 500 times too fast, so the result is not the time of
    // day there.
    if (lastCall_ < 0 || now - lastCall_ > 250) {
        burstStart_ = now;
        burstBase_ = static_cast<std::time_t>(now / 1000);
    }
    lastCall_ = now;
    // A call 5 ms into a burst gives the base plus 2, since 5 / 2 is cut to a whole number.
    return burstBase_ + static_cast<std::time_t>((now - burstStart_) / kBurstSecondMs);
}

// ---- settings: one localStorage item a key path, its values as "name\ttype\thex" lines

EM_JS(int, zw_js_storage_get, (const char* key, char* out, int capacity), {
    var v = null;
    try { v = localStorage.getItem(UTF8ToString(key)); } catch (e) { return -1; }
    if (v === null) return -1;
    var n = lengthBytesUTF8(v);
    if (n + 1 > capacity) return n + 1;
    stringToUTF8(v, out, capacity);
    return 0;
});
EM_JS(int, zw_js_storage_set, (const char* key, const char* value), {
    try { localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; }
    catch (e) { return 0; }
});

namespace {

struct Values {
    struct Value {
        std::string name;
        StoredValue value;
    };
    std::vector<Value> list;
};

// The prefix keeps these items apart from others in the same localStorage.
std::string storageName(std::string_view path) { return "zavelle:" + std::string(path); }

Values readValues(const std::string& item) {
    Values values;
    std::vector<char> buffer(4096);
    int r = zw_js_storage_get(item.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    // Above 0 is the size needed, with the NUL, and nothing was copied; 0 is success and -1 a
    // missing or unreadable item. An item that can't be read gives an empty list, the same as a
    // key without values.
    if (r > 0) {
        buffer.resize(static_cast<std::size_t>(r));
        r = zw_js_storage_get(item.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    }
    if (r != 0) return values;
    const std::string text(buffer.data());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line counts even without a newline at its end.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;  // a damaged line is left out
        Values::Value v;
        v.name = line.substr(0, t1);
        // Text that is not a number gives 0, which the check below refuses along with other
        // unknown types.
        const int type = std::atoi(line.substr(t1 + 1, t2 - t1 - 1).c_str());
        if (type != 1 && type != 3 && type != 4) continue;
        v.value.type = static_cast<ValueType>(type);
        const std::string hex = line.substr(t2 + 1);
        // Each byte takes two digits, so an odd count means a damaged line.
        if (hex.size() % 2) continue;
        bool good = true;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            // Takes only the lowercase digits that writeValues produces. Any other character
            // clears good, and the whole value is dropped after the loop, not just the byte.
            auto digit = [&](char c) {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                good = false;
                return 0;
            };
            v.value.data.push_back(
                static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
        }
        if (good && isValidValueName(v.name)) values.list.push_back(std::move(v));
    }
    return values;
}

// Replaces the whole item, so values must hold everything the key is to keep. A value of type 4
// named Size with bytes 01 and 2C becomes Size, tab, 4, tab, 012c. False means the browser refused
// the write, for instance when the storage is full.
bool writeValues(const std::string& item, const Values& values) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (const Values::Value& v : values.list) {
        text += v.name + "\t" + std::to_string(static_cast<int>(v.value.type)) + "\t";
        for (std::uint8_t b : v.value.data) {
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        text += '\n';
    }
    return zw_js_storage_set(item.c_str(), text.c_str()) != 0;
}

// One settings key, held only as the name of its storage item. Each call reads the item anew, so
// two objects open on the same path see each other's changes.
class StorageKey : public SettingsKey {
  public:
    explicit StorageKey(std::string item) : item_(std::move(item)) {}
    bool query(std::string_view name, StoredValue& out) override {
        for (const Values::Value& v : readValues(item_).list)
            if (v.name == name) {
                out = v.value;
                return true;
            }
        return false;
    }
    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        if (!isValidValueName(name)) return false;
        Values values = readValues(item_);
        // The old value goes before the new one is added, so a name is in the list once; a changed
        // value moves to the end.
        std::erase_if(values.list, [&](const Values::Value& v) { return v.name == name; });
        Values::Value v;
        v.name = std::string(name);
        v.value.type = type;
        v.value.data.assign(data, data + size);
        values.list.push_back(std::move(v));
        return writeValues(item_, values);
    }
    bool remove(std::string_view name) override {
        Values values = readValues(item_);
        const std::size_t before = values.list.size();
        std::erase_if(values.list, [&](const Values::Value& v) { return v.name == name; });
        // Removing a name that isn't there succeeds without writing.
        return values.list.size() == before || writeValues(item_, values);
    }

  private:
    std::string item_;
};

}  // namespace

std::unique_ptr<SettingsKey> StorageSettings::openKey(std::string_view path) {
    // A null result means a bad path. Opening does not touch the storage: an item first appears
    // when a value is set.
    if (!isValidKeyPath(path)) return nullptr;
    return std::make_unique<StorageKey>(storageName(path));
}

// ---- the backend

WebBackend::WebBackend(std::uint32_t seed) : clock(seed) {
    Services& s = services();
    // Emptied first, so that no pointer from earlier stays in a field not set below. The pointers
    // set here are to members of this object, which is why it can't be copied.
    s = Services{};
    s.clock = &clock;
    // The program gets the keys and gamepads combined, not the bare keys member, which the page
    // reports to.
    s.keys = &padKeys;
    s.resources = &resources_;
    s.windows = &window;
    s.dialogs = &dialogs;
    s.settings = &settings_;
    s.audioOutput = &audio;
    s.synth = &synth_;
    s.internet = &internet_;
    s.browser = &browser_;
    s.system = &system_;
}

WebBackend::~WebBackend() = default;

}  // namespace zavelle::platform::web
