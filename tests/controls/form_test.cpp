#include "controls/form.h"

#include <gtest/gtest.h>

#include "controls/controls.h"

namespace controls {
namespace {

TEST(ParseControlNameTest, AcceptsNamesWithAndWithoutIndex) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        int index;
    };
    const Case cases[] = {
        {"Exes(0)", true, "Exes", 0},
        {"cmdParam", true, "cmdParam", -1},
        {" bStart( 4 ) ", true, "bStart", 4},
        {"Exes(", false, "", 0},
        {"Exes(-1)", false, "", 0},
        {"Exes(x)", false, "", 0},
        {"", false, "", 0},
        {"a b", false, "", 0},
        {"(1)", false, "", 0},
        {"Exes(1)(2)", false, "", 0},
    };
    for (const Case& c : cases) {
        ControlName parsed;
        EXPECT_EQ(ParseControlName(c.text, parsed), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(parsed.name, c.name) << c.text;
            EXPECT_EQ(parsed.index, c.index) << c.text;
        }
    }
}

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            form.Add<ComboBox>("Exes", i);
        for (int i = 0; i < 5; ++i)
            form.Add<Button>("bStart", i);
        form.Add<ComboBox>("cmdParam");
        form.Add<TextBox>("TTO", 2).MaxLength(4);
        form.Add<CheckBox>("chkAK", 2);
        form.Add<Label>("lblErr").Caption(" none");
        form.Add<RichTextBox>("RTLog");
    }
    Form form;
};

TEST_F(FormTest, KeepsCreationOrderAndFindsByFullName) {
    ASSERT_EQ(form.All().size(), 13u);
    EXPECT_EQ(form.All()[0]->FullName(), "Exes(0)");
    EXPECT_EQ(form.All()[8]->FullName(), "cmdParam");
    EXPECT_EQ(form.Find("Exes(1)"), &form.Get<ComboBox>("Exes", 1));
    EXPECT_EQ(form.Find("cmdParam"), &form.Get<ComboBox>("cmdParam"));
    EXPECT_EQ(form.Find("bstart(3)"), &form.Get<Button>("bStart", 3));  // VB names ignore case
    EXPECT_EQ(form.Find("Exes(3)"), nullptr);
    EXPECT_EQ(form.Find("Exes"), nullptr);
    EXPECT_EQ(form.Find("nothing"), nullptr);
    EXPECT_EQ(form.Array("bStart").size(), 5u);
    EXPECT_EQ(form.Array("bStart")[4]->Index(), 4);
}

TEST_F(FormTest, GetThrowsNamingTheControl) {
    try {
        form.Get<TextBox>("TTO", 5);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("TTO(5)"), std::string::npos);
    }
    try {
        form.Get<TextBox>("lblErr");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("lblErr"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Label"), std::string::npos);
    }
}

TEST_F(FormTest, AddRefusesTakenAndMixedNames) {
    EXPECT_THROW(form.Add<ComboBox>("Exes", 0), std::invalid_argument);
    EXPECT_THROW(form.Add<ComboBox>("Exes"), std::invalid_argument);
    EXPECT_THROW(form.Add<Label>("cmdParam", 0), std::invalid_argument);
    EXPECT_THROW(form.Add<Label>("bad name"), std::invalid_argument);
    EXPECT_EQ(form.All().size(), 13u);
}

TEST_F(FormTest, ControlAddedReachesLateViews) {
    std::string added;
    form.ControlAdded.Connect([&](Control& c) { added = c.FullName(); }).Release();
    form.Add<ScrollBar>("ScrollTime", 0);
    EXPECT_EQ(added, "ScrollTime(0)");
}

// The console's "set NAME VALUE" / "get NAME" / "click NAME".
TEST_F(FormTest, ConsoleTextInterface) {
    auto& exes = form.Get<ComboBox>("Exes", 0);
    exes.AddItem("login-server");
    exes.AddItem("char-server");
    struct Case {
        const char* name;
        const char* value;
        bool ok;
        const char* after;
    };
    const Case cases[] = {
        {"Exes(0)", "char-server", true, "char-server"},
        {"Exes(0)", "0", true, "login-server"},
        {"Exes(0)", "2", false, "login-server"},
        {"Exes(0)", "no-such", false, "login-server"},
        {"TTO(2)", "60", true, "60"},
        {"TTO(2)", "12345", false, "60"},
        {"chkAK(2)", "1", true, "1"},
        {"chkAK(2)", "2", false, "1"},
        {"lblErr", "x", false, " none"},
        {"RTLog", "x", false, ""},
    };
    for (const Case& c : cases) {
        Control* control = form.Find(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->SetFromText(c.value), c.ok) << c.name << " " << c.value;
        EXPECT_EQ(control->GetText(), c.after) << c.name << " " << c.value;
    }
    int clicks = 0;
    form.Get<Button>("bStart", 3).Click.Connect([&] { ++clicks; }).Release();
    EXPECT_TRUE(form.Find("bStart(3)")->PerformClick());
    form.Find("bStart(3)")->Enabled(false);
    EXPECT_FALSE(form.Find("bStart(3)")->PerformClick());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(form.Find("lblErr")->PerformClick());
    EXPECT_EQ(form.Find("chkAK(2)")->TypeName(), "CheckBox");
}

TEST_F(FormTest, ConsoleSetTypesIntoATextBoxKeyByKey) {
    auto& box = form.Get<TextBox>("TTO", 2);
    box.Text("15");
    std::vector<std::string> seen;
    box.GotFocus.Connect([&] { seen.push_back("focus"); }).Release();
    box.LostFocus.Connect([&] { seen.push_back("blur"); }).Release();
    box.KeyPress
        .Connect([&](int& key) {
            if (key == 'x')
                key = 0;
        })
        .Release();
    box.Change.Connect([&] { seen.push_back(box.Text()); }).Release();
    EXPECT_TRUE(box.SetFromText("6x0"));
    EXPECT_EQ(box.Text(), "60");
    EXPECT_EQ(seen, (std::vector<std::string>{"focus", "6", "60", "blur"}));
    EXPECT_TRUE(box.SetFromText(""));
    EXPECT_EQ(box.Text(), "");
    box.Enabled(false);
    EXPECT_FALSE(box.SetFromText("1"));
}

}  // namespace
}  // namespace controls
