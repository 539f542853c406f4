// `cmake --install` of this build into a temporary prefix, and the installed files checked by the
// tools a distribution checks them with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/wait_until.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct ShellRun {
    int status = -1;
    std::string output;
};

// A shell command line of this test's own making, bounded in time by `timeout`.
ShellRun Shell(const std::string& command) {
    ShellRun run;
    std::FILE* pipe = ::popen(("timeout 60 " + command).c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        run.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool HaveTool(const std::string& name) {
    return Shell("sh -c " + Quoted("command -v " + name) + " >/dev/null").status == 0;
}

// The cmake that configured this build, so the test does not depend on PATH.
std::string CmakeCommand() {
    const std::string cache = ReadFile(fs::path(TAMIX_BINARY_DIR) / "CMakeCache.txt");
    std::smatch match;
    if (std::regex_search(cache, match, std::regex("CMAKE_COMMAND:INTERNAL=([^\n]+)"))) {
        return match[1];
    }
    return "cmake";
}

class Installed : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tamix-install-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        prefix_ = folder;
        const ShellRun install = Shell(Quoted(CmakeCommand()) + " --install " + Quoted(TAMIX_BINARY_DIR) +
                                       " --prefix " + Quoted(prefix_.string()) + " 2>&1");
        ASSERT_EQ(install.status, 0) << install.output;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(prefix_, ignored);
    }

    fs::path Unit() const { return prefix_ / "lib/systemd/user/tamix-launcher@.service"; }
    fs::path ManPage() const { return prefix_ / "share/man/man1/tamix-launcher.1"; }
    fs::path DesktopEntry() const { return prefix_ / "share/applications/tamix-launcher.desktop"; }
    fs::path QtModule() const { return prefix_ / "lib/tamix-launcher/tamix-launcher-qt.so"; }

    fs::path prefix_;
};

TEST_F(Installed, EachFileInItsPlace) {
    const fs::path launcher = prefix_ / "bin/tamix-launcher";
    for (const fs::path& file : {launcher, DesktopEntry(), ManPage(), Unit(),
#ifdef TAMIX_QT_MODULE
                                 QtModule(),
#endif
                                 prefix_ / "share/icons/hicolor/scalable/apps/tamix-launcher.svg"}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    const ShellRun version = Shell(Quoted(launcher.string()) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("tamix-launcher ", 0), 0u) << version.output;

    // The unit starts this prefix's launcher for the unescaped instance path, with nothing on its
    // input, and leaves the servers alone when it stops.
    const std::string unit = ReadFile(Unit());
    for (const std::string& line :
         {"ExecStart=" + (prefix_ / "bin/tamix-launcher").string() + " --console --root \"%f\"",
          std::string("StandardInput=null"), std::string("Restart=on-failure"),
          std::string("KillMode=process")}) {
        EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << line;
    }
    EXPECT_NE(ReadFile(DesktopEntry()).find("\nIcon=tamix-launcher\n"), std::string::npos);
}

#ifdef TAMIX_STANDIN_BIN
// The installed launcher watches a root it does not live in, as the service runs it, and ctl
// reaches it there.
TEST_F(Installed, RunsOnARootWithRootOptionAndCtlAnswers) {
    const fs::path root = prefix_ / "srv root";
    const fs::path runtime = prefix_ / "run";
    fs::create_directories(root / "conf");
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (const char* name : {"login-server", "char-server", "map-server"}) {
        fs::copy_file(TAMIX_STANDIN_BIN, root / name);
    }
    // Ports the kernel hands out are free now; the stand-ins take them a moment later.
    std::ofstream(root / "conf/login_athena.conf") << "login_port: 0\n";
    std::ofstream(root / "conf/char_athena.conf") << "login_port: 0\nchar_port: 0\nserver_name: Installed\n";
    std::ofstream(root / "conf/map_athena.conf") << "map_port: 0\n";
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + Quoted(runtime.string()) +
                            " TAMIX_REGISTRY=" + Quoted((prefix_ / "registry.reg").string()) +
                            " XDG_CONFIG_HOME=" + Quoted(prefix_.string()) + " ";
    const std::string launcher = Quoted((prefix_ / "bin/tamix-launcher").string());
    const std::string ctl = env + launcher + " ctl --root " + Quoted(root.string()) + " ";
    // As the unit starts it: console mode, no input, from a folder that is not the root. The shell
    // prints its pid, so the test stops it by that pid whatever happens.
    const ShellRun started = Shell(
        "sh -c " + Quoted("cd / && " + env + launcher + " --console --root " + Quoted(root.string()) +
                          " </dev/null >" + Quoted((prefix_ / "out.txt").string()) + " 2>&1 & echo $!"));
    ASSERT_EQ(started.status, 0);
    const pid_t pid = static_cast<pid_t>(std::stol(started.output));
    pid_t server = 0;
    // Whatever fails below, nothing this test started outlives it.
    struct Stopper {
        const pid_t& launcher;
        const pid_t& server;
        ~Stopper() {
            for (pid_t p : {launcher, server}) {
                if (p > 0 && ::kill(p, 0) == 0) {
                    ::kill(p, SIGKILL);
                }
            }
        }
    } stopper{pid, server};
    ShellRun status;
    tamix::testing::WaitUntil(
        [&] {
            status = Shell(ctl + "status 2>&1");
            return status.status == 0;
        },
        5000);
    EXPECT_EQ(status.status, 0) << status.output << ReadFile(prefix_ / "out.txt");
    EXPECT_EQ(status.output.rfind("Login: Stopped, pid 0", 0), 0u) << status.output;

    // "Run at startup" starts this installed launcher on the root, not a launcher in the root.
    EXPECT_EQ(Shell(ctl + "click Check2 2>&1").status, 0);
    std::string entry;
    for (const auto& file : fs::directory_iterator(prefix_ / "autostart")) {
        entry = ReadFile(file.path());
    }
    const std::string exec = "\nExec=\"" + (prefix_ / "bin/tamix-launcher").string() + "\" --root \"" +
                             root.string() + "\"\nPath=" + root.string() + "\n";
    EXPECT_NE(entry.find(exec), std::string::npos) << entry;

    const ShellRun start = Shell(ctl + "start login 2>&1");
    EXPECT_EQ(start.status, 0) << start.output;
    ShellRun json;
    tamix::testing::WaitUntil(
        [&] {
            json = Shell(ctl + "status --json 2>&1");
            return std::regex_search(json.output,
                                     std::regex("\"name\":\"login\",\"status\":\"[A-Za-z]+\",\"pid\":[1-9]"));
        },
        5000);
    const std::smatch found = [&] {
        std::smatch m;
        std::regex_search(json.output, m, std::regex("\"pid\":([1-9][0-9]*)"));
        return m;
    }();
    ASSERT_FALSE(found.empty()) << json.output;
    // Started in the root it watches, where the servers find conf/.
    server = static_cast<pid_t>(std::stol(found[1]));
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(server) + "/cwd", error), root);

    EXPECT_EQ(Shell(ctl + "stop all 2>&1").status, 0);
    tamix::testing::WaitUntil([&] { return ::kill(server, 0) != 0; }, 5000);
    ShellRun close;
    tamix::testing::WaitUntil(  // refused until the stop has gone through
        [&] {
            close = Shell(ctl + "close 2>&1");
            return close.status != 1;
        },
        5000);
    EXPECT_EQ(close.status, 0) << close.output;
    tamix::testing::WaitUntil([&] { return ::kill(pid, 0) != 0; }, 5000);
    EXPECT_NE(::kill(pid, 0), 0) << "the installed launcher did not end";
}
#endif

#ifdef TAMIX_QT_MODULE
// The installed launcher, though installed under another prefix than the configured one, takes its
// window from the installed module. Outside a server root the window says so in a message box and
// waits there, so it is seen running with the module mapped, and killed.
// Its own install's module, wherever the root it watches lies: beside it, or elsewhere by --root.
TEST_F(Installed, LauncherLoadsTheInstalledWindowModule) {
    ASSERT_TRUE(fs::is_regular_file(QtModule()));
    char elsewhere[] = "/tmp/tamix-elsewhere-XXXXXX";
    ASSERT_NE(::mkdtemp(elsewhere), nullptr);
    for (const std::string& options : {std::string(), " --root " + Quoted(elsewhere)}) {
        const fs::path err = prefix_ / "launcher.err";
        // A runtime folder of its own: Qt would make one in the temporary folder and leave it.
        const std::string script =
            "mkdir -p -m 700 " + Quoted((prefix_ / "run").string()) +
            " && env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + Quoted((prefix_ / "run").string()) +
            " DISPLAY=:tamix-offscreen QT_QPA_PLATFORM=offscreen TAMIX_REGISTRY=" +
            Quoted((prefix_ / "registry.reg").string()) + " XDG_CONFIG_HOME=" + Quoted(prefix_.string()) +
            " " + Quoted((prefix_ / "bin/tamix-launcher").string()) + options + " </dev/null >/dev/null 2>" +
            Quoted(err.string()) +
            " & p=$!; i=0; while [ $i -lt 200 ] && ! grep -q tamix-launcher-qt.so /proc/$p/maps 2>/dev/null; "
            "do sleep 0.05; i=$((i + 1)); done; grep -o '/[^ ]*tamix-launcher-qt.so' /proc/$p/maps | head -n "
            "1; "
            "kill -KILL $p; wait $p 2>/dev/null; exit 0";
        const ShellRun run = Shell("sh -c " + Quoted(script));
        EXPECT_EQ(run.output, QtModule().string() + "\n") << options << ": " << ReadFile(err);
        EXPECT_EQ(ReadFile(err).find("console mode"), std::string::npos) << options << ": " << ReadFile(err);
    }
    std::error_code ignored;
    fs::remove_all(elsewhere, ignored);
}
#endif

TEST_F(Installed, ManPageCoversEveryConsoleCommand) {
    const std::string page = ReadFile(ManPage());
    const size_t section = page.find(".SH CONSOLE COMMANDS");
    ASSERT_NE(section, std::string::npos);
    const std::string commands = page.substr(section, page.find(".SH ", section + 1) - section);
    std::set<std::string> names;
    const std::regex added("AddCommand\\(\"([a-z]+)\"");
    for (const auto& entry : fs::directory_iterator(fs::path(TAMIX_SOURCE_DIR) / "src/commands")) {
        const std::string source = ReadFile(entry.path());
        for (auto it = std::sregex_iterator(source.begin(), source.end(), added);
             it != std::sregex_iterator(); ++it) {
            names.insert((*it)[1]);
        }
    }
    EXPECT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        const std::regex entry("\n\\.B[RI]? " + name + "(\n| )");
        EXPECT_TRUE(std::regex_search(commands, entry)) << "the man page does not describe '" << name << "'";
    }
}

TEST_F(Installed, FilesPassTheirCheckers) {
    ASSERT_TRUE(HaveTool("desktop-file-validate")) << "scripts/install-deps installs desktop-file-utils";
    const ShellRun desktop = Shell("desktop-file-validate " + Quoted(DesktopEntry().string()) + " 2>&1");
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    EXPECT_EQ(desktop.output, "");

    ASSERT_TRUE(HaveTool("man")) << "scripts/install-deps installs man-db";
    const ShellRun man = Shell("sh -c " + Quoted("MANWIDTH=80 man --warnings -l " +
                                                 Quoted(ManPage().string()) + " 2>&1 >/dev/null"));
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.output, "");

    if (!HaveTool("systemd-analyze")) {
        GTEST_SKIP() << "systemd-analyze is not installed; the unit file was not verified";
    }
    // MANPATH lets verify find the page the unit's Documentation= names.
    const ShellRun verify =
        Shell("sh -c " + Quoted("MANPATH=" + Quoted((prefix_ / "share/man").string()) +
                                ": systemd-analyze verify " + Quoted(Unit().string()) + " 2>&1"));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "");
}

}  // namespace
