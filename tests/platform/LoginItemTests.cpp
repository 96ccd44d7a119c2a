// Open at login: the autostart entry that the switch writes and removes, how
// its presence and keys read as the item's status, and the switch's model
// over a login item that can fail or wait for approval.
#include "platform/Logger.h"
#include "platform/LoginItem.h"
#include "platform/LoginItemSetting.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

using namespace tavro;
using namespace tavro::testing;
namespace fs = std::filesystem;

namespace {

// Members are built in the order written: autostart needs home, and item needs both autostart and
// program, so they can't be reordered freely. The fixture only names the autostart folder and
// doesn't create it, which leaves that to registerItem or to writeEntry.
struct LoginItemTest : ::testing::Test {
    TemporaryDirectory home;
    fs::path autostart = home.path() / "config" / "autostart";
    fs::path program = "/opt/tavro/bin/tavro";
    MainAppLoginItem item { autostart, program };

    // Puts any text where item looks for its entry, without going through registerItem, so that
    // status() can be tried on contents the program would not write. The unnamed stream closes at
    // the end of its statement, so the text is on disk before status() reads it, and a second call
    // replaces the first text.
    void writeEntry(const std::string& text)
    {
        fs::create_directories(autostart);
        std::ofstream(item.entryFile()) << text;
    }

    // The Exec line as a session manager splits it into arguments.
    std::vector<std::string> execArguments()
    {
        // Two layers are undone in turn: g_key_file_get_string resolves the key file's backslash
        // escapes, then g_shell_parse_argv resolves the quoting. Neither knows field codes, so a
        // doubled "%" would stay doubled here.
        auto keyFile = g_key_file_new();
        EXPECT_TRUE(g_key_file_load_from_file(keyFile, item.entryFile().c_str(), G_KEY_FILE_NONE, nullptr));
        // The string is a copy owned by the caller, so the key file can be released before it is
        // parsed. It is null when the key is missing, and the result is then an empty list.
        char* exec = g_key_file_get_string(keyFile, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
        g_key_file_unref(keyFile);
        std::vector<std::string> arguments;
        char** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
            for (char** argument = argv; *argument; ++argument)
                arguments.push_back(*argument);
            g_strfreev(argv);
        }
        g_free(exec);
        return arguments;
    }
};

// A session manager's own check of the written file.
std::string validatorComplaints(const fs::path& file)
{
    // Gives the tool's standard output and standard error joined together, so an empty string
    // means the entry is valid. A tool that can't be started also gives a text, which fails the
    // comparison instead of passing unnoticed.
    char* output = nullptr;
    char* errors = nullptr;
    int status = 0;
    const char* argv[] = { "desktop-file-validate", file.c_str(), nullptr };
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output,
            &errors, &status, &error)) {
        // The message belongs to the error, so it is copied before the error is freed.
        std::string reason = error->message;
        g_error_free(error);
        return "could not run desktop-file-validate (install desktop-file-utils): " + reason;
    }
    std::string complaints = std::string(output ? output : "") + (errors ? errors : "");
    g_free(output);
    g_free(errors);
    // A failing exit without output would otherwise read as a valid entry. Output with a
    // successful exit still counts as a complaint.
    if (!g_spawn_check_wait_status(status, nullptr) && complaints.empty())
        complaints = "failed without a message";
    return complaints;
}

// A login item held in memory. Tests set current and fails directly to play a change made outside
// the program or a refusal by the system.
class FakeLoginItem : public LoginItemService {
public:
    Status current = Status::notRegistered;
    bool fails = false;
    int statusReads = 0;

    Status status() const override
    {
        ++const_cast<FakeLoginItem*>(this)->statusReads;
        return current;
    }
    bool registerItem(std::string* error) override { return change(Status::enabled, error); }
    bool unregisterItem(std::string* error) override { return change(Status::notRegistered, error); }

private:
    // Both turning on and turning off end here. A failure leaves current as it was, so a later
    // status() still gives the old state; error must point to a string whenever fails is set.
    bool change(Status to, std::string* error)
    {
        if (fails) {
            *error = "Operation not permitted";
            return false;
        }
        current = to;
        return true;
    }
};

} // namespace

TEST_F(LoginItemTest, TurningOnWritesAValidEntryThatStartsThisProgramFromLoginAndTurningOffRemovesIt)
{
    // With no autostart folder yet, the status is simply off.
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    std::string error;
    ASSERT_TRUE(item.registerItem(&error)) << error;
    EXPECT_EQ(item.entryFile(), autostart / "com.tavro.browser.desktop");
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    EXPECT_EQ(validatorComplaints(item.entryFile()), "");
    // Comparing whole lists also shows that nothing else was added to the command line.
    EXPECT_EQ(execArguments(), (std::vector<std::string> { program.native(), "--launched-at-login" }));

    // Turning on again keeps one valid entry; nothing is left beside it.
    ASSERT_TRUE(item.registerItem(&error)) << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(autostart), fs::directory_iterator()), 1);

    ASSERT_TRUE(item.unregisterItem(&error)) << error;
    EXPECT_FALSE(fs::exists(item.entryFile()));
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    // Off when already off is no failure.
    EXPECT_TRUE(item.unregisterItem(&error)) << error;
}

TEST_F(LoginItemTest, AProgramPathWithReservedCharactersStaysOneArgument)
{
    // The writable rows hold characters that need quoting or escaping in an Exec line: spaces,
    // parentheses, quotes, a dollar sign, backticks and a backslash. The last two rows, a relative
    // path and one with a line break, must be refused.
    struct Row {
        const char* path;
        bool writable;
    } rows[] = {
        { "/home/a b/Tavro (copy)/tavro", true },
        { "/home/\"quoted\"/$HOME/`x`/tavro", true },
        { "/home/back\\slash/tavro", true },
        { "relative/tavro", false },
        { "/home/new\nline/tavro", false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.path);
        MainAppLoginItem placed { autostart, fs::path(row.path) };
        // execArguments reads through the fixture's item, so this row's item takes its place.
        item = placed;
        std::string error;
        ASSERT_EQ(item.registerItem(&error), row.writable) << error;
        // A refusal has to give a reason and must not leave an entry behind.
        if (!row.writable) {
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(fs::exists(item.entryFile()));
            continue;
        }
        EXPECT_EQ(validatorComplaints(item.entryFile()), "");
        EXPECT_EQ(execArguments(), (std::vector<std::string> { row.path, "--launched-at-login" }));
        // Removes the entry before the next row; left in place, it could be taken for one written
        // by a row that must be refused.
        ASSERT_TRUE(item.unregisterItem(&error));
    }
    // A field code's "%" is doubled so that the launcher keeps it.
    EXPECT_EQ(MainAppLoginItem::execArgument("/opt/100%/tavro"), "/opt/100%%/tavro");
}

TEST_F(LoginItemTest, OnlyAReadableEntryThatIsNeitherHiddenNorDisabledCountsAsOn)
{
    using Status = LoginItemService::Status;
    // Its only group is [Desktop Entry], so keys that a row appends land in that group.
    const std::string head = "[Desktop Entry]\nType=Application\nName=Tavro\nExec=/opt/tavro/bin/tavro --launched-at-login\n";
    struct Row {
        const char* name;
        std::string text;
        Status expected;
    } rows[] = {
        { "plain entry", head, Status::enabled },
        { "enabled said out loud", head + "X-GNOME-Autostart-enabled=true\nHidden=false\n", Status::enabled },
        { "hidden", head + "Hidden=true\n", Status::notRegistered },
        { "disabled", head + "X-GNOME-Autostart-enabled=false\n", Status::notRegistered },
        { "not a key file", "this is not\x01 an entry", Status::notRegistered },
        { "another group only", "[Something Else]\nName=Tavro\n", Status::notRegistered },
        { "empty file", "", Status::notRegistered },
    };
    // The file exists in every row, so its presence alone is not enough to count as on.
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeEntry(row.text);
        EXPECT_EQ(item.status(), row.expected);
    }
}

TEST_F(LoginItemTest, AnAutostartPlaceThatCannotBeWrittenFailsAndLeavesNothing)
{
    fs::create_directories(autostart.parent_path());
    // A plain file now holds the folder's name, so neither the folder nor an entry in it can be
    // made. This fails for root too, whom permission bits would not stop. The parent is created
    // first because the stream does not make folders.
    std::ofstream(autostart) << "a file where the folder should be";
    std::string error;
    EXPECT_FALSE(item.registerItem(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

TEST(LoginItemSettingTest, TheSwitchShowsTheRealStatusAndAFailedTurnIsLoggedOnce)
{
    auto service = std::make_shared<FakeLoginItem>();
    // Set before the setting is built: the checks below come without a refresh, so the status must
    // be known from construction on.
    service->current = LoginItemService::Status::requiresApproval;
    LoginItemSetting setting(service);
    // Waiting for approval shows the switch on.
    EXPECT_TRUE(setting.isOn());
    EXPECT_TRUE(setting.needsApproval());

    int changes = 0;
    auto connection = setting.changed.connect([&] { ++changes; });
    setting.refresh();
    EXPECT_EQ(changes, 0) << "nothing changed, nobody told";

    service->current = LoginItemService::Status::notRegistered;
    setting.refresh();
    EXPECT_FALSE(setting.isOn());
    EXPECT_FALSE(setting.needsApproval());
    // Both the on state and the approval state changed, yet listeners are told once.
    EXPECT_EQ(changes, 1);

    std::vector<std::string> lines;
    // Keeps only errors in this category, so other messages can't disturb the comparison. The sink
    // refers to lines, and is taken out again before lines goes out of scope.
    Logger::setSinkForTesting([&](Logger::Level level, const std::string& category, const std::string& message) {
        if (level == Logger::Level::error && category == "Chrome")
            lines.push_back(message);
    });
    service->fails = true;
    setting.turn(true);
    Logger::setSinkForTesting({});
    EXPECT_FALSE(setting.isOn()) << "a failed turn shows the real state";
    // The text ends with the error that the fake's change() wrote, and the one-element list shows
    // that it was logged once.
    EXPECT_EQ(lines, (std::vector<std::string> { "Open at login could not be turned on: Operation not permitted" }));

    // The same setting must work again after a failure, in both directions.
    service->fails = false;
    setting.turn(true);
    EXPECT_TRUE(setting.isOn());
    setting.turn(false);
    EXPECT_FALSE(setting.isOn());
}
