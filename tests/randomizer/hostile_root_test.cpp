#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "randomizer/randomizer_fixture.h"
#include "support/special_files.h"
#include "support/wait_until.h"

namespace tamix::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBattle = "conf/battle_athena.conf";
constexpr const char* kPasswd = "root:x:0:0:root:/root:/bin/bash\na: 5\n";

void AddRule(Randomizer& r, const std::string& name, const std::string& min, const std::string& max) {
    docstore::Fields& fields = r.RandomizerDoc().Childs().Child("Randomize")->Fields();
    fields.AddField(name, "", "", 3);
    fields.Items().back()->Parameters().AddParameter("Min", min);
    fields.Items().back()->Parameters().AddParameter("Max", max);
}

std::vector<std::string> Warnings(const RecordingLog& log) {
    std::vector<std::string> texts;
    for (const auto& [text, kind] : log.Lines()) {
        if (kind == 1) {
            texts.push_back(text);
        }
    }
    return texts;
}

std::string Answer(Randomizer& r, const std::string& line) {
    std::string answer;
    EXPECT_TRUE(r.ConsoleCommand(line, answer)) << line;
    return answer;
}

// Runs step on a thread of its own; a step stuck on a FIFO is freed by opening the FIFO's other end,
// so that the test ends either way.
bool EndsWithoutBlocking(const std::string& fifo, const std::function<void()>& step) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        step();
        done = true;
    });
    const bool ended = WaitUntil([&] { return done.load(); }, 3000, "the step to end");
    // Held a moment: a stuck writer writes into the pipe, a stuck reader sees its end once it closes.
    while (!done) {
        NudgeFifo(fifo);
        WaitUntil([&] { return done.load(); }, 100);
    }
    worker.join();
    return ended;
}

struct HostileImport {
    const char* title;
    // Plants what the case needs; returns the battle file's import line. outside is a folder beside
    // the root holding "passwd".
    std::function<std::string(RandomizerFixture&, const fs::path& outside)> plant;
    // The path the Warning names, and why.
    std::function<std::string(RandomizerFixture&, const fs::path& outside)> named;
    const char* reason;
};

TEST(RandomizerHostileRoot, FilesOutsideTheRootAreReadButNeverRewritten) {
    const std::vector<HostileImport> cases = {
        {"an absolute import",
         [](RandomizerFixture&, const fs::path& outside) {
             return "import: " + (outside / "passwd").string();
         },
         [](RandomizerFixture&, const fs::path& outside) { return (outside / "passwd").string(); },
         "it lies outside the server root"},
        {"an import that climbs out with ../",
         [](RandomizerFixture&, const fs::path& outside) {
             return "import: ../" + outside.filename().string() + "/passwd";
         },
         [](RandomizerFixture& f, const fs::path& outside) {
             return f.InRoot("../" + outside.filename().string() + "/passwd");
         },
         "it lies outside the server root"},
        {"a link in conf/battle/ that leads out",
         [](RandomizerFixture& f, const fs::path& outside) {
             fs::create_directories(f.root.Path() / "conf/battle");
             if (!MakeSymlink((outside / "passwd").string(), f.root.File("conf/battle/exp.conf"))) {
                 return std::string();
             }
             return std::string("import: conf/battle/exp.conf");
         },
         [](RandomizerFixture& f, const fs::path&) { return f.InRoot("conf/battle/exp.conf"); },
         "it is a symbolic link that leads outside the server root"},
        {"conf/battle/ itself a link that leads out",
         [](RandomizerFixture& f, const fs::path& outside) {
             if (!MakeSymlink(outside.string(), f.root.File("conf/battle"))) {
                 return std::string();
             }
             return std::string("import: conf/battle/passwd");
         },
         [](RandomizerFixture& f, const fs::path&) { return f.InRoot("conf/battle/passwd"); },
         "it lies outside the server root"},
    };
    for (const HostileImport& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder outside;
        TempFolder::Write((outside.Path() / "passwd").string(), kPasswd);
        RandomizerFixture f;
        fs::create_directories(f.root.Path() / "conf");
        const std::string import = c.plant(f, outside.Path());
        if (import.empty()) {
            continue;  // no links on this system
        }
        f.WriteFile(kBattle, import + "\nb: 0\n");
        Randomizer& r = f.Start();
        AddRule(r, "root", "1", "1");
        AddRule(r, "a", "7", "7");
        AddRule(r, "b", "4", "4");
        f.log.Clear();
        EXPECT_EQ(Answer(r, "randomize"), "randomized: 1 line(s) changed in 1 file(s) written");
        EXPECT_EQ(TempFolder::Read((outside.Path() / "passwd").string()), kPasswd);
        EXPECT_EQ(f.ReadFile(kBattle), import + "\nb: 4\n");
        EXPECT_EQ(
            Warnings(f.log),
            (std::vector<std::string>{"Randomizer Warning: " + c.named(f, outside.Path()) +
                                      " was left alone: " + c.reason + "; it is read but never rewritten"}));
    }
}

TEST(RandomizerHostileRoot, ABattleFileThatLinksOutIsLeftAlone) {
    TempFolder outside;
    const std::string decoy = (outside.Path() / "battle.conf").string();
    TempFolder::Write(decoy, "a: 5\n");
    RandomizerFixture f;
    fs::create_directories(f.root.Path() / "conf");
    if (!MakeSymlink(decoy, f.root.File(kBattle))) {
        GTEST_SKIP() << "this process cannot make symbolic links here";
    }
    Randomizer& r = f.Start();
    AddRule(r, "a", "1", "1");
    f.log.Clear();
    r.RunRandomizer();
    EXPECT_EQ(TempFolder::Read(decoy), "a: 5\n");
    EXPECT_TRUE(fs::is_symlink(f.root.File(kBattle)));
    EXPECT_EQ(Warnings(f.log),
              (std::vector<std::string>{"Randomizer Warning: " + f.root.File(kBattle) +
                                        " was left alone: it is a symbolic link that leads "
                                        "outside the server root; it is read but never rewritten"}));
}

TEST(RandomizerHostileRoot, ALinkInsideTheRootIsStillFollowed) {
    RandomizerFixture f;
    f.WriteFile("conf/battle/exp.conf", "a: 5\n");
    if (!MakeSymlink(f.root.File("conf/battle/exp.conf"), f.root.File("conf/exp-link.conf"))) {
        GTEST_SKIP() << "this process cannot make symbolic links here";
    }
    f.WriteFile(kBattle, "import: conf/exp-link.conf\n");
    Randomizer& r = f.Start();
    AddRule(r, "a", "2", "2");
    r.RunRandomizer();
    EXPECT_EQ(f.ReadFile("conf/battle/exp.conf"), "a: 2\n");
    EXPECT_TRUE(fs::is_symlink(f.root.File("conf/exp-link.conf")));
    EXPECT_TRUE(Warnings(f.log).empty());
}

TEST(RandomizerHostileRoot, OnlyLinesWithAWholeNumberAreRewritten) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: yes\nb: 1.5\nc: 7 // seven\nroot:x:0:0:root:/root:/bin/bash\nd: -3\n");
    Randomizer& r = f.Start();
    for (const char* name : {"a", "b", "c", "root", "d"}) {
        AddRule(r, name, "2", "2");
    }
    f.log.Clear();
    r.RunRandomizer();
    EXPECT_EQ(f.ReadFile(kBattle), "a: yes\nb: 1.5\nc: 2\nroot:x:0:0:root:/root:/bin/bash\nd: 2\n");
    const std::string file = f.root.File(kBattle);
    EXPECT_EQ(
        Warnings(f.log),
        (std::vector<std::string>{
            "Randomizer Warning: a in " + file + " is not a whole number; the line was left alone",
            "Randomizer Warning: b in " + file + " is not a whole number; the line was left alone",
            "Randomizer Warning: root in " + file + " is not a whole number; the line was left alone"}));
}

TEST(RandomizerHostileRoot, RulesFromTheFileAreCheckedAsTheRuleCommandChecksThem) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 1\nb: 1\nc: 1\nd: 1\nroot: 1\n");
    const std::string xml =
        "<Randomize>\r\n\t<a Min=\"1\" Max=\"x\"/>\r\n\t<b Min=\"1.5\" Max=\"3\"/>\r\n\t<c Min=\"1\" "
        "Max=\"3\"/>\r\n\t<d Min=\"1234567890\" Max=\"1\"/>\r\n\t<r-oot Min=\"1\" "
        "Max=\"2\"/>\r\n</Randomize>\r\n";
    f.WriteFile("randomize.xml", xml);
    Randomizer& r = f.Start();
    EXPECT_EQ(Answer(r, "rules"), "1 rule(s): c:1 to 3");
    const std::string path = f.root.File("randomize.xml");
    const std::string bounds = " was not loaded: Min and Max must be whole numbers of at most 9 characters";
    EXPECT_EQ(Warnings(f.log),
              (std::vector<std::string>{"Randomizer Warning: the rule a in " + path + bounds,
                                        "Randomizer Warning: the rule b in " + path + bounds,
                                        "Randomizer Warning: the rule d in " + path + bounds,
                                        "Randomizer Warning: the rule r-oot in " + path +
                                            " was not loaded: its name holds more than letters, digits and _",
                                        "Randomizer Warning: " + path +
                                            " holds 4 rule(s) that were not loaded; 1 item(s) were read "
                                            "from it; the file was set aside as " +
                                            path + ".bad-20240315120000"}));
    // Nothing is lost: the operator's file is kept whole beside the new one.
    EXPECT_EQ(f.ReadFile("randomize.xml.bad-20240315120000"), xml);
    EXPECT_EQ(Answer(r, "rule a 1 2"), "rule a:1 to 2");
    EXPECT_EQ(f.ReadFile("randomize.xml.bad-20240315120000"), xml);
}

struct LinkedFile {
    const char* title;
    const char* file;
    const char* command;
    const char* answer;
};

TEST(RandomizerHostileRoot, ALinkThatLeadsOutIsNeverWrittenThrough) {
    const std::vector<LinkedFile> cases = {
        {"randomize.xml by rule", "randomize.xml", "rule a 1 2", "rule a:1 to 2"},
        {"rndcalendar.xml by calendar add", "rndcalendar.xml", "calendar add Mon 07:05 yes",
         "added Mon 07:05 restart=Y"},
    };
    for (const LinkedFile& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder outside;
        const std::string decoy = (outside.Path() / "decoy").string();
        TempFolder::Write(decoy, "someone else's file\n");
        RandomizerFixture f;
        f.WriteFile(kBattle, "a: 1\n");
        if (!MakeSymlink(decoy, f.root.File(c.file))) {
            GTEST_SKIP() << "this process cannot make symbolic links here";
        }
        Randomizer& r = f.Start();
        f.log.Clear();
        const std::string refusal = "can't write " + f.root.File(c.file) +
                                    ": it is a symbolic link that leads outside the server root";
        EXPECT_EQ(Answer(r, c.command), std::string(c.answer) + "; not saved: " + refusal);
        EXPECT_EQ(TempFolder::Read(decoy), "someone else's file\n");
        EXPECT_TRUE(fs::is_symlink(f.root.File(c.file)));
        EXPECT_EQ(f.log.Lines(), (std::vector<std::pair<std::string, int>>{
                                     {"Randomizer Error: " + refusal + "; it is not written", 2}}));
    }
}

TEST(RandomizerHostileRoot, AFifoInPlaceOfTheRulesOrTheCalendarNeverBlocks) {
    const std::vector<LinkedFile> cases = {
        {"randomize.xml", "randomize.xml", "rule a 1 2", "rule a:1 to 2"},
        {"rndcalendar.xml", "rndcalendar.xml", "calendar add Mon 07:05 yes", "added Mon 07:05 restart=Y"},
    };
    for (const LinkedFile& c : cases) {
        SCOPED_TRACE(c.title);
        RandomizerFixture f;
        f.WriteFile(kBattle, "a: 1\n");
        const std::string fifo = f.root.File(c.file);
        if (!MakeFifo(fifo)) {
            GTEST_SKIP() << "no FIFOs in folders on this system";
        }
        f.Make();
        f.LoadRows();
        Randomizer& r = *f.randomizer;
        EXPECT_TRUE(EndsWithoutBlocking(fifo, [&] { r.LoadRandomizerData(); }));
        EXPECT_EQ(Warnings(f.log), (std::vector<std::string>{"Randomizer Warning: " + fifo +
                                                             " was not read: it is not a regular file"}));
        std::string answer;
        EXPECT_TRUE(EndsWithoutBlocking(fifo, [&] { answer = Answer(r, c.command); }));
        EXPECT_EQ(answer,
                  std::string(c.answer) + "; not saved: can't write " + fifo + ": it is not a regular file");
        EXPECT_TRUE(IsFifo(fifo));
    }
}

TEST(RandomizerHostileRoot, ADamagedRulesFileIsSetAsideBeforeAnythingReplacesIt) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 1\nb: 1\nc: 1\nd: 1\n");
    const std::string cut =
        "<?xml version=\"1.0\"?>\r\n<Randomize>\r\n\t<a Min=\"1\" Max=\"2\"/>\r\n\t<b Min=\"3\" "
        "Max=\"4\"/>\r\n\t<c Min=\"5\" Max=";
    f.WriteFile("randomize.xml", cut);
    // A file of the same name already set aside this second is kept too.
    f.WriteFile("randomize.xml.bad-20240315120000", "older");
    Randomizer& r = f.Start();
    const std::string path = f.root.File("randomize.xml");
    const std::string aside = path + ".bad-20240315120000-1";
    const auto warnings = Warnings(f.log);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Randomizer Warning: " + path + " does not parse whole; " +
                  std::to_string(r.RandomizerDoc().Childs().Child("Randomize")->Fields().Count()) +
                  " item(s) were read from it; the file was set aside as " + aside);
    EXPECT_EQ(TempFolder::Read(aside), cut);
    EXPECT_EQ(f.ReadFile("randomize.xml.bad-20240315120000"), "older");
    EXPECT_FALSE(f.Exists("randomize.xml"));
    Answer(r, "rule d 1 2");
    EXPECT_TRUE(f.Exists("randomize.xml"));
    EXPECT_EQ(TempFolder::Read(aside), cut);
}

TEST(RandomizerHostileRoot, ADamagedCalendarIsSetAsideToo) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a: 1\n");
    const std::string cut = "<Calendar>\r\n\t<Mon_07:05 Restart=\"Yes\"/>\r\n\t<Tue_0";
    f.WriteFile("rndcalendar.xml", cut);
    f.Start();
    const std::string path = f.root.File("rndcalendar.xml");
    const auto warnings = Warnings(f.log);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(path + " does not parse whole; "), std::string::npos) << warnings[0];
    EXPECT_EQ(f.ReadFile("rndcalendar.xml.bad-20240315120000"), cut);
}

TEST(RandomizerHostileRoot, WholeFilesAreNotSetAside) {
    for (const char* xml :
         {"<Randomize/>", "<Randomize/>\r\n",
          "<?xml version=\"1.0\"?>\r\n<Randomize>\r\n\t<a Min=\"1\" Max=\"2\"/>\r\n</Randomize>\r\n"}) {
        SCOPED_TRACE(xml);
        RandomizerFixture f;
        f.WriteFile(kBattle, "a: 1\n");
        f.WriteFile("randomize.xml", xml);
        f.Start();
        EXPECT_TRUE(Warnings(f.log).empty());
        EXPECT_EQ(f.ReadFile("randomize.xml"), xml);
    }
}

TEST(RandomizerHostileRoot, ARuleNameTheFileCannotHoldIsRefused) {
    RandomizerFixture f;
    f.WriteFile(kBattle, "a<b&\"c'>: 1\nok_name2: 1\n");
    Randomizer& r = f.Start();
    EXPECT_EQ(Answer(r, "rule a<b&\"c'> 1 2"), "not changed: a rule name holds only letters, digits and _");
    EXPECT_FALSE(f.Exists("randomize.xml"));
    // The window refuses it as well.
    auto& param = f.Get<controls::ComboBox>("cmdParam");
    param.ListIndex(param.FindItem("a<b&\"c'>"));
    f.Get<controls::TextBox>("rIni").Text("1");
    f.Get<controls::TextBox>("rEnd").Text("2");
    f.Get<controls::Button>("rAdd", 0).PerformClick();
    ASSERT_EQ(f.dialogs.Boxes.size(), 1u);
    EXPECT_EQ(f.dialogs.Boxes[0].Text, "Only a parameter named with letters, digits and _ can have a rule!");
    EXPECT_FALSE(f.Exists("randomize.xml"));
    EXPECT_EQ(Answer(r, "rule ok_name2 1 2"), "rule ok_name2:1 to 2");
    EXPECT_EQ(Answer(r, "rules"), "1 rule(s): ok_name2:1 to 2");
}

}  // namespace
}  // namespace tamix::testing
