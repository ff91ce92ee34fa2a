#pragma once
// The desktop's main window on GTK 3: a fixed-size window with a menu bar, the picture
// painted from a palette-converted image, the panel's push buttons over its right part,
// and the key state taken from the window's key events while it is the active window.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/KeyState.h"
#include "platform/WindowSystem.h"
#include "ui/MenuModel.h"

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

    int menuItemCount(MenuHandle menu) const override;
    std::string menuItemText(MenuHandle menu, int position) const override;
    int menuItemId(MenuHandle menu, int position) const override;
    bool modifyMenuItem(MenuHandle menu, int position, std::uint16_t id,
                        const std::string& text) override;
    MenuHandle subMenu(MenuHandle menu, int position) const override;
    void drawMenuBar() override;

    ButtonHandle createButton(const std::string& text, int x, int y, int width, int height,
                              bool multiline) override;
    void setButtonText(ButtonHandle button, const std::string& text) override;
    void moveButton(ButtonHandle button, int x, int y, int width, int height) override;

    // KeyState: down now or pressed since the last query, and only while in front.
    bool query(int virtualKey) override;
    bool mainWindowInFront() override { return isActive(); }

    GtkWindow* gtkWindow() const { return GTK_WINDOW(window_); }
    std::uint64_t paintCount() const { return paints_; }

  private:
    // The widget of a menu entry and what its activation names.
    struct MenuSlot {
        GtkWidget* item = nullptr;
        MenuHandle menu = kNoMenu;
        int position = 0;
        GtkWindowSystem* owner = nullptr;
    };
    struct Button {
        GtkWidget* widget = nullptr;
        GtkWidget* label = nullptr;
        ButtonHandle handle = 0;
        GtkWindowSystem* owner = nullptr;
    };

    void buildMenu(GtkWidget* shell, MenuHandle menu);
    MenuSlot* slot(MenuHandle menu, int position);
    void keyEvent(GdkEventKey* event, bool down);
    void paintPicture(cairo_t* cr);
    void keepOwnSize(int width, int height);
    cairo_surface_t* directSurface(GdkWindow* target);
    void forgetKeys();

    static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void onActiveChanged(GObject*, GParamSpec*, gpointer self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean onButtonEvent(GtkWidget*, GdkEventButton* event, gpointer self);
    static void onMenuActivate(GtkMenuItem*, gpointer slot);
    static void onButtonClicked(GtkButton*, gpointer button);

    WindowSpec spec_;
    WindowListener* listener_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    GtkWidget* client_ = nullptr;  // GtkFixed: the picture is drawn on it, buttons sit in it
    ui::MenuModel menu_;           // what the entries say and send
    std::vector<std::vector<MenuSlot*>> slots_;   // their widgets, by handle and position
    std::vector<Button*> buttons_;                // handle = index + 1
    cairo_surface_t* picture_ = nullptr;
    PicturePlacement placement_;
    bool fullScreen_ = false;
    bool iconified_ = false;
    bool maximizePending_ = false;  // a maximize was passed on, full screen not yet asked
    int mouseX_ = 0, mouseY_ = 0;
    bool leftDown_ = false, rightDown_ = false;
    std::array<bool, 256> keyDown_{};
    std::array<bool, 256> keyPressed_{};
    std::uint64_t paints_ = 0;
    std::vector<std::uint8_t> shownIndices_;  // what the window shows now, as indices
    ColourTable shownColours_{};
    cairo_surface_t* direct_ = nullptr;  // the window itself, for painting outside a draw
    GdkWindow* directWindow_ = nullptr;
    int directWidth_ = 0, directHeight_ = 0;
};

}  // namespace zavelle::platform::gtk
