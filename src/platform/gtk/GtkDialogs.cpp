#include "platform/gtk/GtkDialogs.h"

#include <gtk/gtk.h>

#include <map>

#include "platform/DialogTemplate.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "text/Cp1252.h"

namespace zavelle::platform::gtk {

namespace {

GtkWindow* windowOf(WindowHandle owner) {
    auto* system = dynamic_cast<GtkWindowSystem*>(owner);
    return system && system->exists() ? system->gtkWindow() : nullptr;
}

// Texts of the program: CR LF and CR become line feeds on the way to the toolkit.
std::string toToolkit(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            bytes += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            bytes += text[i];
        }
    }
    return text::cp1252ToUtf8(bytes);
}

std::string fromToolkit(const char* utf8) {
    std::string bytes = text::utf8ToCp1252(utf8 ? utf8 : "");
    std::string out;
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

MessageAnswer runMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption,
                            MessageButtons buttons) {
    const GtkButtonsType kind = buttons == MessageButtons::Ok         ? GTK_BUTTONS_OK
                                : buttons == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                      : GTK_BUTTONS_YES_NO;
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, kind, "%s",
                                            toToolkit(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), toToolkit(caption).c_str());
    MessageAnswer answer = MessageAnswer::Ok;
    for (;;) {
        const gint response = gtk_dialog_run(GTK_DIALOG(box));
        if (response == GTK_RESPONSE_OK)
            answer = MessageAnswer::Ok;
        else if (response == GTK_RESPONSE_CANCEL)
            answer = MessageAnswer::Cancel;
        else if (response == GTK_RESPONSE_YES)
            answer = MessageAnswer::Yes;
        else if (response == GTK_RESPONSE_NO)
            answer = MessageAnswer::No;
        // ESC or the close box: OK for a lone OK, Cancel where there is one; a Yes/No
        // question must be answered.
        else if (buttons == MessageButtons::YesNo)
            continue;
        else
            answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
        break;
    }
    gtk_widget_destroy(box);
    return answer;
}

const char* kDialogCss =
    "textview.zavelle-info, textview.zavelle-info text { background-color: #ffffff; color: "
    "#000000; }";

class ModalDialog : public Dialog {
  public:
    ModalDialog(const DialogTemplate& t, DialogController& controller, GtkWindow* parent)
        : t_(t), controller_(controller) {
        widget_ = gtk_dialog_new();
        gtk_window_set_transient_for(GTK_WINDOW(widget_), parent);
        gtk_window_set_modal(GTK_WINDOW(widget_), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(widget_), FALSE);
        gtk_window_set_deletable(GTK_WINDOW(widget_), t.systemMenu);
        gtk_window_set_title(GTK_WINDOW(widget_), toToolkit(t.title).c_str());
        gtk_window_set_type_hint(GTK_WINDOW(widget_), GDK_WINDOW_TYPE_HINT_DIALOG);
        measureBaseUnits();

        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(widget_));
        gtk_container_set_border_width(GTK_CONTAINER(area), 0);
        fixed_ = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_, px(t.width), py(t.height));
        gtk_box_pack_start(GTK_BOX(area), fixed_, TRUE, TRUE, 0);
        for (const ControlTemplate& c : t.controls) addControl(c);

        g_signal_connect(widget_, "delete-event", G_CALLBACK(onDelete), this);
        g_signal_connect(widget_, "configure-event", G_CALLBACK(onConfigure), this);
    }
    ~ModalDialog() override { gtk_widget_destroy(widget_); }

    int run() {
        gtk_widget_show_all(widget_);
        // Focus and default as the controller asked, once the widgets are realised.
        if (focus_) gtk_widget_grab_focus(focus_);
        while (!ended_) gtk_main_iteration_do(TRUE);
        return result_;
    }

    int id() const override { return t_.id; }
    void setTitle(const std::string& text) override {
        gtk_window_set_title(GTK_WINDOW(widget_), toToolkit(text).c_str());
    }
    std::string controlText(int controlId) const override {
        auto it = controls_.find(controlId);
        if (it == controls_.end()) return {};
        GtkWidget* w = it->second;
        if (GTK_IS_ENTRY(w)) return fromToolkit(gtk_entry_get_text(GTK_ENTRY(w)));
        if (GTK_IS_TEXT_VIEW(w)) {
            GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
            GtkTextIter s, e;
            gtk_text_buffer_get_bounds(b, &s, &e);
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
    }
    void limitText(int controlId, int chars) override {
        auto it = controls_.find(controlId);
        if (it != controls_.end() && GTK_IS_ENTRY(it->second) && chars > 0)
            gtk_entry_set_max_length(GTK_ENTRY(it->second), chars);
    }
    void focusControl(int controlId) override {
        auto it = controls_.find(controlId);
        if (it == controls_.end()) return;
        focus_ = it->second;
        if (gtk_widget_get_realized(widget_)) gtk_widget_grab_focus(focus_);
    }
    void end(int result) override {
        ended_ = true;
        result_ = result;
    }
    MessageAnswer messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons) override {
        return runMessageBox(GTK_WINDOW(widget_), text, caption, buttons);
    }

    void open() { controller_.onOpen(*this); }

  private:
    // Dialog units: a quarter of the font's average character width, an eighth of its height.
    void measureBaseUnits() {
        PangoContext* context = gtk_widget_get_pango_context(widget_);
        PangoFontMetrics* m = pango_context_get_metrics(context, nullptr, nullptr);
        const int width = pango_font_metrics_get_approximate_char_width(m);
        const int height = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
        pango_font_metrics_unref(m);
        baseX_ = width > 0 ? width / double(PANGO_SCALE) : 6.0;
        baseY_ = height > 0 ? height / double(PANGO_SCALE) : 13.0;
    }
    int px(int dlu) const { return static_cast<int>(dlu * baseX_ / 4.0 + 0.5); }
    int py(int dlu) const { return static_cast<int>(dlu * baseY_ / 8.0 + 0.5); }

    void addControl(const ControlTemplate& c) {
        GtkWidget* shown = nullptr;    // what goes into the fixed
        GtkWidget* control = nullptr;  // what carries the text
        const std::string text = toToolkit(c.text);
        switch (c.kind) {
            case ControlKind::Static: {
                control = shown = gtk_label_new(text.c_str());
                gtk_label_set_line_wrap(GTK_LABEL(control), TRUE);
                gtk_label_set_xalign(GTK_LABEL(control), 0.0f);
                gtk_label_set_yalign(GTK_LABEL(control), 0.0f);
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
                    if (c.style & kReadOnly) {
                        gtk_text_view_set_editable(GTK_TEXT_VIEW(control), FALSE);
                        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(control), FALSE);
                    }
                    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(control)),
                                             text.c_str(), -1);
                    styleInfoText(control);
                    shown = gtk_scrolled_window_new(nullptr, nullptr);
                    gtk_scrolled_window_set_policy(
                        GTK_SCROLLED_WINDOW(shown), GTK_POLICY_NEVER,
                        (c.style & kVScroll) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
                    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(shown), FALSE);
                    gtk_container_add(GTK_CONTAINER(shown), control);
                } else {
                    control = shown = gtk_entry_new();
                    gtk_entry_set_text(GTK_ENTRY(control), text.c_str());
                    gtk_entry_set_width_chars(GTK_ENTRY(control), 1);
                    gtk_entry_set_activates_default(GTK_ENTRY(control), TRUE);
                    if (c.style & kPassword) gtk_entry_set_visibility(GTK_ENTRY(control), FALSE);
                }
                if (!(c.style & kTabStop)) gtk_widget_set_can_focus(control, FALSE);
                break;
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton: {
                control = shown = gtk_button_new_with_label(text.c_str());
                buttons_[control] = c.id;
                g_signal_connect(control, "clicked", G_CALLBACK(onClicked), this);
                if (c.kind == ControlKind::DefaultPushButton) {
                    gtk_widget_set_can_default(control, TRUE);
                    gtk_window_set_default(GTK_WINDOW(widget_), control);
                    if (!focus_) focus_ = control;
                }
                break;
            }
        }
        gtk_widget_set_size_request(shown, px(c.width), py(c.height));
        gtk_fixed_put(GTK_FIXED(fixed_), shown, px(c.x), py(c.y));
        controls_[c.id] = control;
    }

    static void styleInfoText(GtkWidget* view) {
        static GtkCssProvider* css = [] {
            GtkCssProvider* p = gtk_css_provider_new();
            gtk_css_provider_load_from_data(p, kDialogCss, -1, nullptr);
            return p;
        }();
        GtkStyleContext* style = gtk_widget_get_style_context(view);
        gtk_style_context_add_class(style, "zavelle-info");
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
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
        return TRUE;
    }
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer selfPtr) {
        auto* self = static_cast<ModalDialog*>(selfPtr);
        if (event->x != self->lastX_ || event->y != self->lastY_) {
            self->lastX_ = event->x;
            self->lastY_ = event->y;
            self->controller_.onMove(*self);
        }
        return FALSE;
    }

    const DialogTemplate& t_;
    DialogController& controller_;
    GtkWidget* widget_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* focus_ = nullptr;
    std::map<int, GtkWidget*> controls_;
    std::map<GtkWidget*, int> buttons_;
    double baseX_ = 6.0, baseY_ = 13.0;
    int lastX_ = -100000, lastY_ = -100000;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace

int GtkDialogs::runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                         WindowHandle owner) {
    ModalDialog dialog(dialogTemplate, controller, windowOf(owner));
    dialog.open();
    return dialog.run();
}

MessageAnswer GtkDialogs::messageBox(WindowHandle owner, const std::string& text,
                                     const std::string& caption, MessageButtons buttons) {
    return runMessageBox(windowOf(owner), text, caption, buttons);
}

}  // namespace zavelle::platform::gtk
