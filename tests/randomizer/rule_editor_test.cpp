#include <gtest/gtest.h>

#include "randomizer/randomizer_fixture.h"

namespace tamix::testing {
namespace {

constexpr const char* kBattle = "conf/battle_athena.conf";

class RuleEditor : public ::testing::Test {
  protected:
    Randomizer& Start(const std::string& battle = "a: 5\nb: 10\nc: yes\n") {
        f.WriteFile(kBattle, battle);
        return f.Start();
    }
    controls::ComboBox& Param() { return f.Get<controls::ComboBox>("cmdParam"); }
    controls::TextBox& Ini() { return f.Get<controls::TextBox>("rIni"); }
    controls::TextBox& End() { return f.Get<controls::TextBox>("rEnd"); }
    controls::ListBox& Rules() { return f.Get<controls::ListBox>("lstRnd"); }
    void Update(const std::string& param, const std::string& min, const std::string& max) {
        Param().ListIndex(Param().FindItem(param));
        Ini().Text(min);
        End().Text(max);
        f.Get<controls::Button>("rAdd", 0).PerformClick();
    }
    RandomizerFixture f;
};

TEST_F(RuleEditor, OffersTheNumericParametersInFileOrder) {
    Start("// c: 1\nbase_exp_rate: 100\nname: word\nx: 3 // c\n  spaced : 4\ninner blank: 5\nneg:-2\n");
    EXPECT_EQ(Param().Items(), (std::vector<std::string>{"base_exp_rate", "spaced", "neg"}));
    EXPECT_EQ(Param().ListIndex(), 0);
    EXPECT_EQ(Ini().Text(), "100");
    EXPECT_EQ(End().Text(), "100");
}

TEST_F(RuleEditor, UpdateStoresTheRuleAndRandomizeXml) {
    Start();
    Update("b", "1", "3");
    EXPECT_EQ(Rules().Items(), (std::vector<std::string>{"b:1 to 3"}));
    EXPECT_EQ(Rules().ListIndex(), 0);
    const std::string xml = f.ReadFile("randomize.xml");
    EXPECT_NE(xml.find("<Randomize>\r\n\t<b Min=\"1\" Max=\"3\"/>\r\n</Randomize>"), std::string::npos)
        << xml;

    Update("a", "1", "2");
    Update("b", "7", "9");  // in place: the rule keeps its position
    EXPECT_EQ(Rules().Items(), (std::vector<std::string>{"b:7 to 9", "a:1 to 2"}));
    EXPECT_EQ(Rules().ListIndex(), 0);
    EXPECT_TRUE(f.dialogs.Boxes.empty());
}

TEST_F(RuleEditor, RefusesNumbersThatAreNotOrEqualOrUpsideDown) {
    Start();
    Update("a", "2", "2");
    Update("a", "", "5");
    Update("a", "300", "100");
    Update("a", "2.6", "2.4");  // 3 and 2 as the editor rounds them
    ASSERT_EQ(f.dialogs.Boxes.size(), 4u);
    EXPECT_EQ(f.dialogs.Boxes[0].Text, "Please, enter different values!");
    EXPECT_EQ(f.dialogs.Boxes[1].Text, "Please, use numeric values!");
    EXPECT_EQ(f.dialogs.Boxes[2].Text, "Please, enter a Min value lower than the Max value!");
    EXPECT_EQ(f.dialogs.Boxes[3].Text, "Please, enter a Min value lower than the Max value!");
    EXPECT_EQ(f.dialogs.Boxes[2].Icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(f.dialogs.Boxes[0].Icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(f.dialogs.Boxes[0].Title, "Tamix Launcher");
    EXPECT_EQ(Rules().ListCount(), 0);
    EXPECT_FALSE(f.Exists("randomize.xml"));
}

TEST_F(RuleEditor, ChoosingAParameterShowsItsRuleOrItsValue) {
    Start();
    Update("b", "1", "20");
    Param().ListIndex(0);
    EXPECT_EQ(Ini().Text(), "5");
    EXPECT_EQ(End().Text(), "5");
    Param().ListIndex(1);
    EXPECT_EQ(Ini().Text(), "1");
    EXPECT_EQ(End().Text(), "20");

    // Remove; the same parameter still shows the removed rule's bounds.
    Rules().ListIndex(0);
    f.Get<controls::Button>("rAdd", 1).PerformClick();
    EXPECT_EQ(Rules().ListCount(), 0);
    Param().ListIndex(0);
    Param().ListIndex(1);
    EXPECT_EQ(Ini().Text(), "1");
    EXPECT_EQ(End().Text(), "20");
    EXPECT_NE(f.ReadFile("randomize.xml").find("<Randomize/>"), std::string::npos);
}

TEST_F(RuleEditor, ClickingARuleSelectsItsParameter) {
    f.WriteFile("randomize.xml",
                "<Randomize>\r\n\t<a Min=\"1\" Max=\"2\"/>\r\n\t<gone Min=\"3\" Max=\"4\"/>\r\n"
                "</Randomize>\r\n");
    Start();
    EXPECT_EQ(Rules().Items(), (std::vector<std::string>{"a:1 to 2", "gone:3 to 4"}));
    Param().ListIndex(1);
    Rules().ListIndex(0);
    EXPECT_EQ(Param().Text(), "a");
    EXPECT_EQ(Ini().Text(), "1");
    Ini().Text("99");
    Rules().ListIndex(1);  // no such parameter: the selection stays
    EXPECT_EQ(Param().Text(), "a");
    Rules().ListIndex(0);  // the same parameter again shows its bounds again
    EXPECT_EQ(Ini().Text(), "1");
}

TEST_F(RuleEditor, BoundBoxesTakeDigitsAndOneLeadingMinus) {
    Start();
    controls::TextBox& box = Ini();
    box.Focus();
    EXPECT_EQ(box.SelLength(), 1);
    box.TypeKey('1');
    box.TypeKey('-');  // not at the start
    box.TypeKey('.');
    box.TypeKey('x');
    box.TypeKey(22);  // a clipboard shortcut
    box.SelStart(0);
    box.TypeKey('-');
    box.SelStart(0);
    box.TypeKey('-');  // a second one
    EXPECT_EQ(box.Text(), "-1");
    box.SelStart(2);
    box.TypeKey(controls::kKeyBackspace);
    EXPECT_EQ(box.Text(), "-");

    const std::vector<std::pair<std::string, std::string>> normalized = {
        {"-", "0"}, {"", "0"}, {"007", "7"}, {"-0", "0"}, {"12ab", "12"}, {"-45", "-45"}};
    for (const auto& [typed, shown] : normalized) {
        box.Text(typed);
        box.LoseFocus();
        EXPECT_EQ(box.Text(), shown) << typed;
    }
    EXPECT_EQ(box.SelStart(), 0);  // the caret was at the start when the text was set
    box.Text("0");
    box.LoseFocus();
    EXPECT_EQ(box.SelStart(), 1);
}

TEST_F(RuleEditor, RulesComeBackWithTheirRememberedBounds) {
    Start();
    Update("a", "1", "9");
    RandomizerFixture g;  // a second start
    g.WriteFile(kBattle, f.ReadFile(kBattle));
    g.WriteFile("randomize.xml", f.ReadFile("randomize.xml"));
    g.Start();
    EXPECT_EQ(g.Get<controls::ListBox>("lstRnd").Items(), (std::vector<std::string>{"a:1 to 9"}));
    EXPECT_EQ(g.Get<controls::TextBox>("rIni").Text(), "1");
    EXPECT_EQ(g.Get<controls::TextBox>("rEnd").Text(), "9");
}

TEST_F(RuleEditor, WithoutTheBattleConfigurationNothingIsEdited) {
    f.WriteFile("randomize.xml", "<Randomize>\r\n\t<a Min=\"1\" Max=\"2\"/>\r\n</Randomize>\r\n");
    f.WriteFile("rndcalendar.xml", "<Calendar>\r\n\t<Mon_07:05 Restart=\"No\"/>\r\n</Calendar>\r\n");
    const std::string rules = f.ReadFile("randomize.xml");
    const std::string calendar = f.ReadFile("rndcalendar.xml");
    Randomizer& r = f.Start();
    EXPECT_EQ(f.log.Lines(), (std::vector<std::pair<std::string, int>>{
                                 {f.InRoot("conf/battle_athena.conf") + " file can't be loaded", 2}}));
    EXPECT_EQ(f.Tab(), 2);
    EXPECT_FALSE(r.Loaded());
    EXPECT_EQ(Rules().ListCount(), 0);
    EXPECT_EQ(f.Get<controls::ListBox>("lstDTRands").ListCount(), 0);

    f.Get<controls::Button>("rAdd", 0).PerformClick();
    f.Get<controls::Button>("rAdd", 1).PerformClick();
    f.Get<controls::Button>("cmdCalendar", 0).PerformClick();
    f.Get<controls::Button>("cmdCalendar", 1).PerformClick();
    EXPECT_EQ(f.ReadFile("randomize.xml"), rules);
    EXPECT_EQ(f.ReadFile("rndcalendar.xml"), calendar);
    EXPECT_TRUE(f.dialogs.Boxes.empty());
    r.LoadRandomizerData();  // still nothing: the second call reads again but the file is missing
    EXPECT_EQ(f.log.Texts.size(), 2u);
}

TEST_F(RuleEditor, LoadingTwiceDoesNothing) {
    Randomizer& r = Start();
    r.LoadRandomizerData();
    EXPECT_EQ(Param().ListCount(), 2);
}

}  // namespace
}  // namespace tamix::testing
