/*
 * Shows message boxes and template-built dialogs in GTK, each holding its caller in a nested main
 * loop until it is answered or the program is asked to end. For a dialog, the controller first
 * fills it in through onOpen; then clicks, ESC and the close box reach it as commands, and its
 * call to end() stops the loop. While a loop runs, OpenDialogScope watches the main window's close
 * box and HeldKeys filters keys that were already down. Both use file-level state, so all this
 * belongs on the GTK thread. Texts are Windows-1252 on the program's side and UTF-8 on the
 * toolkit's.
 */
#include "platform/gtk/GtkDialogs.h"

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "platform/DialogTemplate.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "text/Cp1252.h"

namespace zavelle::platform::gtk {

namespace {

// Null for no owner, for another kind of window and for one that no longer exists; newDialogWindow
// then falls back on the main window.
GtkWindowSystem* systemOf(WindowHandle owner) {
    auto* system = dynamic_cast<GtkWindowSystem*>(owner);
    return system && system->exists() ? system : nullptr;
}

// Without a main window no end is ever requested, and a dialog's loop runs until it is answered.
bool endRequested(GtkWindowSystem* main) { return main && main->endRequested(); }

// Texts of the program: CR LF and CR become line feeds on the way to the toolkit.
std::string toToolkit(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            bytes += '\n';
            // Skips the LF of a pair so that it counts once: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            bytes += text[i];
        }
    }
    return text::cp1252ToUtf8(bytes);
}

// The way back: null counts as empty and every line feed becomes CR LF, so a lone CR sent through
// toToolkit returns as CR LF.
std::string fromToolkit(const char* utf8) {
    std::string bytes = text::utf8ToCp1252(utf8 ? utf8 : "");
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The dialogs' own look: controls as small as their template rectangles, the information
// text black on white, with room to breathe.
constexpr const char* kDialogCss =
    ".zavelle-dialog entry { min-height: 0; padding-top: 1px; padding-bottom: 1px; }\n"
    ".zavelle-dialog button { min-height: 0; min-width: 0; padding: 1px 6px; }\n"
    ".zavelle-dialog textview.zavelle-info, .zavelle-dialog textview.zavelle-info text {"
    " background-color: #ffffff; color: #000000; }\n";

// The style sheet is registered for the screen once, at the first dialog, and stays for the rest
// of the program; later dialogs only need the class.
void styleDialog(GtkWidget* window) {
    static GtkCssProvider* css = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, kDialogCss, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return p;
    }();
    (void)css;
    // Every rule of the sheet starts from this class, so the main window's widgets keep their own
    // look.
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "zavelle-dialog");
}

// A dialog window of the program: modal, above its parent (the main window also in full
// screen), watched so that focus moving to it does not count as leaving the program.
GtkWidget* newDialogWindow(GtkWindow* parent, GtkWindowSystem* main, bool closeBox, AtkRole role) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_DIALOG);
    atk_object_set_role(gtk_widget_get_accessible(w), role);  // a dialog, not a frame
    // A box opened by a dialog passes that dialog as parent and so stays above it; only without
    // one does the main window serve.
    if (!parent && main) parent = main->gtkWindow();
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(w), parent);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_modal(GTK_WINDOW(w), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
    // This is only a hint to the window manager, so the delete-event handlers must still cope with
    // a close request on a window without a close box.
    gtk_window_set_deletable(GTK_WINDOW(w), closeBox);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), TRUE);
    styleDialog(w);
    if (main) main->watchFocus(GTK_WINDOW(w));
    return w;
}

// Keys down now, as the open dialogs heard them (for a box a dialog opens); forgotten once
// no dialog is open.
std::set<guint16> downInDialogs;
// Nesting depth of the running loops: 1 for a dialog, 2 while a message box is open over it.
int dialogsOpen = 0;

// A key already down when a dialog or box opens (held for the game, or for the dialog that
// opened this one): its repeats and its release do nothing here, so it presses no button
// and types nothing. Releases are passed on to the main window, which no longer hears them.
class HeldKeys {
  public:
    void capture(GtkWindowSystem* main) {
        main_ = main;
        codes_.clear();
        // The caller's own scope is already counted here. For the outermost dialog the set is
        // empty, as the last scope to end cleared it; for a nested box it holds, say, the ENTER
        // that pressed the button opening it.
        if (dialogsOpen > 0) codes_ = downInDialogs;
        // Adds the keys the main window still counts as held, asking for the codes 0 to 255 one by
        // one; without a main window the loop ends at once.
        for (guint code = 0; code < 256 && main; ++code)
            if (main->keyHeld(static_cast<guint16>(code)))
                codes_.insert(static_cast<guint16>(code));
    }
    // True: the event is a held key's and goes no further.
    bool swallow(GdkEventKey* event) {
        // The shared set is brought up to date for every key event, swallowed or not, because a
        // box opened next starts from it.
        const guint16 code = event->hardware_keycode;
        const bool press = event->type == GDK_KEY_PRESS;
        if (press) {
            downInDialogs.insert(code);
        } else {
            downInDialogs.erase(code);
            if (main_) main_->keyReleasedElsewhere(event);
        }
        if (!codes_.count(code)) return false;
        // The release is still swallowed, but the key is forgotten with it, so its next press
        // works normally.
        if (!press) codes_.erase(code);
        return true;
    }

  private:
    GtkWindowSystem* main_ = nullptr;
    std::set<guint16> codes_;
};

// While a dialog is open the toolkit hands the main window no delete event (the dialog holds
// the grab): its close box then ends the program, as a termination signal does.
class OpenDialogScope {
  public:
    explicit OpenDialogScope(GtkWindowSystem* main) : previous_(watched) {
        // Only the outermost scope installs the event hook; inner ones just change the window it
        // watches.
        if (dialogsOpen++ == 0) gdk_event_handler_set(&handle, nullptr, nullptr);
        watched = main;
    }
    ~OpenDialogScope() {
        // Scopes must end in the reverse order of their start, which holds because each is a local
        // of a run() call.
        watched = previous_;
        if (--dialogsOpen == 0) {
            gdk_event_handler_set(&passOn, nullptr, nullptr);  // as the toolkit's own
            downInDialogs.clear();
        }
    }
    OpenDialogScope(const OpenDialogScope&) = delete;
    OpenDialogScope& operator=(const OpenDialogScope&) = delete;

  private:
    static void passOn(GdkEvent* event, gpointer) { gtk_main_do_event(event); }
    static void handle(GdkEvent* event, gpointer) {
        // Only a delete event for the main window's own GDK window is caught; one for a dialog
        // goes on to GTK and reaches that dialog's onDelete.
        if (event->type == GDK_DELETE && watched && watched->gtkWindow() &&
            event->any.window == gtk_widget_get_window(GTK_WIDGET(watched->gtkWindow()))) {
            // Nothing is closed here: each nested loop sees endRequested after this event and
            // returns, innermost first, so the callers unwind in order.
            watched->requestEnd();
            return;
        }
        gtk_main_do_event(event);
    }
    // Static because GDK has a single event handler, installed here without user data.
    static inline GtkWindowSystem* watched = nullptr;
    GtkWindowSystem* previous_;
};

// A message box: the text with a margin, the buttons centred below it, the first one the
// default. ESC and the close box answer as Cancel would (OK for a lone OK); a Yes/No
// question has no close box and must be answered.
class MessageBox {
  public:
    MessageBox(GtkWindow* parent, GtkWindowSystem* main, const std::string& text,
               const std::string& caption, MessageButtons buttons, const MessageLabels& labels)
        : main_(main), buttons_(buttons) {
        window_ = newDialogWindow(parent, main, buttons != MessageButtons::YesNo, ATK_ROLE_ALERT);
        gtk_window_set_title(GTK_WINDOW(window_), toToolkit(caption).c_str());
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
        gtk_container_set_border_width(GTK_CONTAINER(box), 18);
        gtk_container_add(GTK_CONTAINER(window_), box);
        GtkWidget* label = gtk_label_new(toToolkit(text).c_str());
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
        gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
        switch (buttons) {
            case MessageButtons::Ok:
                add(row, labels.ok, MessageAnswer::Ok);
                break;
            case MessageButtons::OkCancel:
                add(row, labels.ok, MessageAnswer::Ok);
                add(row, labels.cancel, MessageAnswer::Cancel);
                break;
            case MessageButtons::YesNo:
                add(row, labels.yes, MessageAnswer::Yes);
                add(row, labels.no, MessageAnswer::No);
                break;
        }
        g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
        g_signal_connect(window_, "key-press-event", G_CALLBACK(onKey), this);
        // Releases go through the same handler as presses, as HeldKeys must see both to know when
        // a held key is up.
        g_signal_connect(window_, "key-release-event", G_CALLBACK(onKey), this);
    }
    // Destroying the window takes the buttons with it, so no signal can arrive later with a dead
    // `this`.
    ~MessageBox() { gtk_widget_destroy(window_); }

    MessageAnswer run() {
        OpenDialogScope scope(main_);
        // Captured before the window is shown, so that no key event can reach it while the held
        // set is still empty.
        held_.capture(main_);
        gtk_widget_show_all(window_);
        if (first_) gtk_widget_grab_focus(first_);
        while (!answered_ && !endRequested(main_)) gtk_main_iteration_do(TRUE);
        // An answer given in the same pass as the request to end still counts; without one the box
        // returns what dismissing it means.
        return answered_ ? answer_ : dismissed();
    }

  private:
    void add(GtkWidget* row, const std::string& text, MessageAnswer answer) {
        GtkWidget* button = gtk_button_new_with_label(toToolkit(text).c_str());
        gtk_widget_set_size_request(button, 80, -1);
        // Stored plus one, so that an answer of value 0 differs from the null that an unset key
        // gives; onClicked takes the one off again.
        g_object_set_data(G_OBJECT(button), "zavelle-answer",
                          GINT_TO_POINTER(static_cast<int>(answer) + 1));
        g_signal_connect(button, "clicked", G_CALLBACK(onClicked), this);
        gtk_box_pack_start(GTK_BOX(row), button, FALSE, TRUE, 0);
        // The first button added becomes the default and gets the focus in run(), so the order of
        // the add() calls matters.
        if (!first_) {
            first_ = button;
            gtk_widget_set_can_default(button, TRUE);
            gtk_window_set_default(GTK_WINDOW(window_), button);
        }
    }
    // The No case is reached only when the program ends under an open question, since escape()
    // returns early for Yes/No.
    MessageAnswer dismissed() const {
        return buttons_ == MessageButtons::Ok         ? MessageAnswer::Ok
               : buttons_ == MessageButtons::OkCancel ? MessageAnswer::Cancel
                                                      : MessageAnswer::No;
    }
    void escape() {
        if (buttons_ == MessageButtons::YesNo) return;
        answer_ = dismissed();
        answered_ = true;
    }
    static void onClicked(GtkButton* button, gpointer selfPtr) {
        auto* self = static_cast<MessageBox*>(selfPtr);
        const int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "zavelle-answer"));
        self->answer_ = static_cast<MessageAnswer>(n - 1);
        self->answered_ = true;
    }
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer selfPtr) {
        static_cast<MessageBox*>(selfPtr)->escape();
        // TRUE keeps GTK from destroying the window itself; that is left to the destructor, and an
        // unanswered Yes/No question stays open.
        return TRUE;
    }
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer selfPtr) {
        auto* self = static_cast<MessageBox*>(selfPtr);
        // Comes first, so that an ESC still held from the game does not dismiss the box the moment
        // it appears.
        if (self->held_.swallow(event)) return TRUE;
        // FALSE leaves other keys to GTK, among them TAB between the buttons and ENTER on the
        // focused one.
        if (event->type != GDK_KEY_PRESS || event->keyval != GDK_KEY_Escape) return FALSE;
        self->escape();
        return TRUE;
    }

    GtkWindowSystem* main_;
    HeldKeys held_;
    MessageButtons buttons_;
    GtkWidget* window_ = nullptr;
    GtkWidget* first_ = nullptr;
    bool answered_ = false;
    MessageAnswer answer_ = MessageAnswer::Ok;
};

// A dialog built from a template, and the Dialog its controller works on. Each control has two
// entries by id: the widget that carries the text and the one that is placed. They differ only for
// a multi-line edit, whose text view sits in a scrolled window. Template and controller are held
// by reference and must outlive the dialog.
class ModalDialog : public Dialog {
  public:
    ModalDialog(const DialogTemplate& t, DialogController& controller, GtkWindow* parent,
                GtkWindowSystem* main)
        : t_(t), controller_(controller), main_(main) {
        widget_ = newDialogWindow(parent, main, t.systemMenu, ATK_ROLE_DIALOG);
        gtk_window_set_title(GTK_WINDOW(widget_), toToolkit(t.title).c_str());
        // Must precede every layout() and fits(), which turn dialog units into pixels with these
        // values.
        measureBaseUnits();
        // The empty fixed gives the dialog its size; the controls lie over it at exactly
        // their template rectangles, whatever their texts would ask for.
        overlay_ = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(widget_), overlay_);
        fixed_ = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(overlay_), fixed_);
        g_signal_connect(overlay_, "get-child-position", G_CALLBACK(onPlace), this);
        for (const ControlTemplate& c : t.controls) addControl(c);
        g_signal_connect(widget_, "delete-event", G_CALLBACK(onDelete), this);
        g_signal_connect(widget_, "key-press-event", G_CALLBACK(onKey), this);
        g_signal_connect(widget_, "key-release-event", G_CALLBACK(onKey), this);
        g_signal_connect(widget_, "configure-event", G_CALLBACK(onConfigure), this);
    }
    ~ModalDialog() override { gtk_widget_destroy(widget_); }

    int run() {
        OpenDialogScope scope(main_);
        held_.capture(main_);
        // Runs after open(), so the size already allows for the texts the controller set in
        // onOpen.
        layout();
        gtk_widget_show_all(widget_);
        // From here on setControlText lays the dialog out again when a new text does not fit;
        // before that, the call above covers it.
        shown_ = true;
        // Focus and default as the controller asked, once the widgets are realised.
        if (focus_) gtk_widget_grab_focus(focus_);
        while (!ended_ && !endRequested(main_)) gtk_main_iteration_do(TRUE);
        // end() may already have been called in onOpen; the loop then makes no pass and that
        // result is returned. A program end without a result counts as Cancel.
        return ended_ ? result_ : kIdCancel;
    }

    int id() const override { return t_.id; }
    void setTitle(const std::string& text) override {
        gtk_window_set_title(GTK_WINDOW(widget_), toToolkit(text).c_str());
    }
    std::string controlText(int controlId) const override {
        auto it = controls_.find(controlId);
        // An unknown id reads as empty here, and the setters below ignore it.
        if (it == controls_.end()) return {};
        GtkWidget* w = it->second;
        if (GTK_IS_ENTRY(w)) return fromToolkit(gtk_entry_get_text(GTK_ENTRY(w)));
        if (GTK_IS_TEXT_VIEW(w)) {
            GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
            GtkTextIter s, e;
            gtk_text_buffer_get_bounds(b, &s, &e);
            // This text is a fresh copy to be freed, whereas the strings of entries, buttons,
            // frames and labels belong to their widgets.
            gchar* text = gtk_text_buffer_get_text(b, &s, &e, FALSE);
            std::string out = fromToolkit(text);
            g_free(text);
            return out;
        }
        if (GTK_IS_BUTTON(w)) return fromToolkit(gtk_button_get_label(GTK_BUTTON(w)));
        if (GTK_IS_FRAME(w)) return fromToolkit(gtk_frame_get_label(GTK_FRAME(w)));
        if (GTK_IS_LABEL(w)) return fromToolkit(gtk_label_get_text(GTK_LABEL(w)));
        return {};
    }
    // True when an entry holds text that the strict conversion to Windows-1252 refuses; the
    // converted bytes are not used. Multi-line edits and other controls answer false.
    bool controlHasUnsendableText(int controlId) const override {
        auto it = controls_.find(controlId);
        if (it == controls_.end() || !GTK_IS_ENTRY(it->second)) return false;
        std::string bytes;
        return !text::utf8ToCp1252Strict(gtk_entry_get_text(GTK_ENTRY(it->second)), bytes);
    }
    void setControlText(int controlId, const std::string& text) override {
        auto it = controls_.find(controlId);
        if (it == controls_.end()) return;
        GtkWidget* w = it->second;
        const std::string utf8 = toToolkit(text);
        if (GTK_IS_ENTRY(w))
            gtk_entry_set_text(GTK_ENTRY(w), utf8.c_str());
        else if (GTK_IS_TEXT_VIEW(w))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), utf8.c_str(), -1);
        else if (GTK_IS_BUTTON(w))
            gtk_button_set_label(GTK_BUTTON(w), utf8.c_str());
        else if (GTK_IS_FRAME(w))
            gtk_frame_set_label(GTK_FRAME(w), utf8.c_str());
        else if (GTK_IS_LABEL(w))
            gtk_label_set_text(GTK_LABEL(w), utf8.c_str());
        // A text that no longer fits makes the whole dialog a little larger.
        if (shown_ && !fits(scale_)) layout();
    }
    void limitText(int controlId, int chars) override {
        auto it = controls_.find(controlId);
        // Zero is kept out because GTK takes a maximum length of 0 as no limit. The limit counts
        // characters, not UTF-8 bytes.
        if (it != controls_.end() && GTK_IS_ENTRY(it->second) && chars > 0)
            gtk_entry_set_max_length(GTK_ENTRY(it->second), chars);
    }
    void focusControl(int controlId) override {
        auto it = controls_.find(controlId);
        if (it == controls_.end()) return;
        // Remembered as well, since before the window is realised the focus cannot be taken; run()
        // then grabs it, in place of the default button chosen by addControl.
        focus_ = it->second;
        if (gtk_widget_get_realized(widget_)) gtk_widget_grab_focus(focus_);
    }
    void end(int result) override {
        // Only notes the result: the loop stops after the current handler returns, so the
        // controller may go on using the dialog. A later call in the same handler replaces the
        // result.
        ended_ = true;
        result_ = result;
    }
    MessageAnswer messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons) override {
        // This dialog is the parent, and the box runs its own loop inside the handler that asked
        // for it.
        MessageBox box(GTK_WINDOW(widget_), main_, text, caption, buttons, labels_);
        return box.run();
    }
    void setMessageLabels(const MessageLabels& labels) override { labels_ = labels; }
    void enableControl(int controlId, bool enabled) override {
        auto it = controls_.find(controlId);
        if (it != controls_.end()) gtk_widget_set_sensitive(it->second, enabled);
    }

    // The work runs on a thread of its own while this loop keeps the dialog and the main
    // window painted; the pointer shows that the program is busy. Abandoned (Cancel, the
    // dialog's end, the program's), the thread is left to run out on its own.
    void runInBackground(const std::function<void()>& work,
                         const std::function<void()>& done) override {
        GdkDisplay* display = gtk_widget_get_display(widget_);
        GdkCursor* busy = nullptr;
        // Takes the first of these names the cursor theme knows; if it knows none, `busy` stays
        // null and the pointer keeps its usual shape.
        for (const char* name : {"progress", "wait", "watch"})
            if (!busy) busy = gdk_cursor_new_from_name(display, name);
        // An entry is null when that window is not realised or there is no main window; both
        // cursor loops skip it.
        GdkWindow* windows[2] = {gtk_widget_get_window(widget_),
                                 main_ && main_->gtkWindow()
                                     ? gtk_widget_get_window(GTK_WIDGET(main_->gtkWindow()))
                                     : nullptr};
        for (GdkWindow* w : windows)
            if (w) gdk_window_set_cursor(w, busy);
        // Shared with the thread, which also has its own copy of `work`, so an abandoned thread
        // touches nothing of this dialog. Whatever `work` refers to must live until the thread
        // ends, which may be after the dialog has gone.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread worker([work, finished] {
            work();
            *finished = true;
            // The loop below sleeps until an event comes; this wakes it after the flag is set, so
            // the end of the work is noticed without any input.
            g_main_context_wakeup(nullptr);
        });
        working_ = true;
        // Cleared for each run, so that an earlier Cancel does not end this one.
        abandoned_ = false;
        // Runs inside the handler that started the work, so the dialog still takes clicks, and a
        // Cancel can reach abandonBackground() or end().
        while (!*finished && !abandoned_ && !ended_ && !endRequested(main_))
            gtk_main_iteration_do(TRUE);
        working_ = false;
        for (GdkWindow* w : windows)
            if (w) gdk_window_set_cursor(w, nullptr);
        if (busy) g_object_unref(busy);
        // The flag decides, not the reason the loop stopped: work that finished in the same pass
        // as a Cancel is still joined and done() is called.
        if (!*finished) {
            // A std::thread destroyed while joinable terminates the program, so it has to be let
            // go here; done() is then never called.
            worker.detach();
            return;
        }
        worker.join();
        // Runs on the GTK thread after the join, so it may use the dialog and read what `work`
        // wrote without a lock.
        done();
    }
    void abandonBackground() override {
        // Does nothing when no work is running.
        if (working_) abandoned_ = true;
    }

    // Kept apart from the constructor so that the controller receives a complete dialog; it has to
    // come before run().
    void open() { controller_.onOpen(*this); }

  private:
    // Dialog units: a quarter of the font's average character width, an eighth of its height.
    void measureBaseUnits() {
        PangoContext* context = gtk_widget_get_pango_context(widget_);
        PangoFontMetrics* m = pango_context_get_metrics(context, nullptr, nullptr);
        const int width = pango_font_metrics_get_approximate_char_width(m);
        const int height = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
        pango_font_metrics_unref(m);
        // Pango measures in units of 1/PANGO_SCALE pixel. The fallbacks keep the sizes above zero
        // if the font reports no metrics.
        baseX_ = width > 0 ? width / double(PANGO_SCALE) : 6.0;
        baseY_ = height > 0 ? height / double(PANGO_SCALE) : 13.0;
    }
    // Rounds to the nearest pixel: with baseX_ 7 and scale 1, 50 units are 87.5 and become 88.
    int px(int dlu, double scale) const {
        return static_cast<int>(dlu * baseX_ * scale / 4.0 + 0.5);
    }
    // The same for heights, in eighths: with baseY_ 15 and scale 1, 14 units are 26.25 and become
    // 26.
    int py(int dlu, double scale) const {
        return static_cast<int>(dlu * baseY_ * scale / 8.0 + 0.5);
    }

    // The size a text takes: wrapped at `width` pixels (none: one line a paragraph).
    void textSize(const std::string& utf8, int width, int& w, int& h) const {
        // Created from the dialog's widget so that it measures with the dialog's font.
        PangoLayout* layout = gtk_widget_create_pango_layout(widget_, utf8.c_str());
        if (width > 0) {
            pango_layout_set_width(layout, width * PANGO_SCALE);
            // The same wrapping as the labels and text views use, so the measured lines break as
            // the shown ones do.
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
    }

    // Whether every text fits its control at this scale.
    bool fits(double scale) const {
        // Pixels kept free around the texts. They do not grow with the scale, so a larger scale
        // gains room for the text itself.
        constexpr int kButtonPadding = 16, kFramePadding = 16, kEditPadding = 6, kTextMargin = 8;
        for (const ControlTemplate& c : t_.controls) {
            auto it = controls_.find(c.id);
            if (it == controls_.end()) continue;
            const int w = px(c.width, scale), h = py(c.height, scale);
            // Read back from the widget rather than the template, so that texts set later by the
            // controller count.
            const std::string text = toToolkit(controlText(c.id));
            int tw = 0, th = 0;
            switch (c.kind) {
                case ControlKind::Static:
                    textSize(text, w, tw, th);
                    // Labels wrap at their own width, so only the height can run out.
                    if (th > h) return false;
                    break;
                case ControlKind::GroupBox:
                    textSize(text, 0, tw, th);
                    // A frame's title stays on one line, so its width is what counts.
                    if (tw + kFramePadding > w) return false;
                    break;
                case ControlKind::PushButton:
                case ControlKind::DefaultPushButton:
                    textSize(text, 0, tw, th);
                    // A caption 40 pixels wide and 17 high needs a button of at least 56 by 23.
                    if (tw + kButtonPadding > w || th + kEditPadding > h) return false;
                    break;
                case ControlKind::Edit:
                    if (!(c.style & kMultiLine)) {
                        // The content of a one-line entry scrolls sideways, so only the line
                        // height matters; the sample has a capital and a descender.
                        textSize("Ag", 0, tw, th);
                        if (th + kEditPadding > h) return false;
                    } else if (!(c.style & kVScroll)) {
                        // Without a scroll bar the whole text has to be visible. A multi-line edit
                        // that has one is not checked, as its text can be scrolled.
                        textSize(text, w - 2 * kTextMargin, tw, th);
                        if (th + kTextMargin > h) return false;
                    }
                    break;
            }
        }
        return true;
    }

    // Sizes and places every control from its template rectangle at the smallest scale at
    // which all texts fit (the font's own dialog units when they do).
    void layout() {
        double scale = scale_;
        // Starts from the current scale, so a dialog never shrinks again when a text gets shorter.
        // One call takes at most 20 steps of 5 per cent, about 2.65 times, and then settles for
        // what it has.
        for (int i = 0; i < 20 && !fits(scale); ++i) scale *= 1.05;
        scale_ = scale;
        for (const ControlTemplate& c : t_.controls) {
            auto it = shown_by_.find(c.id);
            if (it == shown_by_.end()) continue;
            // Keyed by the outer widget, as that is the overlay's child and the one onPlace is
            // asked about.
            places_[it->second] = {px(c.x, scale), py(c.y, scale), px(c.width, scale),
                                   py(c.height, scale)};
            gtk_widget_queue_resize(it->second);
        }
        // The window is not resizable and so follows this size request; the controls laid over it
        // add nothing to it.
        gtk_widget_set_size_request(fixed_, px(t_.width, scale), py(t_.height, scale));
    }

    // The overlay asks this for each child's rectangle; FALSE, for a widget without a place,
    // leaves it to the overlay's own alignment.
    static gboolean onPlace(GtkOverlay*, GtkWidget* widget, GdkRectangle* place, gpointer selfPtr) {
        auto* self = static_cast<ModalDialog*>(selfPtr);
        auto it = self->places_.find(widget);
        if (it == self->places_.end()) return FALSE;
        gtk_widget_get_preferred_size(widget, nullptr, nullptr);  // asked before it is given
        *place = it->second;
        return TRUE;
    }

    void addControl(const ControlTemplate& c) {
        GtkWidget* shown = nullptr;    // what goes into the fixed
        GtkWidget* control = nullptr;  // what carries the text
        const std::string text = toToolkit(c.text);
        switch (c.kind) {
            case ControlKind::Static: {
                control = shown = gtk_label_new(text.c_str());
                gtk_label_set_line_wrap(GTK_LABEL(control), TRUE);
                gtk_label_set_line_wrap_mode(GTK_LABEL(control), PANGO_WRAP_WORD_CHAR);
                gtk_label_set_xalign(GTK_LABEL(control), 0.0f);
                gtk_label_set_yalign(GTK_LABEL(control), 0.0f);
                // Keeps a long text from asking for its full width; the template rectangle
                // decides.
                gtk_label_set_max_width_chars(GTK_LABEL(control), 1);
                break;
            }
            case ControlKind::GroupBox:
                control = shown = gtk_frame_new(text.c_str());
                break;
            case ControlKind::Edit:
                if (c.style & kMultiLine) {
                    control = gtk_text_view_new();
                    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(control), GTK_WRAP_WORD_CHAR);
                    // These margins match kTextMargin in fits(): 8 on each side, and 4 above plus
                    // 4 below. Change them together.
                    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(control), 8);
                    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(control), 8);
                    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(control), 4);
                    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(control), 4);
                    if (c.style & kReadOnly) {
                        gtk_text_view_set_editable(GTK_TEXT_VIEW(control), FALSE);
                        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(control), FALSE);
                    }
                    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(control)),
                                             text.c_str(), -1);
                    gtk_style_context_add_class(gtk_widget_get_style_context(control),
                                                "zavelle-info");
                    shown = gtk_scrolled_window_new(nullptr, nullptr);
                    // The text wraps, so it never scrolls sideways. The external policy shows no
                    // bar, yet keeps the text's height from forcing the window to grow.
                    gtk_scrolled_window_set_policy(
                        GTK_SCROLLED_WINDOW(shown), GTK_POLICY_NEVER,
                        (c.style & kVScroll) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
                    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(shown), FALSE);
                    gtk_container_add(GTK_CONTAINER(shown), control);
                } else {
                    control = shown = gtk_entry_new();
                    gtk_entry_set_text(GTK_ENTRY(control), text.c_str());
                    gtk_entry_set_width_chars(GTK_ENTRY(control), 1);
                    // ENTER in a one-line entry presses the default button.
                    gtk_entry_set_activates_default(GTK_ENTRY(control), TRUE);
                    if (c.style & kPassword) gtk_entry_set_visibility(GTK_ENTRY(control), FALSE);
                }
                // Set on the text widget, not on its scrolled window; without the tab-stop style a
                // click does not focus it either.
                if (!(c.style & kTabStop)) gtk_widget_set_can_focus(control, FALSE);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton: {
                control = shown = gtk_button_new_with_label(text.c_str());
                // Lets onClicked find the id that belongs to the widget.
                buttons_[control] = c.id;
                g_signal_connect(control, "clicked", G_CALLBACK(onClicked), this);
                if (c.kind == ControlKind::DefaultPushButton) {
                    gtk_widget_set_can_default(control, TRUE);
                    gtk_window_set_default(GTK_WINDOW(widget_), control);
                    // The initial focus, unless the controller asks for another with
                    // focusControl() in onOpen.
                    if (!focus_) focus_ = control;
                }
                break;
            }
        }
        // Later children lie above earlier ones, so the template's order is also the stacking
        // order.
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), shown);
        // Ids should be unique within a template: a repeated one takes over both entries, and
        // layout() then gives only the later widget a place.
        controls_[c.id] = control;
        shown_by_[c.id] = shown;
    }

    static void onClicked(GtkButton* button, gpointer selfPtr) {
        auto* self = static_cast<ModalDialog*>(selfPtr);
        auto it = self->buttons_.find(GTK_WIDGET(button));
        if (it != self->buttons_.end()) self->controller_.onCommand(*self, it->second);
    }
    // ESC and the close box: the cancel command, which the controller may ignore.
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer selfPtr) {
        auto* self = static_cast<ModalDialog*>(selfPtr);
        self->controller_.onCommand(*self, kIdCancel);
        // TRUE keeps GTK from destroying the window; the dialog stays until the controller calls
        // end().
        return TRUE;
    }
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer selfPtr) {
        auto* self = static_cast<ModalDialog*>(selfPtr);
        // Before everything else, so that a key held since before the dialog opened neither
        // cancels it nor presses its default button.
        if (self->held_.swallow(event)) return TRUE;
        if (event->type != GDK_KEY_PRESS) return FALSE;
        if (event->keyval == GDK_KEY_Escape) {
            self->controller_.onCommand(*self, kIdCancel);
            return TRUE;
        }
        // ENTER in a read-only text presses the default button, as everywhere else.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->widget_));
        if ((event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) && focus &&
            GTK_IS_TEXT_VIEW(focus) && !gtk_text_view_get_editable(GTK_TEXT_VIEW(focus))) {
            gtk_window_activate_default(GTK_WINDOW(self->widget_));
            return TRUE;
        }
        // The rest goes on to GTK: typing, TAB, and ENTER in entries and editable texts.
        return FALSE;
    }
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer selfPtr) {
        auto* self = static_cast<ModalDialog*>(selfPtr);
        // Configure events also come for size changes; comparing positions lets only real moves
        // through to onMove.
        if (event->x != self->lastX_ || event->y != self->lastY_) {
            self->lastX_ = event->x;
            self->lastY_ = event->y;
            self->controller_.onMove(*self);
        }
        // FALSE lets GTK go on with its own handling of the event, which it needs for sizing the
        // window.
        return FALSE;
    }

    const DialogTemplate& t_;
    DialogController& controller_;
    GtkWindowSystem* main_;
    GtkWidget* widget_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* focus_ = nullptr;
    std::map<GtkWidget*, GdkRectangle> places_;
    std::map<int, GtkWidget*> controls_;
    std::map<int, GtkWidget*> shown_by_;
    std::map<GtkWidget*, int> buttons_;
    MessageLabels labels_;
    HeldKeys held_;
    bool working_ = false;    // background work runs
    bool abandoned_ = false;  // and is no longer waited for
    double baseX_ = 6.0, baseY_ = 13.0;
    // Shared by all controls and only ever raised, by layout().
    double scale_ = 1.0;
    // Far from any usual position, so that the first configure event counts as a move.
    int lastX_ = -100000, lastY_ = -100000;
    bool shown_ = false;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace

int GtkDialogs::runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                         WindowHandle owner) {
    // Once the end is requested no dialog is built and the controller is not called at all.
    if (endRequested(main_)) return kIdCancel;
    GtkWindowSystem* parent = systemOf(owner);
    ModalDialog dialog(dialogTemplate, controller, parent ? parent->gtkWindow() : nullptr, main_);
    // Before the window is shown, so texts, labels and focus are in place when it first appears.
    dialog.open();
    return dialog.run();
}

MessageAnswer GtkDialogs::messageBox(WindowHandle owner, const std::string& text,
                                     const std::string& caption, MessageButtons buttons) {
    GtkWindowSystem* parent = systemOf(owner);
    // Uses the default button labels. When the end is already requested the loop makes no pass and
    // the dismissed answer comes back at once: No for a Yes/No question.
    MessageBox box(parent ? parent->gtkWindow() : nullptr, main_, text, caption, buttons, {});
    return box.run();
}

}  // namespace zavelle::platform::gtk
