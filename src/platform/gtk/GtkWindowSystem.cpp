#include "platform/gtk/GtkWindowSystem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#endif

#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/common/IconDirectory.h"
#include "text/Cp1252.h"
#include "ui/Templates.h"

namespace zavelle::platform::gtk {

namespace {

// Keypad twins share one code with the main key, so they also share one slot in keyDown_ and
// keyPressed_. Callers must test for the -1 of an unlisted key before using the result as an
// index.
int virtualKeyOf(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return kKeyReturn;
        case GDK_KEY_space:
            return kKeySpace;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return kKeyLeft;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return kKeyUp;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return kKeyRight;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return kKeyDown;
        case GDK_KEY_F1:
            return kKeyF1;
        case GDK_KEY_F11:
            return kKeyF11;
        default:
            return -1;
    }
}

// Decodes a whole image held in memory. The caller owns the returned reference and must unref it;
// data that cannot be decoded gives null.
GdkPixbuf* pixbufFrom(const std::uint8_t* data, std::size_t size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
    // The close stands first in the condition so that it also runs after a failed write: a loader
    // has to be closed before its last reference is dropped.
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf it hands out, so a reference is taken before the loader is
        // released below.
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// The icon's pictures, every size. An icon file's PNG-compressed entries are taken out one
// by one, since the toolkit's icon loader reads only the uncompressed kind.
GList* loadIcons(int iconId) {
    Resources* resources = services().resources;
    ResourceBlob blob;
    if (!resources || !resources->find(ResourceType::ICON, iconId, blob) || !blob.data)
        return nullptr;
    GList* icons = nullptr;
    for (const common::IconPicture& picture : common::iconPictures(blob.data, blob.size)) {
        if (!picture.png) continue;
        if (GdkPixbuf* p = pixbufFrom(picture.data, picture.size)) icons = g_list_append(icons, p);
    }
    if (!icons) {
        if (GdkPixbuf* p = pixbufFrom(blob.data, blob.size)) icons = g_list_append(icons, p);
    }
    return icons;
}

// Button captions: left-aligned like the panel's, broken at their own line feeds, and
// wrapped (never cut) where a line is wider than the button.
void styleCaption(GtkWidget* label) {
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
}

// The share of its font's size a caption is drawn at so that it fits `width` x `height`
// pixels, wrapped only between words (never inside one) and clear of the edges: 1 when it
// fits as it is, less at large text sizes. Found in steps of 5 %, down to a third.
double fittingShare(GtkWidget* label, int width, int height) {
    GtkStyleContext* style = gtk_widget_get_style_context(label);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
    if (!font || width <= 0 || height <= 0) {
        if (font) pango_font_description_free(font);
        return 1.0;
    }
    PangoLayout* layout =
        gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    const int base = pango_font_description_get_size(font);
    const bool absolute = pango_font_description_get_size_is_absolute(font);
    double share = 1.0;
    for (; share > 0.34; share -= 0.05) {
        const int size = static_cast<int>(base * share);
        if (absolute)
            pango_font_description_set_absolute_size(font, size);
        else
            pango_font_description_set_size(font, size);
        pango_layout_set_font_description(layout, font);
        // A word too long for the width makes the layout wider rather than breaking.
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        if (logical.width <= width && logical.height <= height) break;
    }
    g_object_unref(layout);
    pango_font_description_free(font);
    return share;
}

// Panel buttons are small, like the classic dialog font's, so the captions fit 130 pixels;
// at a larger scale (full screen) everything of them grows by the same factor: `scale`
// units of which `unit` make a toolkit pixel (3 / 2 in full screen at a scale factor of 2).
const char* panelClass(int scale, int unit) {
    static std::map<std::pair<int, int>, std::string> names;
    const int s = std::clamp(scale, 1, 16), u = std::clamp(unit, 1, 4);
    std::string& name = names[{s, u}];
    if (name.empty()) {
        name = "zavelle-panel-" + std::to_string(s) + "-" + std::to_string(u);
        const double f = static_cast<double>(s) / u;
        // Numbers with a point whatever the user's locale (the toolkit sets it).
        auto number = [](double v) {
            char text[G_ASCII_DTOSTR_BUF_SIZE];
            return std::string(g_ascii_formatd(text, sizeof text, "%g", v));
        };
        const std::string css = "button." + name + " { padding: " + number(2 * f) + "px " +
                                number(5 * f) + "px; font-size: " + number(9 * f) + "pt; }";
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(p);
    }
    return name.c_str();
}

// The toolkit pixel nearest to `v` units, `unit` of which make one.
int nearestPixel(int v, int unit) { return static_cast<int>(std::floor((v + unit / 2.0) / unit)); }

}  // namespace

GtkWindowSystem::~GtkWindowSystem() {
    if (focusCheck_) g_source_remove(focusCheck_);
    if (direct_) cairo_surface_destroy(direct_);
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    if (picture_) cairo_surface_destroy(picture_);
    for (MenuSlot* e : slots_) delete e;
    for (Button* b : buttons_) delete b;
}

bool GtkWindowSystem::create(const WindowSpec& spec, WindowListener* listener) {
    if (window_) return false;
    spec_ = spec;
    listener_ = listener;

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), text::cp1252ToUtf8(spec.title).c_str());
    // Resizable only in the window manager's eyes, so that it offers the maximize button
    // (which becomes the full-screen command); any other size snaps back at once.
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    if (GList* icons = loadIcons(spec.iconId)) {
        gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
        g_list_free_full(icons, g_object_unref);
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    menuBar_ = gtk_menu_bar_new();
    for (MenuSlot* e : slots_) delete e;
    slots_.clear();
    if (spec.menu) buildMenu(menuBar_, spec.menu->items);
    spec_.menu = nullptr;  // the core's, not kept
    gtk_box_pack_start(GTK_BOX(box), menuBar_, FALSE, FALSE, 0);

    // The event box takes the mouse under the buttons; the empty fixed gives the client
    // area its size and is painted on; the buttons lie over it at exactly the places and
    // sizes they are given, whatever their captions would ask for.
    GtkWidget* events = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(events), FALSE);
    gtk_widget_add_events(
        events, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    gtk_box_pack_start(GTK_BOX(box), events, TRUE, TRUE, 0);
    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(events), overlay_);
    client_ = gtk_fixed_new();
    gtk_widget_set_size_request(client_, spec.clientWidth, spec.clientHeight);
    gtk_container_add(GTK_CONTAINER(overlay_), client_);
    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(onButtonPlace), this);

    g_signal_connect(client_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(events, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(events, "button-press-event", G_CALLBACK(onButtonEvent), this);
    g_signal_connect(events, "button-release-event", G_CALLBACK(onButtonEvent), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(onKey), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScaleFactor), this);

    gtk_widget_show_all(window_);
    return true;
}

// The widgets of the entries in `shell`, and those of their drop-downs, in the order of the
// menu's data (depth first); entries of one radio group are radio items of one group.
void GtkWindowSystem::buildMenu(GtkWidget* shell, const std::vector<MenuItem>& items) {
    std::map<int, GSList*> groups;  // radio groups of this menu
    for (const MenuItem& e : items) {
        const std::string label = text::cp1252ToUtf8(e.text);
        auto* s = new MenuSlot{nullptr, e.id, false, this};
        if (e.radioGroup != 0 && e.items.empty()) {
            GSList*& group = groups[e.radioGroup];
            s->item = gtk_radio_menu_item_new_with_label(group, label.c_str());
            group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(s->item));
            s->radio = true;
        } else {
            s->item = gtk_menu_item_new_with_label(label.c_str());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), s->item);
        slots_.push_back(s);
        if (!e.items.empty()) {
            GtkWidget* sub = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(s->item), sub);
            if (shell == menuBar_) {
                g_signal_connect(sub, "show", G_CALLBACK(onDropDown), this);
                g_signal_connect(sub, "hide", G_CALLBACK(onDropDown), this);
            }
            buildMenu(sub, e.items);
        } else {
            g_signal_connect(s->item, "activate", G_CALLBACK(onMenuActivate), s);
        }
        if (e.grayed) gtk_widget_set_sensitive(s->item, FALSE);
        if (s->radio && e.checked) renderMark(*s, true);
    }
}

// A radio item's mark, set by the program: no command for it.
void GtkWindowSystem::renderMark(MenuSlot& s, bool checked) {
    // A radio item loses its mark when another of its group gets one.
    if (!checked) return;
    markingMenu_ = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(s.item), TRUE);
    markingMenu_ = false;
}

void GtkWindowSystem::renderItem(MenuSlot& s, const MenuItem& item) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(s.item), text::cp1252ToUtf8(item.text).c_str());
    gtk_widget_set_sensitive(s.item, item.grayed ? FALSE : TRUE);
    if (s.radio) renderMark(s, item.checked);
}

void GtkWindowSystem::pump() {
    // Bounded, so that a flood of events cannot keep the frame from running.
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    if (endRequested_ && !endDelivered_ && listener_) {
        endDelivered_ = true;
        listener_->onClose();
    }
}

void GtkWindowSystem::requestEnd() {
    endRequested_ = true;
    if (!endDelivered_ && listener_) {
        endDelivered_ = true;
        listener_->onClose();
    }
}

void GtkWindowSystem::clientSize(int& width, int& height) const {
    width = spec_.clientWidth;
    height = spec_.clientHeight;
    if (!client_ || !fullScreen_) return;
    GtkAllocation a;
    gtk_widget_get_allocation(client_, &a);
    if (a.width > 1 && a.height > 1) {
        width = a.width * unit_;
        height = a.height * unit_;
    }
}

void GtkWindowSystem::present(const std::uint8_t* pixels, int width, int height, int stride,
                              const ColourTable& colours, const PicturePlacement& placement) {
    if (!window_ || !pixels || width <= 0 || height <= 0) return;
    // A pass that changed nothing on screen paints nothing: exposures repaint on their own.
    if (!cache_.update(pixels, width, height, stride, colours, placement) && picture_) return;
    if (!picture_ || cairo_image_surface_get_width(picture_) != width ||
        cairo_image_surface_get_height(picture_) != height) {
        if (picture_) cairo_surface_destroy(picture_);
        picture_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }
    cairo_surface_flush(picture_);
    std::uint8_t* out = cairo_image_surface_get_data(picture_);
    const int outStride = cairo_image_surface_get_stride(picture_);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        auto* dst =
            reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride);
        for (int x = 0; x < width; ++x) dst[x] = colours[src[x]];
    }
    cairo_surface_mark_dirty(picture_);
    const bool moved = placement.x != placement_.x || placement.y != placement_.y ||
                       placement.scale != placement_.scale || placedUnit_ != unit_;
    placement_ = placement;
    placedUnit_ = unit_;
    styleButtons(placement.scale);
    // The picture is painted now, as the pass presents it; the whole client area (black
    // around the picture, the buttons) is redrawn by the toolkit when it needs to be.
    GdkWindow* target = gtk_widget_get_window(client_);
    if (moved || !target || !gtk_widget_get_mapped(client_)) {
        gtk_widget_queue_draw(client_);
        return;
    }
    GtkAllocation a;
    gtk_widget_get_allocation(client_, &a);
    // In toolkit pixels, whole ones around the picture's device pixels.
    const double u = unit_;
    const int left = static_cast<int>(std::floor(placement.x / u));
    const int top = static_cast<int>(std::floor(placement.y / u));
    const int right = static_cast<int>(std::ceil((placement.x + width * placement.scale) / u));
    const int bottom = static_cast<int>(std::ceil((placement.y + height * placement.scale) / u));
    const cairo_rectangle_int_t area{a.x + left, a.y + top, right - left, bottom - top};
    if (cairo_surface_t* direct = directSurface(target)) {
        // On X11 straight into the window: one upload, no intermediate buffer.
        cairo_t* cr = cairo_create(direct);
        cairo_rectangle(cr, area.x, area.y, area.width, area.height);
        cairo_clip(cr);
        cairo_translate(cr, a.x, a.y);
        paintPicture(cr);
        cairo_destroy(cr);
        cairo_surface_flush(direct);
    } else {
        cairo_region_t* region = cairo_region_create_rectangle(&area);
        GdkDrawingContext* context = gdk_window_begin_draw_frame(target, region);
        cairo_t* cr = gdk_drawing_context_get_cairo_context(context);
        cairo_translate(cr, a.x, a.y);
        paintPicture(cr);
        gdk_window_end_draw_frame(target, context);
        cairo_region_destroy(region);
    }
    gdk_display_flush(gdk_window_get_display(target));
}

cairo_surface_t* GtkWindowSystem::directSurface(GdkWindow* target) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_WINDOW(target)) return nullptr;
    // The X window counts device pixels; drawing goes on in the toolkit's (scaled) units.
    const int scale = gdk_window_get_scale_factor(target);
    const int w = gdk_window_get_width(target) * scale, h = gdk_window_get_height(target) * scale;
    if (direct_ && (directWindow_ != target || directWidth_ != w || directHeight_ != h ||
                    directScale_ != scale)) {
        cairo_surface_destroy(direct_);
        direct_ = nullptr;
    }
    if (!direct_) {
        direct_ =
            cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(target), GDK_WINDOW_XID(target),
                                      GDK_VISUAL_XVISUAL(gdk_window_get_visual(target)), w, h);
        cairo_surface_set_device_scale(direct_, scale, scale);
        directWindow_ = target;
        directWidth_ = w;
        directHeight_ = h;
        directScale_ = scale;
    }
    return direct_;
#else
    (void)target;
    return nullptr;
#endif
}

void GtkWindowSystem::paintPicture(cairo_t* cr) {
    if (!picture_) return;
    cairo_save(cr);
    // The placement counts the core's units; the context, toolkit pixels.
    const double u = placedUnit_;
    cairo_translate(cr, placement_.x / u, placement_.y / u);
    cairo_scale(cr, placement_.scale / u, placement_.scale / u);
    cairo_set_source_surface(cr, picture_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(picture_),
                    cairo_image_surface_get_height(picture_));
    cairo_fill(cr);
    cairo_restore(cr);
    ++paints_;
}

// GTK has already moved `cr` to the widget's corner, so drawing starts at 0,0 and only the
// allocation's size is used.
gboolean GtkWindowSystem::onDraw(GtkWidget* widget, cairo_t* cr, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    // GtkFixed has no window of its own: draw in its allocation.
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, a.width, a.height);
    cairo_fill(cr);
    cairo_restore(cr);
    self->paintPicture(cr);
    return FALSE;  // the buttons are drawn on top
}

bool GtkWindowSystem::setFullScreen(bool on) {
    if (!window_) return false;
    maximizePending_ = false;
    if (on == fullScreen_) return true;
    fullScreen_ = on;
    if (on) {
        gtk_window_fullscreen(GTK_WINDOW(window_));
    } else {
        // The window manager (or the toolkit, without one) puts the window back where it
        // was; a move from here would count toolkit pixels, and miss by one device pixel
        // at a scale factor of 2.
        gtk_window_unfullscreen(GTK_WINDOW(window_));
        gtk_window_resize(GTK_WINDOW(window_), 1, 1);  // back to the natural size
    }
    updateUnit();
    return true;
}

// Full screen counts the screen's own pixels once the window manager shows the window so;
// until then, and windowed, the toolkit's.
void GtkWindowSystem::updateUnit() {
    int unit = 1;
    GdkWindow* w = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (w && fullScreen_ && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN))
        unit = std::max(1, gtk_widget_get_scale_factor(window_));
    if (unit == unit_) return;
    unit_ = unit;
    // The next pass places and paints everything anew in the new units.
    cache_.forget();
    if (overlay_) gtk_widget_queue_resize(overlay_);
    if (client_) gtk_widget_queue_draw(client_);
}

void GtkWindowSystem::onScaleFactor(GObject*, GParamSpec*, gpointer selfPtr) {
    static_cast<GtkWindowSystem*>(selfPtr)->updateUnit();
}

bool GtkWindowSystem::isActive() const {
    return window_ && gtk_window_is_active(GTK_WINDOW(window_));
}

void GtkWindowSystem::showMenu(const Menu& menu) {
    if (!window_) return;  // the widgets go with the window
    std::size_t next = 0;
    auto render = [&](const auto& self, const std::vector<MenuItem>& items) -> void {
        for (const MenuItem& item : items) {
            if (next >= slots_.size()) return;
            renderItem(*slots_[next++], item);
            self(self, item.items);
        }
    };
    render(render, menu.items);
    if (menuBar_) gtk_widget_queue_draw(menuBar_);
}

void GtkWindowSystem::updateMenuItem(const MenuItem& item) {
    if (!window_) return;
    for (MenuSlot* s : slots_)
        if (s->id == item.id && s->id != 0) renderItem(*s, item);
}

ButtonHandle GtkWindowSystem::createButton(const std::string& text, int x, int y, int width,
                                           int height, bool multiline) {
    if (!client_) return 0;
    auto* b = new Button;
    b->owner = this;
    b->handle = static_cast<ButtonHandle>(buttons_.size() + 1);
    // The button keeps its own label, so relabelling keeps the caption's style.
    b->widget = gtk_button_new();
    b->label = gtk_label_new(text::cp1252ToUtf8(text).c_str());
    (void)multiline;  // every caption wraps where it must
    styleCaption(b->label);
    gtk_style_context_add_class(gtk_widget_get_style_context(b->widget),
                                panelClass(buttonScale_, buttonUnit_));
    gtk_container_add(GTK_CONTAINER(b->widget), b->label);
    // The keyboard stays with the game: a button never takes the focus.
    gtk_widget_set_can_focus(b->widget, FALSE);
    b->place = {x, y, width, height};
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), b->widget);
    g_signal_connect(b->widget, "clicked", G_CALLBACK(onButtonClicked), b);
    // A new scale's class takes effect only when the toolkit next computes the styles: the
    // caption is fitted again at the font it then has.
    g_signal_connect(b->label, "style-updated", G_CALLBACK(onCaptionStyle), b);
    gtk_widget_show_all(b->widget);
    buttons_.push_back(b);
    fitCaption(b);
    return b->handle;
}

void GtkWindowSystem::setButtonText(ButtonHandle button, const std::string& text) {
    if (!window_ || button <= 0 || static_cast<std::size_t>(button) > buttons_.size()) return;
    Button* b = buttons_[static_cast<std::size_t>(button) - 1];
    gtk_label_set_text(GTK_LABEL(b->label), text::cp1252ToUtf8(text).c_str());
    fitCaption(b);
}

void GtkWindowSystem::moveButton(ButtonHandle button, int x, int y, int width, int height) {
    if (!window_ || button <= 0 || static_cast<std::size_t>(button) > buttons_.size()) return;
    Button* b = buttons_[static_cast<std::size_t>(button) - 1];
    const bool resized = b->place.width != width || b->place.height != height;
    b->place = {x, y, width, height};
    if (resized) fitCaption(b);
    gtk_widget_queue_resize(b->widget);
    // Buttons back from their full-screen places: the window shrinks to its own size again.
    if (!fullScreen_) gtk_window_resize(GTK_WINDOW(window_), 1, 1);
}

gboolean GtkWindowSystem::onButtonPlace(GtkOverlay*, GtkWidget* widget, GdkRectangle* place,
                                        gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    for (Button* b : self->buttons_) {
        if (b->widget != widget) continue;
        gtk_widget_get_preferred_size(widget, nullptr, nullptr);  // asked before it is given
        *place = self->toolkitRect(b->place);
        return TRUE;
    }
    return FALSE;
}

// A rectangle of the core's units in toolkit pixels: each edge at the nearest one, so that
// neighbours stay neighbours.
GdkRectangle GtkWindowSystem::toolkitRect(const GdkRectangle& r) const {
    const int left = nearestPixel(r.x, unit_), top = nearestPixel(r.y, unit_);
    return {left, top, nearestPixel(r.x + r.width, unit_) - left,
            nearestPixel(r.y + r.height, unit_) - top};
}

// The caption at the share of its font that fits inside the button's border and padding,
// with a margin of two pixels a scale step on every side.
void GtkWindowSystem::fitCaption(Button* b) {
    const double s = static_cast<double>(buttonScale_) / buttonUnit_;
    const GdkRectangle place = toolkitRect(b->place);
    const int width = static_cast<int>(place.width - 2 * (5 * s + 1) - 4 * s);
    const int height = static_cast<int>(place.height - 2 * (2 * s + 1) - 4 * s);
    gtk_label_set_attributes(GTK_LABEL(b->label), nullptr);
    const double share = fittingShare(b->label, width, height);
    if (share >= 1.0) return;
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_scale_new(share));
    gtk_label_set_attributes(GTK_LABEL(b->label), attributes);
    pango_attr_list_unref(attributes);
}

void GtkWindowSystem::onCaptionStyle(GtkWidget*, gpointer buttonPtr) {
    auto* b = static_cast<Button*>(buttonPtr);
    b->owner->fitCaption(b);
}

void GtkWindowSystem::styleButtons(int scale) {
    if (scale == buttonScale_ && unit_ == buttonUnit_) return;
    const char* old = panelClass(buttonScale_, buttonUnit_);
    const char* now = panelClass(scale, unit_);
    for (Button* b : buttons_) {
        GtkStyleContext* style = gtk_widget_get_style_context(b->widget);
        gtk_style_context_remove_class(style, old);
        gtk_style_context_add_class(style, now);
    }
    buttonScale_ = scale;
    buttonUnit_ = unit_;
    for (Button* b : buttons_) fitCaption(b);
}

// True if the key is held now or was pressed since the last query. A tap that goes down and up
// within one pump() leaves keyDown_ false but keyPressed_ true, so the first query reports it and
// the second does not. In an inactive window the key's remembered press is dropped.
bool GtkWindowSystem::query(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return false;
    const auto k = static_cast<std::size_t>(virtualKey);
    if (!isActive()) {
        keyPressed_[k] = false;
        return false;
    }
    const bool result = keyDown_[k] || keyPressed_[k];
    keyPressed_[k] = false;
    return result;
}

void GtkWindowSystem::forgetKeys() {
    keyDown_.fill(false);
    keyPressed_.fill(false);
    codesDown_.clear();
}

void GtkWindowSystem::keyReleasedElsewhere(GdkEventKey* event) {
    codesDown_.erase(event->hardware_keycode);
    if (virtualKeyOf(event->keyval) >= 0) keyEvent(event, false);
}

void GtkWindowSystem::keyEvent(GdkEventKey* event, bool down) {
    const int vk = virtualKeyOf(event->keyval);
    if (vk < 0) return;
    const auto k = static_cast<std::size_t>(vk);
    const bool wasDown = keyDown_[k];
    keyDown_[k] = down;
    if (down) keyPressed_[k] = true;
    // A held key repeats its press event; wasDown lets just the first one switch the mode, so
    // holding F11 does not flip it back and forth.
    if (vk == kKeyF11 && down && !wasDown && listener_) listener_->onMaximize();
}

gboolean GtkWindowSystem::onKey(GtkWidget*, GdkEventKey* event, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    if (event->type == GDK_KEY_PRESS)
        self->codesDown_.insert(event->hardware_keycode);
    else
        self->codesDown_.erase(event->hardware_keycode);
    if (event->keyval == GDK_KEY_Escape && self->fullScreen_) {
        // ESC leaves full screen, as in most games.
        if (event->type == GDK_KEY_PRESS && self->listener_) self->listener_->onLeaveFullScreen();
        return TRUE;
    }
    if (virtualKeyOf(event->keyval) < 0) return FALSE;  // menus' own keys go on
    self->keyEvent(event, event->type == GDK_KEY_PRESS);
    return TRUE;
}

gboolean GtkWindowSystem::onDelete(GtkWidget*, GdkEvent*, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    if (self->listener_) self->listener_->onClose();
    GtkWidget* window = self->window_;
    if (self->direct_) cairo_surface_destroy(self->direct_);
    self->direct_ = nullptr;
    self->directWindow_ = nullptr;
    self->window_ = nullptr;
    self->client_ = nullptr;
    self->overlay_ = nullptr;
    self->menuBar_ = nullptr;
    gtk_widget_destroy(window);
    return TRUE;
}

gboolean GtkWindowSystem::onWindowState(GtkWidget* widget, GdkEventWindowState* event,
                                        gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    const GdkWindowState changed = event->changed_mask;
    const GdkWindowState state = event->new_window_state;
    if (changed & GDK_WINDOW_STATE_ICONIFIED) {
        const bool iconified = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        if (iconified && !self->iconified_ && self->listener_) self->listener_->onMinimize();
        if (!iconified && self->iconified_ && self->listener_) self->listener_->onRestore();
        self->iconified_ = iconified;
    }
    // The window is never maximized: a maximize request is the full-screen command.
    // One request gives one command, however many state changes the window manager sends
    // for it; in full screen there is nothing to maximize.
    if ((changed & GDK_WINDOW_STATE_MAXIMIZED) && (state & GDK_WINDOW_STATE_MAXIMIZED)) {
        gtk_window_unmaximize(GTK_WINDOW(widget));
        if (!self->fullScreen_ && !self->maximizePending_ && self->listener_) {
            self->maximizePending_ = true;
            self->listener_->onMaximize();
        }
    }
    if (changed & GDK_WINDOW_STATE_FULLSCREEN) self->updateUnit();
    // Back from full screen or maximized: the window manager may restore any old size.
    if (changed & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED)) {
        self->keepOwnSize(gtk_widget_get_allocated_width(widget),
                          gtk_widget_get_allocated_height(widget));
        if (GdkWindow* w = gtk_widget_get_window(widget))
            self->keepOwnSize(gdk_window_get_width(w), gdk_window_get_height(w));
    }
    return FALSE;
}

// Windowed, the window has exactly its own size; whatever else a drag, the window manager
// or a state change left is put back.
void GtkWindowSystem::keepOwnSize(int width, int height) {
    GdkWindow* gdkWindow = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!gdkWindow || fullScreen_ || iconified_) return;
    // fullScreen_ holds what was asked for and this state what the window manager has reported.
    // While they differ the size is left alone, and the state event that ends the change calls
    // this method again.
    if (gdk_window_get_state(gdkWindow) &
        (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED))
        return;
    GtkRequisition natural;
    // The resize below leads to another configure event, which comes back here; once the sizes
    // match no further request is sent.
    gtk_widget_get_preferred_size(window_, nullptr, &natural);
    // Straight to the window system: the toolkit would skip a size it asked for before.
    if (width != natural.width || height != natural.height)
        gdk_window_resize(gdkWindow, natural.width, natural.height);
}

gboolean GtkWindowSystem::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer selfPtr) {
    static_cast<GtkWindowSystem*>(selfPtr)->keepOwnSize(event->width, event->height);
    // FALSE lets GTK's own handler see the event too, which it needs to lay out its widgets.
    return FALSE;
}

void GtkWindowSystem::onActiveChanged(GObject*, GParamSpec*, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    if (self->isActive()) return;
    // Key releases go elsewhere now; nothing may stay held.
    self->forgetKeys();
    self->scheduleFocusCheck();
}

void GtkWindowSystem::watchFocus(GtkWindow* window) {
    g_signal_connect(window, "notify::is-active", G_CALLBACK(onOtherActiveChanged), this);
}

void GtkWindowSystem::onOtherActiveChanged(GObject* window, GParamSpec*, gpointer selfPtr) {
    if (!gtk_window_is_active(GTK_WINDOW(window)))
        static_cast<GtkWindowSystem*>(selfPtr)->scheduleFocusCheck();
}

// Focus passes between the program's own windows (to a dialog and back) in two steps;
// only when, a moment later, none of them has it did another program come to the front.
void GtkWindowSystem::scheduleFocusCheck() {
    if (!focusCheck_) focusCheck_ = g_timeout_add(200, &GtkWindowSystem::checkFocus, this);
}

gboolean GtkWindowSystem::checkFocus(gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    self->focusCheck_ = 0;
    bool ours = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_window_is_active(GTK_WINDOW(w->data))) ours = true;
    g_list_free(windows);
    if (!ours && self->window_ && self->listener_) self->listener_->onFocusLost();
    return G_SOURCE_REMOVE;
}

gboolean GtkWindowSystem::onMotion(GtkWidget*, GdkEventMotion* event, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    self->mouseX_ = static_cast<int>(std::floor(event->x * self->unit_));
    self->mouseY_ = static_cast<int>(std::floor(event->y * self->unit_));
    self->leftDown_ = (event->state & GDK_BUTTON1_MASK) != 0;
    self->rightDown_ = (event->state & GDK_BUTTON3_MASK) != 0;
    if (self->listener_)
        self->listener_->onMouse(self->mouseX_, self->mouseY_, self->leftDown_, self->rightDown_);
    return FALSE;
}

gboolean GtkWindowSystem::onButtonEvent(GtkWidget*, GdkEventButton* event, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return FALSE;
    const bool down = event->type == GDK_BUTTON_PRESS;
    if (event->button == 1) self->leftDown_ = down;
    if (event->button == 3) self->rightDown_ = down;
    self->mouseX_ = static_cast<int>(std::floor(event->x * self->unit_));
    self->mouseY_ = static_cast<int>(std::floor(event->y * self->unit_));
    if (self->listener_)
        self->listener_->onMouse(self->mouseX_, self->mouseY_, self->leftDown_, self->rightDown_);
    return FALSE;
}

void GtkWindowSystem::onMenuActivate(GtkMenuItem* item, gpointer slotPtr) {
    auto* s = static_cast<MenuSlot*>(slotPtr);
    if (s->owner->markingMenu_) return;
    // A radio entry that lost its mark to another one is not a choice.
    if (s->radio && !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) return;
    if (s->owner->listener_) s->owner->listener_->onCommand(s->id, 0);
}

// A drop-down of the menu bar shown or hidden: the game pauses while one is open, as on
// Windows, where the system's menu loop holds the program.
void GtkWindowSystem::onDropDown(GtkWidget* menu, gpointer selfPtr) {
    auto* self = static_cast<GtkWindowSystem*>(selfPtr);
    const bool open = gtk_widget_get_visible(menu);
    self->dropDownsOpen_ = std::max(0, self->dropDownsOpen_ + (open ? 1 : -1));
    if (self->listener_) self->listener_->onMenuLoop(self->dropDownsOpen_ > 0);
}

// Menu commands carry an id and handle 0, buttons id 0 and their handle. As handles start at 1,
// the second argument tells the listener which kind it got.
void GtkWindowSystem::onButtonClicked(GtkButton*, gpointer buttonPtr) {
    auto* b = static_cast<Button*>(buttonPtr);
    if (b->owner->listener_) b->owner->listener_->onCommand(0, b->handle);
}

}  // namespace zavelle::platform::gtk
