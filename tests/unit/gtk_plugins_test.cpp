// Toolkit-level tests of the plugins: the GTK save dialog and the file manager call over
// D-Bus. They need a display and dbus-daemon; tests/e2e/cases/plugins-gtk.sh runs them
// under Xvfb, and without a display the dialog tests skip.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/gobject_ptr.hpp"
#include "shell/plugins/dialog.hpp"
#include "shell/plugins/file_manager.hpp"
#include "shell/plugins/published.hpp"
#include "shell/plugins/unsaved_work.hpp"
#include "shell/windows/close_guard.hpp"
#include "shell/windows/theme.hpp"

namespace {
namespace fs = std::filesystem;
using namespace brevino::shell;
using namespace brevino::shell::plugins;

// Each of 50 rounds drains every pending event without blocking and then sleeps 2000 µs. One pump
// therefore waits at least 100 ms, which gives asynchronous work such as showing a dialog or
// checking a name time to finish.
void pump() {
  for (int i = 0; i < 50; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// The visible toplevels of one type.
std::vector<GtkWidget*> shown(GType type) {
  std::vector<GtkWidget*> out;
  // The list is new, but its windows carry no extra reference, so only the list itself is freed.
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      out.push_back(GTK_WIDGET(l->data));
  g_list_free(tops);
  return out;
}
std::vector<GtkWidget*> chooser_dialogs() { return shown(GTK_TYPE_FILE_CHOOSER_DIALOG); }
std::vector<GtkWidget*> questions() { return shown(GTK_TYPE_MESSAGE_DIALOG); }

bool filter_takes(GtkFileFilter* filter, const char* name) {
  // Only the display name is filled in, so only name rules such as the "mp4" pattern can match;
  // "a.mp4" passes and "a.webm" does not.
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

// Without a display every test skips. Each process gets its own folder named by pid. TearDown
// destroys any chooser left open so that a failed test cannot leave one for the next, and it
// removes the folder while ignoring errors.
class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    dir_ = fs::temp_directory_path() / ("brevino-dialog-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (GtkWidget* d : chooser_dialogs()) gtk_widget_destroy(d);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  struct Answers {
    int count = 0;
    std::optional<std::string> path;
  };
  // The dialog the video saver asks for, in this test's folder; null unless exactly one shows.
  GtkWidget* open_video_dialog(Answers& answers) {
    // The path supplies both the chooser's starting folder (dir_) and its suggested name; the
    // single filter is "Video" taking "mp4".
    SaveDialogRequest request{std::nullopt, (dir_ / "Brevino 2026-03-05 14-07-09.mp4").string(), {{"Video", {"mp4"}}}};
    gtk_save_dialog(request, nullptr, [&answers](std::optional<std::string> p) {
      ++answers.count;
      answers.path = std::move(p);
    });
    pump();
    const auto dialogs = chooser_dialogs();
    // Zero or several open choosers both give null, so a chooser left over from earlier fails the
    // caller's assertion.
    return dialogs.size() == 1 ? dialogs[0] : nullptr;
  }
  fs::path dir_;
};

TEST_F(SaveDialog, StartsInTheDefaultFolderWithItsNameAndFiltersAndAnswersTheChoice) {
  Answers answers;
  GtkWidget* dialog = open_video_dialog(answers);
  ASSERT_TRUE(dialog);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  // The overwrite question is the shell's own, about the name written (below).
  EXPECT_FALSE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  GCharPtr name(gtk_file_chooser_get_current_name(chooser));
  EXPECT_STREQ(name.get(), "Brevino 2026-03-05 14-07-09.mp4");
  GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
  ASSERT_TRUE(folder);
  EXPECT_EQ(fs::path(folder.get()), dir_);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  auto* filter = GTK_FILE_FILTER(filters->data);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Video");
  EXPECT_TRUE(filter_takes(filter, "a.mp4"));
  EXPECT_FALSE(filter_takes(filter, "a.webm"));
  g_slist_free(filters);
  EXPECT_EQ(answers.count, 0);  // nothing is answered before the user does

  // The chooser checks the chosen name asynchronously before it lets the answer through.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Up to 40 pumps wait for the chooser's asynchronous check to let the answer through, and a
  // final pump lets the chooser's destruction be seen.
  for (int i = 0; i < 40 && answers.count == 0; ++i) pump();
  pump();
  EXPECT_EQ(answers.count, 1);
  EXPECT_EQ(answers.path, (dir_ / "Brevino 2026-03-05 14-07-09.mp4").string());
  EXPECT_TRUE(chooser_dialogs().empty());
}

TEST_F(SaveDialog, CancelAndClosingTheWindowAnswerNoneOnce) {
  for (const bool close_window : {false, true}) {
    int answers = 0;
    // got starts as "unset", so an answer of none can be told apart from no answer at all.
    std::optional<std::string> got = "unset";
    // There are no filters and the suggestion is a bare name, yet the chooser still shows that
    // name.
    gtk_save_dialog(SaveDialogRequest{std::nullopt, std::string("name only.webm"), {}}, nullptr,
                    [&](std::optional<std::string> p) {
                      ++answers;
                      got = std::move(p);
                    });
    pump();
    const auto dialogs = chooser_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    GCharPtr name(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialogs[0])));
    EXPECT_STREQ(name.get(), "name only.webm");
    // Both ways out must answer exactly once with none and leave no chooser, so that the next
    // round finds exactly one.
    if (close_window)
      gtk_window_close(GTK_WINDOW(dialogs[0]));
    else
      gtk_dialog_response(GTK_DIALOG(dialogs[0]), GTK_RESPONSE_CANCEL);
    pump();
    EXPECT_EQ(answers, 1) << close_window;
    EXPECT_EQ(got, std::nullopt) << close_window;
    EXPECT_TRUE(chooser_dialogs().empty());
  }
}

std::string question_text(GtkWidget* question) {
  gchar* raw = nullptr;
  // g_object_get hands back a newly allocated copy, which GCharPtr frees; an unset text gives "".
  g_object_get(question, "text", &raw, nullptr);
  GCharPtr text(raw);
  return text ? text.get() : "";
}

void touch(const fs::path& p) { std::fclose(std::fopen(p.c_str(), "w")); }

// A bare name gets the take's extension before the chooser answers, and the overwrite
// question, when there is one, names that file: never the name as typed.
TEST_F(SaveDialog, ABareNameGetsTheExtensionAndTheQuestionNamesTheFileWritten) {
  struct Row {
    const char* typed;
    std::vector<const char*> existing;
    bool asked;
  };
  // Take the second row: only "take" exists, but the file written is take.mp4, so nobody is asked.
  // In the third row take.mp4 exists, so the question appears even though "take" was typed.
  const Row rows[] = {
      {"take", {}, false},
      {"take", {"take"}, false},  // "take" is not what is written
      {"take", {"take.mp4"}, true},
      {"take.mp4", {"take.mp4"}, true},
  };
  for (const auto& row : rows) {
    for (const char* f : row.existing) touch(dir_ / f);
    Answers answers;
    GtkWidget* dialog = open_video_dialog(answers);
    ASSERT_TRUE(dialog);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), row.typed);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // The wait stops as soon as either an answer arrives or a question shows.
    for (int i = 0; i < 40 && answers.count == 0 && questions().empty(); ++i) pump();
    if (row.asked) {
      ASSERT_EQ(questions().size(), 1u) << row.typed;
      EXPECT_NE(question_text(questions()[0]).find("\u201ctake.mp4\u201d"), std::string::npos)
          << question_text(questions()[0]);
      // Declined: back in the chooser, nothing answered; accepted the second time.
      gtk_dialog_response(GTK_DIALOG(questions()[0]), GTK_RESPONSE_CANCEL);
      pump();
      EXPECT_TRUE(questions().empty());
      EXPECT_EQ(chooser_dialogs().size(), 1u);
      EXPECT_EQ(answers.count, 0);
      // After the question is declined, the chooser stays usable: accepting again brings the
      // question back, and accepting that lets the answer through.
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      for (int i = 0; i < 40 && questions().empty(); ++i) pump();
      ASSERT_EQ(questions().size(), 1u);
      gtk_dialog_response(GTK_DIALOG(questions()[0]), GTK_RESPONSE_ACCEPT);
      pump();
    } else {
      EXPECT_TRUE(questions().empty()) << row.typed;
    }
    EXPECT_EQ(answers.count, 1) << row.typed;
    EXPECT_EQ(answers.path, (dir_ / "take.mp4").string()) << row.typed;
    EXPECT_TRUE(chooser_dialogs().empty());
    EXPECT_TRUE(questions().empty());
    // The folder is emptied between rows so that files from one row cannot raise a question in the
    // next.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
  }
}

// A chooser over a window whose page goes (its web process lost, the next document
// committed) closes and answers none, once, also with the replace question open over it;
// the view's other loads and the shell's own ending of its process at teardown leave it
// open, and once it is gone the view's signals reach nothing.
TEST_F(SaveDialog, AChooserOverAPageThatGoesClosesAndAnswersNone) {
  enum class Went { still_loading, ended_by_the_shell, lost, committed, lost_while_asked };
  const struct {
    const char* why;
    Went went;
  } cases[] = {
      {"a load that commits nothing yet", Went::still_loading},
      {"its web process ended by the shell at teardown", Went::ended_by_the_shell},
      {"its web process lost", Went::lost},
      {"a new document committed", Went::committed},
      {"lost while the replace question is open", Went::lost_while_asked},
  };
  // The test emits the view's signals directly instead of loading pages or ending processes, which
  // drives the dialog's reactions without a real web process.
  const auto go = [](WebKitWebView* view, Went went) {
    if (went == Went::committed)
      g_signal_emit_by_name(view, "load-changed", WEBKIT_LOAD_COMMITTED);
    else if (went == Went::still_loading)
      g_signal_emit_by_name(view, "load-changed", WEBKIT_LOAD_STARTED);
    else if (went == Went::ended_by_the_shell)
      g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    else
      g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
  };
  for (const auto& c : cases) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    Answers answers;
    // take.mp4 already exists, so accepting in the lost_while_asked case raises the replace
    // question.
    touch(dir_ / "take.mp4");
    SaveDialogRequest request{std::nullopt, (dir_ / "take.mp4").string(), {{"Video", {"mp4"}}}};
    gtk_save_dialog(request, GTK_WINDOW(window), [&answers](std::optional<std::string> p) {
      ++answers.count;
      answers.path = std::move(p);
    });
    pump();
    ASSERT_EQ(chooser_dialogs().size(), 1u) << c.why;
    if (c.went == Went::lost_while_asked) {
      gtk_dialog_response(GTK_DIALOG(chooser_dialogs()[0]), GTK_RESPONSE_ACCEPT);
      for (int i = 0; i < 40 && questions().empty(); ++i) pump();
      ASSERT_EQ(questions().size(), 1u) << c.why;
    }
    go(view, c.went);
    pump();
    // Only a load that has merely started and the shell's own ending of the process leave the
    // chooser open; every other case closes it with one answer of none.
    const bool stays = c.went == Went::still_loading || c.went == Went::ended_by_the_shell;
    EXPECT_EQ(chooser_dialogs().size(), stays ? 1u : 0u) << c.why;
    EXPECT_TRUE(questions().empty()) << c.why;
    EXPECT_EQ(answers.count, stays ? 0 : 1) << c.why;
    EXPECT_EQ(answers.path, std::nullopt) << c.why;
    // Once the chooser is destroyed, a further loss and commit must not change the count, so
    // nothing is left connected to the view's signals.
    for (GtkWidget* d : chooser_dialogs()) gtk_widget_destroy(d);
    pump();
    go(view, Went::lost);
    go(view, Went::committed);
    pump();
    EXPECT_EQ(answers.count, stays ? 0 : 1) << c.why;
    gtk_widget_destroy(window);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
  }
}

// ---- the desktop's colour scheme ----

TEST(ColorScheme, OneIsDarkTwoIsLightAnythingElseNoPreference) {
  // g_variant_ref_sink turns each floating value into an owned reference, which the loop releases
  // after the check.
  const auto u = [](guint32 v) { return g_variant_ref_sink(g_variant_new_uint32(v)); };
  const auto wrapped = [](GVariant* v) { return g_variant_ref_sink(g_variant_new_variant(v)); };
  const struct {
    GVariant* value;
    std::optional<bool> dark;
  } rows[] = {
      {u(1), true},
      {u(2), false},
      {u(0), std::nullopt},
      {u(3), std::nullopt},
      {wrapped(g_variant_new_uint32(1)), true},                          // ReadOne's answer
      {wrapped(g_variant_new_variant(g_variant_new_uint32(2))), false},  // the older Read's
      {g_variant_ref_sink(g_variant_new_int32(1)), std::nullopt},
      {g_variant_ref_sink(g_variant_new_string("dark")), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& row : rows) {
    // Only uint32 1 and 2 decide, even when wrapped one or two variants deep. A signed 1, a string
    // or null give no preference.
    EXPECT_EQ(prefers_dark(row.value), row.dark) << (row.value ? g_variant_print(row.value, TRUE) : "null");
    if (row.value) g_variant_unref(row.value);
  }
}

// ---- the file manager over D-Bus ----

constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
    "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
    "</method></interface></node>";

// Records the URI list of each ShowItems call in the order the calls arrive.
struct FakeFileManager {
  std::vector<std::vector<std::string>> calls;
};

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer data) {
  // The "&s" formats borrow strings from params, so each URI is copied before iteration ends.
  // Every method is answered with an empty result, not only ShowItems.
  auto* fm = static_cast<FakeFileManager*>(data);
  if (std::string(method) == "ShowItems") {
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(params, "(as&s)", &iter, &startup);
    std::vector<std::string> uris;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(iter);
    fm->calls.push_back(std::move(uris));
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Runs the blocking call on a thread while this thread serves the fake file manager.
brevino::Status call_served(const std::vector<std::string>& paths) {
  // The fake's method calls are dispatched on this thread's default main context, so this thread
  // must iterate it while the worker blocks in show_in_file_manager. done is atomic because the
  // worker writes it.
  std::atomic<bool> done{false};
  brevino::Status result = brevino::ok_status();
  std::thread t([&] {
    result = show_in_file_manager(paths);
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  t.join();
  return result;
}

TEST(FileManager, ShowItemsGetsTheFileUrisAndAMissingFileManagerIsAnError) {
  // A private session bus is started for the test, so the file manager name starts unowned.
  GTestDBus* test_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(test_bus);
  {
    GError* raw = nullptr;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    ASSERT_TRUE(bus) << (error ? error->message : "");

    // No one owns the file manager name yet, so the call must fail with that message.
    const auto nobody = call_served({"/tmp/x.mp4"});
    ASSERT_FALSE(nobody.ok());
    EXPECT_NE(nobody.error().message.find("the file manager did not show the item"), std::string::npos);

    FakeFileManager fm;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    // The vtable is static because it must outlive the registration that points to it.
    static const GDBusInterfaceVTable vtable{&on_method, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(bus.get(), "/org/freedesktop/FileManager1",
                                                           node->interfaces[0], &vtable, &fm, nullptr, nullptr);
    bool named = false;
    const guint owner = g_bus_own_name_on_connection(
        bus.get(), "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, &named, nullptr);
    // The test waits up to 2000 iterations of 1 ms for the name-acquired callback before any call
    // may reach the fake.
    for (int i = 0; i < 2000 && !named; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    ASSERT_TRUE(named);

    const auto shown = call_served({"/tmp/a b.mp4", "/tmp/Zoë.webm"});
    EXPECT_TRUE(shown.ok()) << shown.error().message;
    ASSERT_EQ(fm.calls.size(), 1u);
    // Paths become file URIs with a space as %20 and the UTF-8 bytes of ë as %C3%AB.
    EXPECT_EQ(fm.calls[0], (std::vector<std::string>{"file:///tmp/a%20b.mp4", "file:///tmp/Zo%C3%AB.webm"}));

    // The name is released, then the object is unregistered and its node info freed, all before
    // the bus goes down.
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus.get(), object);
    g_dbus_node_info_unref(node);
  }
  g_test_dbus_down(test_bus);
  g_object_unref(test_bus);
}

}  // namespace

// A close while a take is not saved: the question, its answers, and when it ends.
namespace close_question {

struct Guarded {
  bool unsaved = true;
  std::optional<int> ended;
  int given_up = 0;
  // The hooks read unsaved at call time, record the exit code and count give-ups; the guard is
  // declared after the fields they use.
  CloseGuard guard{
      CloseGuard::Hooks{[this] { return unsaved; }, [this](int code) { ended = code; }, [this] { ++given_up; }}};
};

std::vector<GtkWidget*> asked() {
  // Only message dialogs named kCloseQuestionName count, so the save dialog's replace question is
  // never mistaken for the close question.
  std::vector<GtkWidget*> out;
  for (GtkWidget* q : questions())
    if (g_strcmp0(gtk_widget_get_name(q), kCloseQuestionName) == 0) out.push_back(q);
  return out;
}

std::string text_of(GtkWidget* q, const char* property) {
  gchar* raw = nullptr;
  g_object_get(q, property, &raw, nullptr);
  GCharPtr text(raw);
  return text ? text.get() : "";
}

enum class Then { kNothing, kWait, kGiveUp, kDismiss };

// Take WaitHoldsWhileUnsaved: a question shows and the answer is wait. The take is never saved, so
// the program does not end and nothing is given up.
struct Case {
  const char* name;
  bool unsaved;      // at the close
  Then answer;       // what the user does
  bool saved_later;  // the take is saved afterwards
  bool question;     // a question showed
  bool ends;         // the program ends in the end
  int given_up;      // what was under way was stopped
};

class CloseQuestion : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    for (GtkWidget* q : asked()) gtk_widget_destroy(q);
  }
};

TEST_P(CloseQuestion, AsksOnlyWhileATakeIsUnsavedAndEndsAsAnswered) {
  const Case& c = GetParam();
  Guarded g;
  g.unsaved = c.unsaved;
  // 7 is the exit code the guard must hand to the end hook, which later asserts it unchanged.
  g.guard.request(7, nullptr, nullptr);
  pump();
  const auto shown_now = asked();
  ASSERT_EQ(shown_now.size(), c.question ? 1u : 0u);
  if (c.question) {
    GtkWidget* q = shown_now[0];
    const CloseTexts english = english_close_texts();
    EXPECT_EQ(text_of(q, "text"), english.question);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(q)));
    EXPECT_FALSE(g.ended) << "ended while the take is not saved and nobody answered";
    // A second close while it asks: the same one question.
    g.guard.request(7, nullptr, nullptr);
    pump();
    EXPECT_EQ(asked().size(), 1u);
    // kNothing maps to 0, and the check below skips the response for it.
    const int response = c.answer == Then::kWait      ? kCloseWait
                         : c.answer == Then::kGiveUp  ? kCloseGiveUp
                         : c.answer == Then::kDismiss ? GTK_RESPONSE_DELETE_EVENT
                                                      : 0;
    if (response) gtk_dialog_response(GTK_DIALOG(q), response);
    pump();
    if (c.answer == Then::kWait) {
      ASSERT_EQ(asked().size(), 1u) << "a wait shows that it waits";
      EXPECT_EQ(text_of(q, "text"), english.waiting);
      EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(q))) << "a wait must leave the save dialog and the window usable";
      EXPECT_FALSE(gtk_widget_get_visible(gtk_dialog_get_widget_for_response(GTK_DIALOG(q), kCloseWait)));
      EXPECT_TRUE(gtk_widget_get_visible(gtk_dialog_get_widget_for_response(GTK_DIALOG(q), kCloseGiveUp)));
      EXPECT_FALSE(g.ended);
    }
  }
  if (c.saved_later) {
    g.unsaved = false;
    for (int i = 0; i < 4; ++i) pump();  // past the guard's look at it
  }
  EXPECT_EQ(g.ended.has_value(), c.ends);
  if (c.ends) {
    EXPECT_EQ(*g.ended, 7);
    EXPECT_TRUE(asked().empty());
  }
  EXPECT_EQ(g.given_up, c.given_up);
  // Dismissal calls the close off: with the take saved afterwards the program still does not end,
  // and no question is left.
  if (c.answer == Then::kDismiss) {
    EXPECT_TRUE(asked().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Closes, CloseQuestion,
    ::testing::Values(Case{"NothingUnsavedEndsAtOnce", false, Then::kNothing, false, false, true, 0},
                      Case{"SavedBeforeAnyAnswerEnds", true, Then::kNothing, true, true, true, 0},
                      Case{"NoAnswerKeepsItOpen", true, Then::kNothing, false, true, false, 0},
                      Case{"WaitEndsOnceSaved", true, Then::kWait, true, true, true, 0},
                      Case{"WaitHoldsWhileUnsaved", true, Then::kWait, false, true, false, 0},
                      Case{"GiveUpEndsAtOnceAndStopsTheWrites", true, Then::kGiveUp, false, true, true, 1},
                      Case{"DismissedCallsTheCloseOff", true, Then::kDismiss, true, true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// What the shell sees as unsaved: a save dialog from the request until it answers, and a
// write from its dispatch (the body has left the upload table then) until it has run.
struct Handle : AppHandle {
  // Tasks are stored instead of run, so the test can look at the counts between dispatch and run;
  // context throws so that any use of it fails loudly.
  std::vector<std::function<void()>> spawned;
  ManagedState managed;
  void exit(int) override {}
  void spawn(std::function<void()> task) override { spawned.push_back(std::move(task)); }
  ManagedState& state() override { return managed; }
  const brevino::config::AppContext& context() const override { throw std::logic_error("no context"); }
};

Invocation invocation(Handle& app, const std::string& command, Json args, std::optional<IpcReply>& got) {
  IpcRequest r;
  r.command = "plugin:x|" + command;
  r.args = std::move(args);
  r.window_label = "main";
  // The Responder's second function runs what it is given at once, so replies arrive synchronously
  // in got.
  return Invocation(std::move(r),
                    Responder([&got](IpcReply reply) { got = std::move(reply); }, [](std::function<void()> f) { f(); }),
                    &app, command);
}

TEST(Unsaved, ASaveDialogCountsUntilItAnswers) {
  Handle app;
  Plugin p = dialog();
  ASSERT_TRUE(p.setup(app));
  SaveAnswer held;
  // The dialog is replaced by one that only keeps its answer, so nothing shows and the test
  // answers when it chooses.
  app.state().try_get<SaveDialogSlot>()->replace(
      [&held](const SaveDialogRequest&, GtkWindow*, SaveAnswer answer) { held = std::move(answer); });
  std::optional<IpcReply> got;
  auto inv = invocation(app, "save", Json{{"options", Json::object()}}, got);
  // The counts are compared to their value before the call rather than to zero.
  const std::size_t before = unsaved_count(Unsaved::kSaveDialog);
  ASSERT_TRUE(p.invoke_handler(inv));
  EXPECT_EQ(unsaved_count(Unsaved::kSaveDialog), before + 1);
  ASSERT_TRUE(held);
  // An answer of none still lowers the count and still produces a reply.
  held(std::nullopt);
  EXPECT_EQ(unsaved_count(Unsaved::kSaveDialog), before);
  EXPECT_TRUE(got.has_value());
}

TEST(Unsaved, AWriteCountsFromItsDispatchUntilItHasRun) {
  Handle app;
  Plugin p = plugins::fs();
  ASSERT_TRUE(p.setup(app));
  std::optional<IpcReply> got;
  auto inv = invocation(app, "write_file", Json::object(), got);
  const std::size_t before = unsaved_count(Unsaved::kWrite);
  ASSERT_TRUE(p.invoke_handler(inv));
  ASSERT_EQ(app.spawned.size(), 1u);
  EXPECT_EQ(unsaved_count(Unsaved::kWrite), before + 1) << "a write waiting for the pool is not counted";
  // Running the stored task performs the write; the count falls even though the write is refused.
  app.spawned[0]();
  EXPECT_EQ(unsaved_count(Unsaved::kWrite), before);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->ok);  // no path header: refused, and counted off all the same
}

}  // namespace close_question
