#pragma once
// The desktop's main window on GTK 3: a fixed-size window with a menu bar, the picture
// painted from a palette-converted image, the panel's push buttons over its right part,
// and the key state taken from the window's key events while it is the active window.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/KeyState.h"
#include "platform/MenuTemplate.h"
#include "platform/WindowSystem.h"
#include "platform/common/PresentCache.h"

namespace zavelle::platform::gtk {

class GtkWindowSystem : public WindowSystem, public KeyState {
  public:
    GtkWindowSystem() = default;
    ~GtkWindowSystem() override;

    bool create(const WindowSpec& spec, WindowListener* listener) override;
    bool exists() const override { return window_ != nullptr; }
    void pump() override;
    void clientSize(int& width, int& height) const override;
    void present(const std::uint8_t* pixels, int width, int height, int stride,
                 const ColourTable& colours, const PicturePlacement& placement) override;
    bool setFullScreen(bool on) override;
    bool isActive() const override;

    void showMenu(const Menu& menu) override;
    void updateMenuItem(const MenuItem& item) override;

    ButtonHandle createButton(const std::string& text, int x, int y, int width, int height,
                              bool multiline) override;
    void setButtonText(ButtonHandle button, const std::string& text) override;
    void moveButton(ButtonHandle button, int x, int y, int width, int height) override;

    // KeyState: down now or pressed since the last query, and only while in front.
    bool query(int virtualKey) override;
    bool mainWindowInFront() override { return isActive(); }

    GtkWindow* gtkWindow() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
    std::uint64_t paintCount() const { return paints_; }

    // The program is asked to end from outside (a termination signal): the window's
    // listener hears it as the close box, now or at the next pump, and open dialogs end.
    void requestEnd();
    bool endRequested() const { return endRequested_; }
    // Another window of the program (a dialog): focus going there is not focus lost.
    void watchFocus(GtkWindow* window);
    // Keys down now in the main window, by hardware code: a dialog opening leaves them alone
    // until released, and passes their release on here.
    bool keyHeld(guint16 code) const { return codesDown_.count(code) != 0; }
    void keyReleasedElsewhere(GdkEventKey* event);

  private:
    // The widget of a menu entry and the command its activation sends (0: a drop-down).
    struct MenuSlot {
        GtkWidget* item = nullptr;
        std::uint16_t id = 0;
        bool radio = false;
        GtkWindowSystem* owner = nullptr;
    };
    struct Button {
        GtkWidget* widget = nullptr;
        GtkWidget* label = nullptr;
        GdkRectangle place{};  // in the client area, in the core's units (see unit_)
        ButtonHandle handle = 0;
        GtkWindowSystem* owner = nullptr;
    };

    void buildMenu(GtkWidget* shell, const std::vector<MenuItem>& items);
    void renderItem(MenuSlot& slot, const MenuItem& item);
    void renderMark(MenuSlot& slot, bool checked);
    void keyEvent(GdkEventKey* event, bool down);
    void paintPicture(cairo_t* cr);
    void keepOwnSize(int width, int height);
    cairo_surface_t* directSurface(GdkWindow* target);
    void forgetKeys();
    void scheduleFocusCheck();
    void styleButtons(int scale);
    void updateUnit();
    GdkRectangle toolkitRect(const GdkRectangle& r) const;
    void fitCaption(Button* b);
    static gboolean checkFocus(gpointer self);

    static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void onActiveChanged(GObject*, GParamSpec*, gpointer self);
    static void onOtherActiveChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean onButtonEvent(GtkWidget*, GdkEventButton* event, gpointer self);
    static void onMenuActivate(GtkMenuItem*, gpointer slot);
    static void onButtonClicked(GtkButton*, gpointer button);
    static void onDropDown(GtkWidget* menu, gpointer self);
    static gboolean onButtonPlace(GtkOverlay*, GtkWidget* widget, GdkRectangle* place,
                                  gpointer self);
    static void onScaleFactor(GObject*, GParamSpec*, gpointer self);
    static void onCaptionStyle(GtkWidget*, gpointer button);

    WindowSpec spec_;
    WindowListener* listener_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    GtkWidget* overlay_ = nullptr;  // the client area: the picture's fixed, the buttons over it
    GtkWidget* client_ = nullptr;   // empty GtkFixed: the picture is drawn on it
    std::vector<MenuSlot*> slots_;  // the menu's widgets, in the order of its data
    std::vector<Button*> buttons_;  // handle = index + 1
    cairo_surface_t* picture_ = nullptr;
    PicturePlacement placement_;
    int placedUnit_ = 1;  // unit_ when placement_ was given
    bool fullScreen_ = false;
    bool iconified_ = false;
    bool maximizePending_ = false;  // a maximize was passed on, full screen not yet asked
    bool markingMenu_ = false;      // radio marks set by the program send no command
    bool endRequested_ = false;
    bool endDelivered_ = false;
    guint focusCheck_ = 0;  // a pending look at which window has the focus
    int buttonScale_ = 1;   // the panel captions' scale, in the core's units
    int buttonUnit_ = 1;    // ... of which this many make a toolkit pixel
    // Device pixels to one unit of the core's client area: 1 windowed (the toolkit's
    // pixels, each the screen's scale factor wide), the scale factor in full screen, so
    // that the core picks its whole factor in the screen's own pixels.
    int unit_ = 1;
    int dropDownsOpen_ = 0;  // drop-downs of the menu bar shown now
    int mouseX_ = 0, mouseY_ = 0;
    bool leftDown_ = false, rightDown_ = false;
    std::array<bool, 256> keyDown_{};
    std::array<bool, 256> keyPressed_{};
    std::set<guint16> codesDown_;
    std::uint64_t paints_ = 0;
    common::PresentCache cache_;         // what the window shows now
    cairo_surface_t* direct_ = nullptr;  // the window itself, for painting outside a draw
    GdkWindow* directWindow_ = nullptr;
    int directWidth_ = 0, directHeight_ = 0, directScale_ = 1;
};

}  // namespace zavelle::platform::gtk
