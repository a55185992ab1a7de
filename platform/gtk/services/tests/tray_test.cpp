/*
 * Tests the XEmbed status icon from make_status_icon on a live X display with a tray host. The
 * fixture builds a red 22x22 icon with a four-entry menu and waits until the host has embedded it
 * and stopped moving it. Tests then drive the real pointer with xdotool. They observe the results
 * through the handler events and activated ids the fixture records, screen pixels sampled at the
 * icon's centre, and the labels in this process's mapped popup windows. Every wait goes through
 * spin_until so GTK keeps dispatching while the test polls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_app.hpp"
#include "tray.hpp"

// Xlib last: its None and Status macros clash with the headers above.
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

namespace drovika::platform::gtk {
namespace {

using testing::kAnswerLimit;
using testing::spin_until;
using namespace std::chrono_literals;

// side 22 gives 484 opaque pixels, 1936 bytes.
RgbaImage solid(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image{side, side, {}};
  for (std::uint32_t i = 0; i < side * side; ++i)
    image.pixels.insert(image.pixels.end(), {r, g, b, 255});
  return image;
}

// Runs synchronously and requires exit status 0. A failed ASSERT here returns only from this
// helper; the calling test goes on.
void xdotool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  ASSERT_EQ(status, 0);
}

struct Point {
  int x = 0;
  int y = 0;
};

// The tray icon's embedded window, once the tray host has embedded and mapped it.
std::optional<Point> embedded_icon_center() {
  // If several plugs qualify, the last one in the list wins. The centre is the window's root
  // origin plus half its allocation.
  std::optional<Point> center;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    // Until the tray has sized it, the plug is one pixel wide.
    if (!GTK_IS_PLUG(widget) || !gtk_plug_get_embedded(GTK_PLUG(widget)) ||
        !gtk_widget_get_mapped(widget) || gtk_widget_get_allocated_width(widget) < 8) {
      continue;
    }
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    center = Point{x + gtk_widget_get_allocated_width(widget) / 2,
                   y + gtk_widget_get_allocated_height(widget) / 2};
  }
  g_list_free(toplevels);
  return center;
}

// The icon's centre once the tray has stopped moving it: trayer re-lays out its panel as icons
// arrive, so an early position can be stale.
std::optional<Point> settled_icon_center() {
  std::optional<Point> last;
  auto stable_since = std::chrono::steady_clock::now();
  // Any move, or a vanished icon, restarts the clock. The centre counts once it has stayed
  // unchanged for more than 300 ms, and nullopt is returned if that never happens within
  // kAnswerLimit.
  const bool settled = spin_until(
      [&] {
        const auto now = embedded_icon_center();
        const auto moment = std::chrono::steady_clock::now();
        if (!now || !last || now->x != last->x || now->y != last->y) {
          last = now;
          stable_since = moment;
          return false;
        }
        return moment - stable_since > 300ms;
      },
      kAnswerLimit);
  return settled ? last : std::nullopt;
}

// The colour the screen shows at a point, as 0xRRGGBB.
guint32 screen_colour(Point point) {
  GdkPixbuf* pixel =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), point.x, point.y, 1, 1);
  // A failed capture reads as 0, the same as a black pixel.
  if (!pixel) return 0;
  const guint8* p = gdk_pixbuf_read_pixels(pixel);
  // Bytes 0 to 2 are R, G and B, so red 255,0,0 becomes 0xff0000.
  const guint32 colour = (guint32{p[0]} << 16) | (guint32{p[1]} << 8) | p[2];
  g_object_unref(pixel);
  return colour;
}

// Visits a parent before its children, so widgets come out in container order. The menu tests rely
// on this for label order and for the item index.
void collect_widgets(GtkWidget* widget, GType type, std::vector<GtkWidget*>& found) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) {
      collect_widgets(GTK_WIDGET(child->data), type, found);
    }
    g_list_free(children);
  }
}

// Widgets of a type inside our mapped popup windows (menus and tooltips).
std::vector<GtkWidget*> in_open_popups(GType type) {
  std::vector<GtkWidget*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
        gtk_widget_get_mapped(GTK_WIDGET(window))) {
      collect_widgets(GTK_WIDGET(window), type, found);
    }
  }
  g_list_free(toplevels);
  return found;
}

std::vector<std::string> open_menu_texts() {
  std::vector<std::string> texts;
  for (GtkWidget* item : in_open_popups(GTK_TYPE_MENU_ITEM)) {
    texts.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  }
  return texts;
}

std::vector<std::string> open_tooltip_texts() {
  std::vector<std::string> texts;
  // Every label in any open popup counts, including menu item labels while a menu is open.
  for (GtkWidget* label : in_open_popups(GTK_TYPE_LABEL)) {
    texts.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
  }
  return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class StatusIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrayIconOptions options;
    options.id = "drovika-merchant";
    options.tooltip = "Drovika Merchant";
    options.icon = solid(22, 255, 0, 0);
    options.menu.items = {{"show_app", "Ouvrir Drovika", true, ""},
                          {"toggle_floating", "Afficher / masquer les boutons", true, ""},
                          {"reset_floating", "Replacer les fenêtres", true, ""},
                          {"quit", "Quitter", true, ""}};
    // Each event also checks that the handler was given this icon.
    options.handler = [this](TrayIcon& icon, const TrayEvent& event) {
      EXPECT_EQ(icon.id(), "drovika-merchant");
      events_.push_back(event);
    };
    auto icon = make_status_icon(std::move(options),
                                 [this](const std::string& id) { activated_.push_back(id); });
    ASSERT_TRUE(icon.is_ok()) << icon.error().message;
    icon_ = *icon;
    // SetUp fails unless the host embeds the icon and it settles within kAnswerLimit.
    const auto center = settled_icon_center();
    ASSERT_TRUE(center.has_value()) << "the tray never embedded the icon";
    center_ = *center;
  }

  void TearDown() override {
    icon_.reset();
    // Lets the main loop process the removal for 100 ms before the next test creates its icon.
    spin_until([] { return false; }, 100ms);
  }

  bool saw(TrayEvent::Button button, TrayEvent::ButtonState state) const {
    return std::any_of(events_.begin(), events_.end(), [&](const TrayEvent& event) {
      return event.kind == TrayEvent::Kind::Click && event.button == button && event.state == state;
    });
  }

  TrayHandle icon_;
  Point center_;
  std::vector<TrayEvent> events_;
  std::vector<std::string> activated_;
};

TEST_F(StatusIconTest, ShowsTheIconImageAndChangesItOnlyForAValidImage) {
  ASSERT_TRUE(spin_until([&] { return screen_colour(center_) == 0xff0000; }, kAnswerLimit))
      << std::hex << screen_colour(center_);
  ASSERT_TRUE(icon_->set_icon(solid(22, 0, 0, 255)).is_ok());
  ASSERT_TRUE(spin_until([&] { return screen_colour(center_) == 0x0000ff; }, kAnswerLimit));
  // 7 bytes against the 1936 that 22x22 needs: the image is refused, and 200 ms later the screen
  // still shows blue.
  EXPECT_FALSE(icon_->set_icon(RgbaImage{22, 22, std::vector<std::uint8_t>(7)}).is_ok());
  spin_until([] { return false; }, 200ms);
  EXPECT_EQ(screen_colour(center_), 0x0000ffu);
}

TEST_F(StatusIconTest, ALeftClickReportsPressAndReleaseAndOpensNoMenu) {
  xdotool({"mousemove", std::to_string(center_.x), std::to_string(center_.y), "click", "1"});
  ASSERT_TRUE(spin_until([&] { return saw(TrayEvent::Button::Left, TrayEvent::ButtonState::Up); },
                         kAnswerLimit));
  EXPECT_TRUE(saw(TrayEvent::Button::Left, TrayEvent::ButtonState::Down));
  // A fixed pause gives a wrongly opened menu time to appear.
  spin_until([] { return false; }, 300ms);
  EXPECT_TRUE(open_menu_texts().empty());
}

TEST_F(StatusIconTest, ADoubleClickIsOneClickThenADoubleClick) {
  // Two left clicks 80 ms apart. The test waits for the double-click release, then pauses so late
  // events are counted too.
  xdotool({"mousemove", std::to_string(center_.x), std::to_string(center_.y), "click", "--repeat",
           "2", "--delay", "80", "1"});
  const auto count = [&](TrayEvent::Kind kind, TrayEvent::ButtonState state) {
    return std::count_if(events_.begin(), events_.end(), [&](const TrayEvent& event) {
      return event.kind == kind && event.button == TrayEvent::Button::Left && event.state == state;
    });
  };
  ASSERT_TRUE(spin_until(
      [&] { return count(TrayEvent::Kind::DoubleClick, TrayEvent::ButtonState::Up) == 1; },
      kAnswerLimit));
  spin_until([] { return false; }, 300ms);
  // Only the first release is a click: the toggle acts once.
  EXPECT_EQ(count(TrayEvent::Kind::Click, TrayEvent::ButtonState::Up), 1);
  EXPECT_EQ(count(TrayEvent::Kind::DoubleClick, TrayEvent::ButtonState::Down), 1);
}

TEST_F(StatusIconTest, ARightClickOpensTheMenuInOrderAndReportsTheChosenItem) {
  xdotool({"mousemove", std::to_string(center_.x), std::to_string(center_.y), "click", "3"});
  ASSERT_TRUE(spin_until([] { return open_menu_texts().size() == 4; }, kAnswerLimit));
  EXPECT_TRUE(saw(TrayEvent::Button::Right, TrayEvent::ButtonState::Down));
  EXPECT_EQ(open_menu_texts(),
            (std::vector<std::string>{"Ouvrir Drovika", "Afficher / masquer les boutons",
                                      "Replacer les fenêtres", "Quitter"}));

  // Index 2 is the third entry, reset_floating. Its allocation is relative to its GdkWindow, whose
  // root origin is added to click the item's centre.
  GtkWidget* item = in_open_popups(GTK_TYPE_MENU_ITEM)[2];
  GtkAllocation allocation;
  gtk_widget_get_allocation(item, &allocation);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
  xdotool({"mousemove", std::to_string(x + allocation.x + allocation.width / 2),
           std::to_string(y + allocation.y + allocation.height / 2), "click", "1"});
  ASSERT_TRUE(spin_until([&] { return !activated_.empty(); }, kAnswerLimit));
  EXPECT_EQ(activated_, std::vector<std::string>{"reset_floating"});
  EXPECT_TRUE(spin_until([] { return open_menu_texts().empty(); }, kAnswerLimit));
}

// The pointer stays on the icon: GTK drops a tooltip that is due when the pointer comes back
// just as its quick re-show after a hidden tooltip ends, until the pointer moves again.
TEST_F(StatusIconTest, TheTooltipFollowsSetTooltip) {
  xdotool({"mousemove", std::to_string(center_.x), std::to_string(center_.y)});
  ASSERT_TRUE(
      spin_until([] { return contains(open_tooltip_texts(), "Drovika Merchant"); }, kAnswerLimit));
  ASSERT_TRUE(icon_->set_tooltip("Marchand du Sahel").is_ok());
  EXPECT_TRUE(
      spin_until([] { return contains(open_tooltip_texts(), "Marchand du Sahel"); }, kAnswerLimit));
  EXPECT_FALSE(contains(open_tooltip_texts(), "Drovika Merchant"));
  // Moving the pointer off the icon must close the tooltip.
  xdotool({"mousemove", "5", "900"});
  EXPECT_TRUE(spin_until([] { return open_tooltip_texts().empty(); }, kAnswerLimit));
}

TEST_F(StatusIconTest, TheIconLeavesTheTrayWithItsHandle) {
  icon_.reset();
  // After the reset, no embedded, mapped and sized plug may remain.
  EXPECT_TRUE(spin_until([] { return !embedded_icon_center().has_value(); }, kAnswerLimit));
}

TEST(StatusIcon, RefusesAnIconWithoutIdOrWithInconsistentPixels) {
  TrayIconOptions options;
  options.id = "x";
  // A 4x4 image needs 64 bytes and gets 3. The second case keeps the valid pixels but clears the
  // id.
  options.icon = RgbaImage{4, 4, std::vector<std::uint8_t>(3)};
  EXPECT_FALSE(make_status_icon(options, nullptr).is_ok());
  options.id.clear();
  options.icon = solid(4, 1, 2, 3);
  EXPECT_FALSE(make_status_icon(options, nullptr).is_ok());
}

}  // namespace
}  // namespace drovika::platform::gtk
